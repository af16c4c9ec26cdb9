#pragma once

#include <QString>

namespace tarnek {

// Whether the client runs against the production service, and the store subfolder that follows.
class AppEnvironment {
 public:
  AppEnvironment() = delete;

  // The compiled-in API host, lower-cased, equals the production host.
  static bool esProduccion();
  // "" in production, otherwise "dev".
  static QString dataSubdirectory();

  // The same rules for given values (the compiled-in ones are passed by the two above).
  static bool esProduccionPara(const QString& apiBaseUrl, const QString& productionHost);
  static QString dataSubdirectoryPara(bool produccion);
};

}  // namespace tarnek

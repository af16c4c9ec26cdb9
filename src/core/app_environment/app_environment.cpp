/*
 * Compares the configured API host with the production host and derives the data subfolder from
 * the answer.
 */
#include "core/app_environment/app_environment.h"

#include <QUrl>

#include "core/config/app_config.h"

namespace tarnek {

bool AppEnvironment::esProduccionPara(const QString& apiBaseUrl, const QString& productionHost) {
  const QUrl url(apiBaseUrl, QUrl::StrictMode);
  // Text without a scheme parses as a path with an empty host, so it counts as not production and
  // leads to "dev".
  if (!url.isValid() || url.host().isEmpty()) return false;
  // QUrl lower-cases registered names; compare against the configured host as written.
  return url.host().toLower() == productionHost;
}

QString AppEnvironment::dataSubdirectoryPara(bool produccion) {
  return produccion ? QString() : QStringLiteral("dev");
}

bool AppEnvironment::esProduccion() {
  // Computed on the first call and kept for the whole run.
  static const bool value = esProduccionPara(config::apiBaseUrl(), config::productionApiHost());
  return value;
}

QString AppEnvironment::dataSubdirectory() { return dataSubdirectoryPara(esProduccion()); }

}  // namespace tarnek

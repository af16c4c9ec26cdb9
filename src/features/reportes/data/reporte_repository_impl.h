#pragma once

#include <functional>
#include <optional>

#include "core/json/json.h"
#include "core/network/api_client.h"
#include "features/reportes/domain/reporte_repository.h"

namespace tarnek {

// POST /reportes {mensaje, tipo, version_app?, plataforma, version_so}.
class ReporteRepositoryImpl final : public ReporteRepository {
 public:
  // "version+build"; nullopt (or a throw) when the package information cannot be read.
  using AppVersion = std::function<std::optional<QString>()>;
  // The operating system's version text; nullopt when it cannot be read.
  using SystemVersion = std::function<std::optional<QString>()>;

  // Defaults: the compiled-in version and build number; QSysInfo's product name and version.
  explicit ReporteRepositoryImpl(ApiClient& api, AppVersion appVersion = {}, SystemVersion systemVersion = {});

  QCoro::Task<Result<void>> enviar(QString mensaje, QString tipo) override;

  // The request body, members in order.
  json::Json body(const QString& mensaje, const QString& tipo) const;

  static QString plataforma() { return QStringLiteral("windows"); }
  static std::optional<QString> systemVersionText();

 private:
  ApiClient& api_;
  AppVersion appVersion_;
  SystemVersion systemVersion_;
};

}  // namespace tarnek

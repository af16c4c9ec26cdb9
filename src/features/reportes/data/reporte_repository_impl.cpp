/*
 * Builds the JSON body of a problem report and posts it to /reportes, reducing the reply to
 * success or the client's error. The version and system texts come from replaceable readers that
 * run again for each report, and a reader that fails affects its own member rather than stopping
 * the report.
 */
#include "features/reportes/data/reporte_repository_impl.h"

#include <QSysInfo>

#include "core/config/app_config.h"

namespace tarnek {

ReporteRepositoryImpl::ReporteRepositoryImpl(ApiClient& api, AppVersion appVersion, SystemVersion systemVersion)
    : api_(api), appVersion_(std::move(appVersion)), systemVersion_(std::move(systemVersion)) {
  if (!appVersion_) {
    appVersion_ = []() -> std::optional<QString> {
      const QString version = config::appVersion();
      const QString build = config::buildNumber();
      // Both parts are required: "1.4.0" and "27" give "1.4.0+27", while one alone yields nullopt
      // and body leaves version_app out.
      if (version.isEmpty() || build.isEmpty()) return std::nullopt;
      return version + u'+' + build;
    };
  }
  if (!systemVersion_) systemVersion_ = &ReporteRepositoryImpl::systemVersionText;
}

std::optional<QString> ReporteRepositoryImpl::systemVersionText() {
  const QString text = QSysInfo::prettyProductName().trimmed();
  if (text.isEmpty() || text == QLatin1String("unknown")) return std::nullopt;
  return text;
}

json::Json ReporteRepositoryImpl::body(const QString& mensaje, const QString& tipo) const {
  std::optional<QString> version;
  try {
    version = appVersion_();
  } catch (...) {
    version.reset();
  }
  std::optional<QString> system;
  try {
    system = systemVersion_();
  } catch (...) {
    system.reset();
  }
  json::Json out = json::Json::object();
  out["mensaje"] = json::str(mensaje.trimmed());
  out["tipo"] = json::str(tipo);
  if (version) out["version_app"] = json::str(*version);
  out["plataforma"] = json::str(plataforma());
  // Unlike version_app, this member stays in the body when the text is unreadable, as an explicit
  // null.
  out["version_so"] = system ? json::str(*system) : json::Json(nullptr);
  return out;
}

QCoro::Task<Result<void>> ReporteRepositoryImpl::enviar(QString mensaje, QString tipo) {
  // The parser ignores the reply's JSON and returns true, because callers learn only whether the
  // post succeeded.
  auto answer = co_await api_.post(QStringLiteral("/reportes"), [](const json::Json&) { return true; }, body(mensaje, tipo));
  if (answer.isFailure()) co_return Failure{answer.error()};
  co_return Success();
}

}  // namespace tarnek

/*
 * Reads the locale anew for each request, so a changed setting applies from the next one, and
 * replaces any X-Tarnek-Lang already set.
 */
#include "core/network/language_interceptor.h"

namespace tarnek::http {

QString LanguageInterceptor::currentLanguage() const {
  if (!settings_ || !settings_->isOpen()) return QStringLiteral("es");
  std::optional<QString> locale;
  try {
    locale = settings_->getText(QStringLiteral("locale"));
  } catch (const AppError&) {
    return QStringLiteral("es");
  }
  // "en-GB" gives "en"; "fr" or no stored locale gives "es".
  return locale.value_or(QStringLiteral("es")).startsWith(QLatin1String("en")) ? QStringLiteral("en")
                                                                                : QStringLiteral("es");
}

QCoro::Task<std::optional<ClientError>> LanguageInterceptor::onRequest(RequestOptions& options) {
  setHeader(options.headers, "X-Tarnek-Lang", currentLanguage().toLatin1());
  co_return std::nullopt;
}

}  // namespace tarnek::http

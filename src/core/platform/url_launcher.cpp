/*
 * Filters link texts before handing them to an opener callback, and derives the site's host from
 * its configured address.
 */
#include "core/platform/url_launcher.h"

#include <QDesktopServices>

#include "core/config/app_config.h"
#include "core/utils/logger.h"

namespace tarnek {

UrlLauncher::UrlLauncher(Opener open) : open_(std::move(open)) {
  // Calling an empty std::function would throw, so open_ is filled here once.
  if (!open_) open_ = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

std::optional<QUrl> UrlLauncher::safeExternalUrl(const QString& text) {
  // Checks the raw text before QUrl parses it. The format category also covers invisible
  // characters such as zero-width joiners and direction marks.
  for (const QChar c : text) {
    if (c.isSpace() || c.category() == QChar::Other_Control || c.category() == QChar::Other_Format) return std::nullopt;
  }
  const QUrl url(text, QUrl::StrictMode);
  if (!url.isValid() || url.isRelative()) return std::nullopt;
  if (url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0) return std::nullopt;
  if (url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  return url;
}

bool UrlLauncher::openExternalUrlIfSafe(const QString& text) {
  const std::optional<QUrl> url = safeExternalUrl(text);
  if (!url) {
    Logger::warning(QStringLiteral("external link refused: not an absolute https address"));
    return false;
  }
  return open_(*url);
}

QString siteBaseUrl() {
  // Drops every trailing slash, so a base ending in "//" loses both.
  QString base = config::siteBaseUrl();
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  return base;
}

QString siteDomain() { return QUrl(siteBaseUrl()).host(); }

}  // namespace tarnek

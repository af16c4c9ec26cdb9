#pragma once

#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

namespace tarnek {

// Opens web pages in the external browser. Links that come from the service or the build go
// through openExternalUrlIfSafe: only absolute https addresses with a host open.
class UrlLauncher {
 public:
  // Hands the address to the browser; false when nothing could open it.
  using Opener = std::function<bool(const QUrl&)>;

  // Default: QDesktopServices::openUrl.
  explicit UrlLauncher(Opener open = {});

  // The address when `text` is an absolute https URL with a host, without user info, blanks or
  // control characters; nullopt otherwise.
  static std::optional<QUrl> safeExternalUrl(const QString& text);

  // Opens `text` when it passes safeExternalUrl; false when it did not pass or did not open.
  // The address itself is never logged.
  bool openExternalUrlIfSafe(const QString& text);

 private:
  Opener open_;
};

// The web site's address (compiled in, without a trailing slash) and its host name.
QString siteBaseUrl();
QString siteDomain();

}  // namespace tarnek

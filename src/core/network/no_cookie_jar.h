/*
 * Cuts cookies both ways: requests get an empty list, and received cookies are dropped, with false
 * reporting that none was stored.
 */
#pragma once

#include <QNetworkCookie>
#include <QNetworkCookieJar>

namespace tarnek::http {

// Keeps and sends no cookies.
class NoCookieJar final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

}  // namespace tarnek::http

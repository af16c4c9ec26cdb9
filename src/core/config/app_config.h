#pragma once

#include <QString>

namespace tarnek::config {

// Values compiled in from the build's cache options.
QString apiBaseUrl();
QString productionApiHost();
QString appVersion();
QString buildNumber();
// Path of a PEM file that replaces the pinned roots in development builds; empty when unset.
QString pinnedRootsPemFile();
// The public web site ("https://…", no trailing slash), the web app's host, the store listing.
QString siteUrl();
QString webAppHost();
QString storeListingUrl();
inline QString applicationTitle() { return QStringLiteral("TarnekVPN"); }

}  // namespace tarnek::config

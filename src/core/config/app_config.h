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
// The host of the web app that redeems invitation links, and the Android store listing.
QString webAppHost();
QString storeListingUrl();
// The service's web site, e.g. "https://tarnekvpn.example".
QString siteBaseUrl();
inline QString applicationTitle() { return QStringLiteral("TarnekVPN"); }

}  // namespace tarnek::config

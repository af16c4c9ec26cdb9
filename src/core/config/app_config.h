#pragma once

#include <QString>
#include <QStringList>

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
// The host of the messaging service's click-to-chat links, e.g. "wa.me".
QString clickToChatHost();
// Thumbprints of the publishers whose Authenticode signature accepts an installer update that has
// no published hash (upper case, no blanks); empty by default.
QStringList updateSigners();
inline QString applicationTitle() { return QStringLiteral("TarnekVPN"); }

}  // namespace tarnek::config

/*
 * Hands values fixed at compile time to the rest of the program as QStrings; only the signer list
 * is processed, being split and normalised anew on each call.
 */
#include "core/config/app_config.h"

#include <QRegularExpression>

#include "core/config/build_config.h"

namespace tarnek::config {

QString apiBaseUrl() { return QStringLiteral(TARNEK_API_BASE_URL); }
QString productionApiHost() { return QStringLiteral(TARNEK_PRODUCTION_API_HOST); }
QString appVersion() { return QStringLiteral(TARNEK_APP_VERSION); }
QString buildNumber() { return QStringLiteral(TARNEK_BUILD_NUMBER); }
QString pinnedRootsPemFile() { return QStringLiteral(TARNEK_PINNED_ROOTS_PEM_FILE); }
QString webAppHost() { return QStringLiteral(TARNEK_WEB_APP_HOST); }
QString storeListingUrl() { return QStringLiteral(TARNEK_STORE_LISTING_URL); }
QString siteBaseUrl() { return QStringLiteral(TARNEK_SITE_URL); }

QString clickToChatHost() { return QStringLiteral(TARNEK_CLICK_TO_CHAT_HOST); }
QStringList updateSigners() {
  QStringList out;
  // Both ";" and "," separate entries: "ab cd;,ef" gives "ABCD" and "EF".
  for (QString t : QString::fromUtf8(TARNEK_UPDATE_SIGNERS).split(QRegularExpression(QStringLiteral("[;,]")), Qt::SkipEmptyParts)) {
    t.remove(QRegularExpression(QStringLiteral("\\s")));
    // A piece made of blanks alone gets past SkipEmptyParts, so it is tested again once its blanks
    // are gone.
    if (!t.isEmpty()) out.append(t.toUpper());
  }
  return out;
}

}  // namespace tarnek::config

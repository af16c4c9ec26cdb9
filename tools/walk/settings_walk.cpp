/*
 * Walks the settings page of a running client from opening the tab to signing out, checking each
 * effect where it lands: on screen, in the container's state, in the requests the service
 * received, on the clipboard or in the list of opened addresses. Most clicks go through reveal(),
 * which scrolls the list first, because ScreenDriver ignores items whose centre is outside the
 * window. The steps share one session and one page, so run() chains them and stops at the first
 * failed check. Steps that change the language, the theme or the biometric lock put it back, since
 * later steps depend on it.
 */
#include "settings_walk.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QUrl>
#include <QUrlQuery>

#include "app/di/app_container.h"
#include "core/config/app_config.h"
#include "core/l10n/active_locale.h"
#include "core/theme/presentation/theme_controller.h"
#include "dev_service/dev_service.h"
#include "features/settings/domain/auto_connect.h"
#include "shared/extensions/snack_bar_controller.h"

namespace tarnek::walk {
namespace {

// A shown descendant of `root` named `objectName`, scrolled into the window or not.
QQuickItem* descendantNamed(QQuickItem* root, const QString& objectName) {
  // revealSettingsItem() passes null when the settings body never showed; the null answer makes it
  // return before it touches the body.
  if (root == nullptr) return nullptr;
  for (QQuickItem* child : root->childItems()) {
    // A hidden child is skipped with all its descendants, so options that are folded away are not
    // found.
    if (!child->isVisible()) continue;
    if (child->objectName() == objectName) return child;
    if (QQuickItem* found = descendantNamed(child, objectName)) return found;
  }
  return nullptr;
}

}  // namespace

QQuickItem* SettingsWalk::wait(const QString& objectName, int limitMs) {
  return ui.waitFor([&] { return ui.byName(objectName); }, limitMs);
}

QQuickItem* SettingsWalk::reveal(const QString& objectName) { return revealSettingsItem(ui, objectName); }

QQuickItem* revealSettingsItem(ScreenDriver& ui, const QString& objectName) {
  // The result may be null after the wait runs out, which the next lines carry through to a null
  // answer.
  QQuickItem* body = ui.waitFor([&] { return ui.byName(QStringLiteral("settingsBody")); });
  auto* content = body ? body->property("contentItem").value<QQuickItem*>() : nullptr;
  // Searched from the list's content and not with byName(), which would miss the very items that
  // still need scrolling into the window.
  QQuickItem* item = descendantNamed(content, objectName);
  if (!item) return nullptr;
  const qreal y = item->mapToItem(content, QPointF(0, 0)).y() - 8;
  // The furthest the list can scroll. With content 1800 high in a body of 700 this is 1100, so an
  // item at y 1500 asks for 1492 and gets 1100, and shows lower than the top. Content shorter than
  // the body gives 0.
  const qreal most = std::max<qreal>(0, body->property("contentHeight").toReal() - body->height());
  body->setProperty("contentY", std::clamp<qreal>(y, 0, most));
  ui.pause(150);
  return item;
}

// True says that the item was found and clicked, not that the click had an effect; callers check
// the effect themselves.
bool SettingsWalk::click(const QString& objectName) {
  QQuickItem* item = reveal(objectName);
  if (item) ui.click(item);
  return item != nullptr;
}

bool SettingsWalk::snackShows(const QString& text) {
  return ui.waitUntil([&] { return SnackBarController::shared().text() == text; });
}

bool SettingsWalk::openSettings() {
  QQuickItem* tab = ui.waitFor([&] { return ui.byText(t("Settings", "Ajustes")); });
  // A tab that never showed is passed on as null, which ScreenDriver::click() ignores; the failure
  // then surfaces as a missing settings screen.
  ui.click(tab);
  return wait(QStringLiteral("settingsScreen")) != nullptr;
}

bool SettingsWalk::run() {
  // The walk chose its language and theme without storing them; the settings say the same.
  container.locale().setLocale(english ? QStringLiteral("en") : QStringLiteral("es"));
  container.themeMode().setThemeMode(dark ? ThemeMode::dark : ThemeMode::light);
  if (!check("settings tab", openSettings())) return false;
  // The order matters: later steps compare texts in the walk's own language, which
  // languageAndTheme() restores, and signOut() comes last because it leaves the page the others
  // need.
  return sections() && languageAndTheme() && vpnSwitches() && invite() && information() && signOut();
}

bool SettingsWalk::sections() {
  const char* names[] = {"sectionGeneral", "sectionVpn", "sectionTransport", "sectionInformation", "sectionInvite",
                         "sectionAccount"};
  for (const char* name : names) {
    if (!check(QStringLiteral("section shown: %1").arg(QLatin1String(name)), reveal(QLatin1String(name)) != nullptr))
      return false;
    // mid(7) drops the word "section", so sectionVpn is saved as settings-vpn.
    shot(QStringLiteral("settings-%1").arg(QString::fromLatin1(name).mid(7).toLower()), 400);
  }
  QQuickItem* version = reveal(QStringLiteral("versionTile"));
  // Version 1.2.0 with build 7 is expected as "1.2.0 (7)".
  const QString expected = config::appVersion() + QStringLiteral(" (") + config::buildNumber() + u')';
  return check("version and build shown", version && version->property("subtitle").toString() == expected);
}

bool SettingsWalk::languageAndTheme() {
  const QString other = english ? QStringLiteral("es") : QStringLiteral("en");
  const QString mine = english ? QStringLiteral("en") : QStringLiteral("es");
  // Setting the locale at the start of run() may already have sent a request; the record is
  // emptied so that the PUT checked below comes from this switch.
  service.clearRequests();
  if (!check("language options open", click(QStringLiteral("languageTile")) && wait("language_" + other))) return false;
  shot(QStringLiteral("settings-language-options"), 300);
  click("language_" + other);
  // The flag is inverted on purpose: an English walk now waits for "Ajustes", a Spanish one for
  // "Settings".
  const bool switched = ui.waitUntil([&] { return ui.byText(t(!english, "Settings", "Ajustes")) != nullptr; });
  if (!check("texts switched to the other language", switched && ActiveLocale::instance().language() == other))
    return false;
  // The texts can change before the request arrives, so this is polled too. The last PUT is
  // compared byte for byte, so even a space after the colon would fail it.
  const bool put = ui.waitUntil([&] {
    const auto sent = service.requestsTo("PUT", QStringLiteral("/users/me/language"));
    return !sent.empty() && sent.back().body == QByteArray(R"({"language":")") + other.toLatin1() + "\"}";
  });
  if (!check("the stand-in saw the language PUT", put)) return false;
  shot(QStringLiteral("settings-language-switched"), 400);
  // The tile is not clicked again first, so the language options must still be open after the
  // switch. The click's own result is ignored; a miss shows up as the language not returning.
  click("language_" + mine);
  if (!check("texts back in the walk's language",
             ui.waitUntil([&] { return ActiveLocale::instance().language() == mine; })))
    return false;
  click(QStringLiteral("languageTile"));

  // The other theme, then back.
  if (!check("appearance options open", click(QStringLiteral("appearanceTile")) && wait(QStringLiteral("theme_dark"))))
    return false;
  click(dark ? QStringLiteral("theme_light") : QStringLiteral("theme_dark"));
  // The wait reads the shared theme state, since the click returns before the change is certain to
  // have been applied.
  if (!check("the window restyled", ui.waitUntil([&] { return ThemeState::instance().dark() == !dark; }))) return false;
  shot(QStringLiteral("settings-theme-switched"), 500);
  click(dark ? QStringLiteral("theme_dark") : QStringLiteral("theme_light"));
  if (!check("the walk's theme again", ui.waitUntil([&] { return ThemeState::instance().dark() == dark; }))) return false;
  click(QStringLiteral("appearanceTile"));
  return true;
}

bool SettingsWalk::vpnSwitches() {
  // The click below toggles, so starting from on it would switch auto-connect off and the
  // following wait would fail.
  if (!check("auto-connect starts off", !container.autoConnect().state())) return false;
  click(QStringLiteral("autoConnect"));
  if (!check("auto-connect on", ui.waitUntil([&] { return container.autoConnect().state(); }))) return false;
  KeyValueBox& settings = container.box(boxes::kSettings);
  // What the next run reads: a new flag over the same stored settings.
  const bool kept = settings.getText(QStringLiteral("autoConnect")) == QStringLiteral("true") &&
                    autoConnectProvider(settings)->state();
  if (!check("auto-connect stored for the next run", kept)) return false;

  if (!check("biometric switch shown with the scripted verifier", reveal(QStringLiteral("biometricUnlock")) != nullptr))
    return false;
  click(QStringLiteral("biometricUnlock"));
  QQuickItem* toggle = wait(QStringLiteral("biometricUnlock"));
  const bool on = ui.waitUntil([&] { return toggle && toggle->property("switchOn").toBool(); });
  // Exactly one recorded reason shows that switching on asked for verification once. This relies
  // on nothing else having used the same verifier earlier in the run.
  if (!check("biometric unlock on after the verification",
             on && verifier && verifier->reasons.size() == 1 &&
                 verifier->reasons.front() ==
                     QStringLiteral("Confirma tu identidad para activar el desbloqueo biométrico")))
    return false;
  shot(QStringLiteral("settings-vpn-on"), 400);
  // Off again (no verification) so that no lock meets the later steps.
  click(QStringLiteral("biometricUnlock"));
  // `toggle` is not null here, because the check above passes only when `on` held, and that needs
  // the item.
  if (!check("biometric unlock off again", ui.waitUntil([&] { return !toggle->property("switchOn").toBool(); })))
    return false;
  return true;
}

bool SettingsWalk::invite() {
  // Emptied first, so a link left from an earlier copy cannot satisfy the check.
  QGuiApplication::clipboard()->clear();
  if (!check("copy link", click(QStringLiteral("copyInviteLink")))) return false;
  // Only the host of the site's base address is used; a path or port in it does not appear in the
  // expected link. The signed-in account's invitation code has to be DEMO01.
  const QString link = QStringLiteral("https://") + QUrl(config::siteBaseUrl()).host() +
                       QStringLiteral("/auth/register?ref=DEMO01");
  if (!check("the link is on the X clipboard",
             ui.waitUntil([&] { return QGuiApplication::clipboard()->text() == link; }, 5000)))
    return false;
  if (!check("link copied", snackShows(t("Link copied", "Enlace copiado")))) return false;
  shot(QStringLiteral("settings-invite-copied"), 300);

  // Counted beforehand because the list keeps growing over the walk; with 3 addresses recorded,
  // the share has to bring it to 4.
  const int before = opened.size();
  click(QStringLiteral("shareWhatsApp"));
  if (!check("WhatsApp address recorded", ui.waitUntil([&] { return opened.size() == before + 1; }))) return false;
  const QUrl url(opened.back());
  // The message is percent-encoded inside the address, so it is fully decoded before being
  // compared with plain text.
  const QString text = QUrlQuery(url).queryItemValue(QStringLiteral("text"), QUrl::FullyDecoded);
  // Only the start and the end of the message are fixed, so its middle can be reworded without
  // breaking the step.
  return check("click-to-chat address with the share text",
               url.scheme() == QLatin1String("https") && url.host() == config::clickToChatHost() &&
                   url.path() == QLatin1String("/") && text.endsWith(link) &&
                   text.startsWith(t("Here are 2 GB", "Te regalo 2 GB")));
}

bool SettingsWalk::information() {
  // The stand-in offers the running version.
  service.state().account()["app_version"]["latest_version"] = config::appVersion().toStdString();
  click(QStringLiteral("checkUpdates"));
  const QString latest = t("You're on the latest version (", "Ya tienes la última versión (") + config::appVersion() + ").";
  if (!check("update check names the running version", snackShows(latest))) return false;
  shot(QStringLiteral("settings-update-latest"), 300);

  const int before = opened.size();
  click(QStringLiteral("termsLink"));
  click(QStringLiteral("privacyLink"));
  // The wait comes first in the chain because the two indexes exist only once both addresses are
  // recorded. Terms is clicked first and so must come first.
  const bool pages = ui.waitUntil([&] { return opened.size() == before + 2; }) &&
                     opened[before] == config::siteBaseUrl() + "/terms" &&
                     opened[before + 1] == config::siteBaseUrl() + "/privacy";
  if (!check("terms and privacy pages recorded", pages)) return false;

  click(QStringLiteral("reportProblem"));
  if (!check("problem report sheet opens", wait(QStringLiteral("reporteText")) != nullptr)) return false;
  shot(QStringLiteral("settings-report-sheet"), 500);
  ui.key(Qt::Key_Escape);
  // The sheet has to be gone before signOut() goes back to clicking in the list beneath it.
  return check("sheet closed", ui.waitUntil([&] { return !ui.byName(QStringLiteral("reporteText")); }));
}

bool SettingsWalk::signOut() {
  if (!check("log-out dialog", click(QStringLiteral("settingsLogout")) && wait(QStringLiteral("logoutConfirm")))) return false;
  shot(QStringLiteral("settings-logout-dialog"), 400);
  // Looked up in the whole window and not through click(), which searches only inside the settings
  // list.
  ui.click(wait(QStringLiteral("logoutConfirm")));
  return check("signed out onto the sign-in page", wait(QStringLiteral("loginScreen"), 20000) != nullptr);
}

}  // namespace tarnek::walk

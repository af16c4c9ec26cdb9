// Walks the running client against the in-process stand-in the way a person would, saving a
// screenshot of every step: tarnek_walk --lang es|en --theme light|dark --out DIR. With --keys
// it signs in and connects by key events alone; with --atspi-check SCRIPT every screenshot's
// screen is also read through AT-SPI (run it under tools/a11y/atspi_session.py).
// Exits 0 when every step reached the screen it expects and the tree had no problem.

#include <QClipboard>
#include <QGuiApplication>
#include <QCommandLineParser>
#include <QDeadlineTimer>
#include <QDir>
#include <QStandardPaths>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "app/client_app.h"
#include "app/tarnek_application.h"
#include <QQmlComponent>
#include <QQmlEngine>

#include "core/async/tasks.h"
#include "core/platform/url_launcher.h"
#include "shared/extensions/snack_bar_controller.h"
#include "core/l10n/active_locale.h"
#include "core/network/qt_http_transport.h"
#include "core/platform/share_service.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "core/theme/presentation/theme_controller.h"
#include "accessibility_check.h"
#include "dev_service/dev_service.h"
#include "keyboard_walk.h"
#include "deletion_walk.h"
#include "payments_walk.h"
#include "settings_walk.h"
#include "screen_driver.h"
#include "stand_in_client.h"
#include "xray_lab.h"
#include "update_walk.h"

// Refers to the plugin class of the TarnekVpn QML module. In a static build nothing else may name
// it, and the linker could then drop it and leave the module's types unknown to the engine.
Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

namespace {

using tarnek::TunnelStatus;
using tarnek::walk::AccessibilityCheck;
using tarnek::walk::ScreenDriver;

// What the client handed to the share panel.
QStringList& sharedTexts() {
  // One list for the whole process: the client creates the share service through a hook in main,
  // while the walk reads what was shared without holding that object.
  static QStringList texts;
  return texts;
}

// Takes the place of the system's share panel. It answers "shared" at once, so the client goes on
// as after a successful share and no panel waits for a person.
class RecordingShare final : public tarnek::ShareService {
 public:
  Outcome share(const QString& text) override {
    sharedTexts().append(text);
    return Outcome::shared;
  }
};

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

// Holds the state that the steps of one run share: the driver, the screenshot counter and the
// first failure. The client, the service, the list of opened links and the verifier belong to main
// and are only referred to here, so they must outlive the walk.
class Walk {
 public:
  // opened is kept by reference because the link hook in main goes on appending to it while the
  // walk runs; a copy would never show a new link.
  Walk(QQuickWindow* window, tarnek::AppContainer& container, tarnek::dev::DevService& service, QString dir, bool english,
       const QStringList& opened, tarnek::walk::UpdateWalkRig& updates, AccessibilityCheck& a11y,
       QString proofFile = {}, tarnek::walk::ConfirmingVerifier* verifier = nullptr)
      : window_(window), ui_(window), c_(container), service_(service), dir_(std::move(dir)), english_(english),
        opened_(opened), proofFile_(std::move(proofFile)), updates_(updates), a11y_(a11y), verifier_(verifier) {}

  int run() {
    // The lab has its own short route and skips the remaining steps.
    if (xrayLab_) {
      xrayLabConnect(*xrayLab_ == QLatin1String("full"));
      return finish();
    }
    // The chain stops at the first step that returns false. Its result is dropped because failed_
    // already holds the verdict. The order matters: a later step relies on the account left signed
    // in, on a plan redeemed before it, or on the number of links opened so far.
    signIn() && codeSignIns() && connectAndMove() && manage() && redeemWithoutSubscription() && usagePages() &&
        plansCheckout() && devicesAndPayments() && settingsScreen() && selfUpdate() && accountDeletion();
    return finish();
  }

  // The lab variant: `coverage` is "full" (tun2socks at hand) or "proxy" (none).
  void setXrayLab(QString coverage) { xrayLab_ = std::move(coverage); }

 private:
  int finish() {
    if (a11y_.enabled()) {
      out() << "accessibility: " << a11y_.screens() << " screens read through AT-SPI, " << a11y_.problems().size()
            << " problems\n";
      // A failed step keeps its name in the report; tree problems become the failure only when
      // every step held.
      if (!a11y_.problems().isEmpty() && failed_.isEmpty()) failed_ = QStringLiteral("accessibility tree");
    }
    out() << (failed_.isEmpty() ? "walk passed" : "walk FAILED at: " + failed_) << " (" << shots_ << " screenshots in "
          << dir_ << ")\n";
    out().flush();
    return failed_.isEmpty() ? 0 : 1;
  }

  // Inside the Xray lab's client namespace: sign in, connect over websocket through the real
  // peer, and show the coverage look (full tunnel, or the per-user proxy only), then disconnect.
  bool xrayLabConnect(bool full) {
    // Thirty seconds instead of the usual fifteen, because this first wait also covers the
    // client's own start.
    if (!check("welcome shown", wait(QStringLiteral("welcomeScreen"), 30000))) return false;
    if (!check("sign-in page opened", clickName(QStringLiteral("welcomeLogin")) && wait(QStringLiteral("loginScreen"))))
      return false;
    typeInto(QStringLiteral("loginEmail"), QStringLiteral("demo@tarnek.test"));
    typeInto(QStringLiteral("loginPassword"), QStringLiteral("demo-password"));
    clickName(QStringLiteral("loginButton"));
    if (!check("home tab", wait(QStringLiteral("connectButton"), 20000))) return false;
    shot("lab-disconnected", 1200);
    clickName(QStringLiteral("connectButton"));
    // The limit is 90 seconds here, against 40 in the ordinary connect steps, as this connection
    // goes through a real peer.
    if (!check("connected through the lab's peer",
               ui_.waitUntil([&] { return status() == TunnelStatus::connected; }, 90000)))
      return false;
    // Protocol and coverage are read from one copy of the state, so both checks speak of the same
    // moment even if the connection changes meanwhile.
    const tarnek::ConnectionState state = c_.connectionManager().currentState();
    if (!check("over websocket", state.protocol == tarnek::VpnProtocol::websocket)) return false;
    const auto expected = full ? tarnek::TunnelCoverage::full : tarnek::TunnelCoverage::systemProxyOnly;
    if (!check(full ? "full coverage" : "system proxy only", state.coverage() == expected)) return false;
    shotAtHeights(full ? "lab-connected-full" : "lab-connected-proxy-only", 1500);
    clickName(QStringLiteral("connectButton"));
    if (!check("disconnected", ui_.waitUntil([&] { return status() == TunnelStatus::disconnected; }, 30000)))
      return false;
    shot("lab-disconnected-again", 800);
    return true;
  }

  QString t(const char* en, const char* es) const { return QString::fromUtf8(english_ ? en : es); }

  // Records the step; a failed one gets a screenshot of what was shown instead.
  bool check(const QString& step, bool ok) {
    return ui_.report(step, ok, failed_, dir_, [&] {
      out() << "        requests the stand-in saw:";
      for (const auto& r : service_.requests()) out() << ' ' << r.method << ' ' << r.path;
      out() << '\n';
    });
  }

  // Saves the screen; with `readTree` its accessibility tree is checked too (not from inside a
  // state callback: the check turns the event loop).
  void shot(const QString& name, int settleMs = 650, bool readTree = true) {
    ++shots_;
    // The number comes first and is padded to two digits, so the folder lists the files in walking
    // order. The counter is shared by all steps, including those in the other walk files, which
    // save through this method.
    ui_.shot(QStringLiteral("%1/%2-%3.png").arg(dir_).arg(shots_, 2, 10, QLatin1Char('0')).arg(name), settleMs);
    // The answer is ignored on purpose: the checker remembers its problems and finish reports
    // them, so the remaining screens are still read.
    if (readTree) a11y_.check(name);
  }

  // The same screen at the window heights a person meets: 760 (the preferred height), 672 (a
  // 1366 × 768 screen) and 520 (the smallest); the window returns to its size afterwards.
  void shotAtHeights(const QString& name, int settleMs = 650) {
    // The size is read before the first resize so that the steps that follow find the window as
    // they left it.
    const QSize before = ui_.size();
    // One call saves three files. After 01-welcome.png, "register" gives 02-register-h760.png,
    // 03-register-h672.png and 04-register-h520.png. A refused resize is recorded as a failed
    // step, but the other heights are still saved.
    for (const int height : {760, 672, 520}) {
      check(QStringLiteral("window at 420 x %1 (%2)").arg(height).arg(name), ui_.resize(420, height));
      // The tree does not depend on the height: it is read once.
      shot(QStringLiteral("%1-h%2").arg(name).arg(height), settleMs, height == 760);
    }
    ui_.resize(before.width(), before.height());
  }

  // Forced and optional updates against the stand-in's manifests (update_walk.cpp).
  bool selfUpdate() {
    // The update steps live in another file and know nothing of this class. These callbacks send
    // their checks and screenshots through the same counter and the same failure record as the
    // rest of the walk.
    tarnek::walk::UpdateWalkSteps steps;
    steps.check = [this](const QString& step, bool ok) { return check(step, ok); };
    steps.shot = [this](const QString& name) { shot(name); };
    steps.wait = [this](const QString& name) { return wait(name); };
    steps.click = [this](const QString& name) { return clickName(name); };
    return tarnek::walk::walkUpdates(ui_, steps, c_, service_, updates_, english_);
  }

  QQuickItem* wait(const QString& objectName, int limitMs = 15000) {
    return ui_.waitFor([&] { return ui_.byName(objectName); }, limitMs);
  }

  // Waits for the item before clicking and returns false when it did not appear in time. Many
  // callers ignore the result and rely on the next check, which then fails because the expected
  // screen does not come.
  bool clickName(const QString& objectName) {
    QQuickItem* item = wait(objectName);
    ui_.click(item);
    return item != nullptr;
  }

  bool typeInto(const QString& objectName, const QString& text) {
    QQuickItem* item = wait(objectName);
    // Returns false without typing when the field never appears; like a missed click, this usually
    // shows at the check that follows.
    if (item) ui_.type(item, text);
    return item != nullptr;
  }

  TunnelStatus status() { return c_.connectionManager().currentState().status; }

  bool signOut() {
    // The notifier is passed as a parameter, not captured: parameters are copied into the
    // coroutine's frame, while captures would disappear with the temporary lambda as soon as this
    // statement ends, even if logout is still suspended.
    tarnek::fireAndForget([](tarnek::AuthNotifier* n) -> QCoro::Task<void> { co_await n->logout(); }(&c_.authNotifier()));
    // The call above does not wait for logout to finish; the sign-in page appearing is the sign
    // that it did.
    return wait(QStringLiteral("loginScreen")) != nullptr;
  }

  // Welcome → registration with the service's complaint → password sign-in → second factor → home.
  bool signIn() {
    if (!check("welcome shown", wait(QStringLiteral("welcomeScreen"), 30000))) return false;
    shot("welcome");
    if (!check("register opened", clickName(QStringLiteral("welcomeCreate")) && wait(QStringLiteral("registerScreen"))))
      return false;
    shotAtHeights("register");
    // The service wants a digit in the password: its complaint shows under that field.
    typeInto(QStringLiteral("registerEmail"), QStringLiteral("walk@tarnek.test"));
    // Both password fields get the same text, so a mismatch can't be the reason for the complaint
    // that is expected below.
    typeInto(QStringLiteral("registerPassword"), QStringLiteral("walk-password"));
    typeInto(QStringLiteral("registerConfirmation"), QStringLiteral("walk-password"));
    clickName(QStringLiteral("registerButton"));
    const bool complaint = ui_.waitUntil([&] {
      // The field is fetched anew on each try, and a missing one simply counts as "not yet".
      QQuickItem* password = ui_.byName(QStringLiteral("registerPassword"));
      return password && !password->property("errorText").toString().isEmpty();
    });
    if (!check("service complaint under the password field", complaint)) return false;
    shotAtHeights("register-password-complaint");

    // "Sign in" goes back to where registration was opened from: the welcome screen.
    if (!check("back on the welcome screen", clickName(QStringLiteral("signInLink")) && wait(QStringLiteral("welcomeScreen"))))
      return false;
    if (!check("sign-in page opened", clickName(QStringLiteral("welcomeLogin")) && wait(QStringLiteral("loginScreen"))))
      return false;
    shotAtHeights("login");
    typeInto(QStringLiteral("loginEmail"), QStringLiteral("twofa@tarnek.test"));
    typeInto(QStringLiteral("loginPassword"), QStringLiteral("twofa-password"));
    // A shorter settle time is enough here, since only text was typed and no page is sliding in.
    shot("login-filled", 250);
    clickName(QStringLiteral("loginButton"));
    if (!check("second-factor dialog", wait(QStringLiteral("twoFactorCode")))) return false;
    // The form has been accepted but the account is not signed in yet; only the home tab appearing
    // after this code proves that the second factor was taken.
    typeInto(QStringLiteral("twoFactorCode"), QStringLiteral("246810"));
    shot("two-factor");
    clickName(QStringLiteral("twoFactorVerify"));
    if (!check("home tab after the second factor", wait(QStringLiteral("connectButton"), 20000))) return false;
    shot("home-after-two-factor");
    return true;
  }

  // Sign-in by e-mailed code, then by access code.
  bool codeSignIns() {
    // The step before ends signed in, and both kinds of code are entered from links on the sign-in
    // page, so each half begins by signing out.
    if (!check("signed out", signOut())) return false;
    if (!check("e-mail code page", clickName(QStringLiteral("emailCodeLink")) && wait(QStringLiteral("emailCodeEmail"))))
      return false;
    typeInto(QStringLiteral("emailCodeEmail"), QStringLiteral("demo@tarnek.test"));
    shot("email-code");
    clickName(QStringLiteral("requestCodeButton"));
    if (!check("code field shown", wait(QStringLiteral("emailCodeCode")))) return false;
    const std::optional<QString> code = service_.state().emailCode(QStringLiteral("demo@tarnek.test"));
    if (!check("stand-in sent a code", code.has_value())) return false;
    typeInto(QStringLiteral("emailCodeCode"), *code);
    shot("email-code-sent");
    clickName(QStringLiteral("verifyCodeButton"));
    if (!check("home tab after the e-mailed code", wait(QStringLiteral("connectButton"), 20000))) return false;
    shot("home-after-email-code");

    if (!check("signed out again", signOut())) return false;
    if (!check("access-code page", clickName(QStringLiteral("voucherLink")) && wait(QStringLiteral("voucherCode"))))
      return false;
    typeInto(QStringLiteral("voucherCode"), QStringLiteral("access-client-01"));
    shot("access-code");
    clickName(QStringLiteral("voucherSubmit"));
    if (!check("home tab after the access code", wait(QStringLiteral("connectButton"), 20000))) return false;
    shot("home-after-access-code");
    return true;
  }

  // Connect, protocol sheet, region switch, a server from the list, disconnect.
  bool connectAndMove() {
    // Signing out lands on the sign-in page, so the fields can be filled without passing the
    // welcome screen.
    if (!check("signed out for the connect walk", signOut())) return false;
    typeInto(QStringLiteral("loginEmail"), QStringLiteral("demo@tarnek.test"));
    typeInto(QStringLiteral("loginPassword"), QStringLiteral("demo-password"));
    clickName(QStringLiteral("loginButton"));
    if (!check("home tab", wait(QStringLiteral("connectButton"), 20000))) return false;
    shotAtHeights("connect-disconnected", 1200);

    // Declared before the subscription because the callback writes to it: locals are destroyed in
    // reverse order, so the list outlives the subscription on every early return.
    std::vector<TunnelStatus> seen;
    tarnek::Subscription watch = c_.connectionManager().stateStream().subscribe([&](const tarnek::ConnectionState& st) {
      // Only changes of status are noted. States that differ in something else are skipped, so
      // connecting, negotiating, negotiating, connected is kept as connecting, negotiating,
      // connected, and the negotiating screen is saved once per phase.
      if (seen.empty() || seen.back() != st.status) {
        seen.push_back(st.status);
        // Negotiating can be brief: the screen is saved the moment it is published.
        if (st.status == TunnelStatus::negotiating) shot("connect-negotiating", 0, false);
      }
    });
    clickName(QStringLiteral("connectButton"));
    // Any status other than disconnected will do, since a quick connection may already be past
    // "connecting" when it is polled.
    if (!check("connecting", ui_.waitUntil([&] { return status() != TunnelStatus::disconnected; }, 20000))) return false;
    shot("connect-connecting", 0);
    if (!check("connected", ui_.waitUntil([&] { return status() == TunnelStatus::connected; }, 40000))) return false;
    const bool negotiated = std::find(seen.begin(), seen.end(), TunnelStatus::negotiating) != seen.end();
    // The negotiating test comes first and also guards back(): it is false for an empty list,
    // where back() must not be called.
    if (!check("went through negotiating to connected", negotiated && seen.back() == TunnelStatus::connected)) return false;
    // Ended before the region and server switches, which would otherwise add their own statuses
    // and save more negotiating screenshots.
    watch.reset();
    shotAtHeights("connect-connected", 1500);

    clickName(QStringLiteral("badgeName"));
    if (!check("protocol sheet", wait(QStringLiteral("pinSwitch")))) return false;
    shot("protocol-sheet", 900);
    ui_.key(Qt::Key_Escape);
    if (!check("protocol sheet closed", ui_.waitUntil([&] { return !ui_.byName(QStringLiteral("pinSwitch")); }))) return false;
    ui_.pause(500);  // the sheet's dimmer fades out
    // A closed sheet must take no part in the layout: the window goes through a series of sizes.
    {
      const QSize before = ui_.size();
      bool resized = true;
      for (int round = 0; round < 2; ++round) {
        // Ten sizes in all, five in each of two rounds, mixing narrow, wide, short and tall. The
        // call stands before "&& resized" so that every size is still tried after one has failed.
        for (const QSize s : {QSize(420, 520), QSize(640, 480), QSize(360, 900), QSize(1024, 768), QSize(420, 672)})
          resized = ui_.resize(s.width(), s.height()) && resized;
      }
      resized = ui_.resize(before.width(), before.height()) && resized;
      // The connect button must still be found after the last resize, not only the window size be
      // right.
      if (!check("window resized after the protocol sheet", resized && wait(QStringLiteral("connectButton")))) return false;
      shot("resized-after-protocol-sheet", 300);
    }

    // Kept only for the line printed after the switch; an absent server name is printed as empty
    // text.
    const QString serverBefore = c_.connectionManager().currentState().serverName.value_or(QString());
    if (!check("region picker", clickName(QStringLiteral("regionTitle")) &&
                                    ui_.waitFor([&] { return ui_.byText(t("Choose your location", "Elige tu ubicación")); })))
      return false;
    shot("region-picker", 800);
    // Region tiles are recognised by their model data. Items without it give an empty map and so
    // an empty key, which rules them out, as does an entry with no key of its own. The tile
    // already selected is passed over because choosing it would not move the tunnel.
    QQuickItem* tile = ui_.find([](QQuickItem* i) {
      const QVariantMap m = i->property("modelData").toMap();
      return !m.value(QStringLiteral("key")).toString().isEmpty() && !m.value(QStringLiteral("selected")).toBool();
    });
    if (!check("another region offered", tile)) return false;
    ui_.click(tile);
    // Two waits are needed. The tunnel is still connected right after the click, so waiting only
    // for "connected" would succeed at once on the old connection. If it never leaves that state,
    // the second wait is skipped.
    const bool left = ui_.waitUntil([&] { return status() != TunnelStatus::connected; }, 10000);
    const bool back = left && ui_.waitUntil([&] { return status() == TunnelStatus::connected; }, 40000);
    if (!check("tunnel reconnected in the new region", back)) return false;
    shot("region-switched", 1500);
    out() << "        server " << serverBefore << " -> "
          << c_.connectionManager().currentState().serverName.value_or(QString()) << '\n';

    QQuickItem* serversTab = ui_.waitFor([&] { return ui_.byText(t("Servers", "Servidores")); });
    ui_.click(serversTab);
    if (!check("server list", wait(QStringLiteral("serverList")) && wait(QStringLiteral("city")))) return false;
    shotAtHeights("servers", 1000);
    const QString current = c_.connectionManager().currentState().serverName.value_or(QString());
    // Cards that are disabled are left out, since clicking one would not switch the server.
    const auto cards = ui_.all([](QQuickItem* i) { return i->objectName() == QLatin1String("city") && i->isEnabled(); });
    QQuickItem* pick = nullptr;
    for (QQuickItem* card : cards) {
      // Server names start with their city ("Frankfurt 1").
      if (!pick && !current.startsWith(card->property("text").toString())) pick = card;
    }
    if (!check("an online server to pick", pick)) return false;
    // Copied before the click, so the step's name below does not depend on the card still existing
    // after the switch.
    const QString city = pick->property("text").toString();
    ui_.click(pick);
    const bool switched = ui_.waitUntil(
        [&] {
          const auto s = c_.connectionManager().currentState();
          // The new server name tells the new connection from the old one, so a single wait is
          // enough here, unlike for the region. If the name stayed the same, the step would run
          // out of time.
          return s.status == TunnelStatus::connected && s.serverName.value_or(QString()) != current;
        },
        40000);
    if (!check("connected to the picked server (" + city + ")", switched)) return false;
    shot("server-picked", 1000);
    // This tab's label is the same in both languages, so it does not go through t.
    ui_.click(ui_.byText(QStringLiteral("VPN")));
    if (!check("back on the home tab", wait(QStringLiteral("connectButton")))) return false;
    shot("connect-after-server-pick", 1200);

    clickName(QStringLiteral("connectButton"));
    if (!check("disconnected", ui_.waitUntil([&] { return status() == TunnelStatus::disconnected; }, 30000)))
      return false;
    shot("disconnected", 1200);
    return true;
  }

  bool signInAs(const QString& email, const QString& password) {
    // Always signs out first, so it works from any account and any page. The home tab's connect
    // button is the proof of success; a refused password leaves the client on the sign-in page and
    // ends in false.
    if (!signOut()) return false;
    typeInto(QStringLiteral("loginEmail"), email);
    typeInto(QStringLiteral("loginPassword"), password);
    clickName(QStringLiteral("loginButton"));
    return wait(QStringLiteral("connectButton"), 20000) != nullptr;
  }

  // The stand-in's row with this label, or nullptr.
  const tarnek::json::Json* managerRow(const QString& label) {
    for (const auto& row : service_.state().managerCodes()) {
      if (tarnek::json::text(row, "label") == label) return &row;
    }
    return nullptr;
  }

  // The stand-in's answer to signing in with `code`: true when it let the code in.
  bool codeSignsIn(const QString& code) {
    // Stays empty until the reply is in, which keeps "no answer yet" apart from "refused".
    std::optional<bool> accepted;
    tarnek::fireAndForget([](tarnek::ApiClient* api, QString code, std::optional<bool>* out) -> QCoro::Task<void> {
      tarnek::json::Json body{{"code", code.toStdString()}};
      auto reply = co_await api->post(QStringLiteral("/auth/login-with-code"), [](const tarnek::json::Json& j) { return j; }, body);
      *out = reply.isSuccess();
    }(&c_.apiClient(), code, &accepted));
    ui_.waitUntil([&] { return accepted.has_value(); });
    // Silence counts as let in, so the check that a revoked code is refused can't pass just
    // because no answer came.
    return accepted.value_or(true);
  }

  // The reseller's area: every chip, a new client with its invitation, rename, limit, revoke;
  // then the administrator's tab.
  bool manage() {
    // Looked at before the next sign-in, while the plain account from the connect steps is still
    // in. Nothing is waited for, because the absence of a tab is what is being checked.
    const bool noTab = !ui_.byText(t("Clients", "Clientes")) && !ui_.byText(t("Management", "Gestión"));
    if (!check("a plain user has no management tab", noTab)) return false;
    if (!check("signed in as seller@", signInAs(QStringLiteral("seller@tarnek.test"), QStringLiteral("seller-password"))))
      return false;
    ui_.click(ui_.waitFor([&] { return ui_.byText(t("Clients", "Clientes")); }));
    if (!check("clients tab", wait(QStringLiteral("clientList")))) return false;
    for (const auto& chip : {t("Active", "Activo"), t("Not redeemed", "Sin canjear"), t("Revoked", "Revocado"),
                             t("Expired", "Expirado")}) {
      if (!check("chip " + chip, ui_.waitFor([&] { return ui_.byText(chip); }))) return false;
    }
    shot("manage-seller", 900);

    clickName(QStringLiteral("createClient"));
    if (!check("create sheet", wait(QStringLiteral("clientNameField")))) return false;
    typeInto(QStringLiteral("clientNameField"), QString::fromUtf8("Ana Pérez"));
    clickName(QStringLiteral("dataChoice"));
    QQuickItem* twenty = ui_.waitFor([&] { return ui_.byText(QStringLiteral("20 GB")); });
    if (!check("data choices", twenty)) return false;
    ui_.click(twenty);
    ui_.pause(400);
    shot("create-sheet", 500);
    clickName(QStringLiteral("createClientButton"));
    QQuickItem* invitation = wait(QStringLiteral("invitationText"));
    const tarnek::json::Json* row = managerRow(QString::fromUtf8("Ana Pérez"));
    if (!check("share sheet for the new code", invitation && row)) return false;
    const QString code = tarnek::json::text(*row, "code").value_or(QString());
    const QString id = tarnek::json::text(*row, "id").value_or(QString());
    // Ties the choice made on screen to what was sent: picking "20 GB" must arrive as the number
    // 20.
    if (!check("created with 20 GB", tarnek::json::integer(*row, "data_quota_gb") == 20)) return false;
    // Read once and used for three checks: the code is in it, Copy puts exactly this text on the
    // clipboard, and Share hands over exactly this text.
    const QString text = invitation->property("text").toString();
    if (!check("invitation carries the code", !code.isEmpty() && text.contains(code))) return false;
    shot("share-sheet", 900);
    clickName(QStringLiteral("copyInvitation"));
    const bool copied = ui_.waitUntil([&] { return QGuiApplication::clipboard()->text() == text; }, 5000);
    if (!check("Copy leaves the invitation on the X clipboard", copied)) return false;
    shot("share-copied", 300);
    clickName(QStringLiteral("shareInvitation"));
    // The list may be empty until the share arrives, so last() is reached only behind the isEmpty
    // test.
    if (!check("Share hands the same text to the share panel",
               ui_.waitUntil([&] { return !sharedTexts().isEmpty() && sharedTexts().last() == text; }, 5000)))
      return false;
    // The sheet has to be gone before the search field is used, as it covers the list. The pause
    // gives its closing animation time to end.
    ui_.key(Qt::Key_Escape);
    ui_.waitUntil([&] { return !ui_.byName(QStringLiteral("invitationText")); });
    ui_.pause(400);

    // New codes come last: the search brings it into view.
    typeInto(QStringLiteral("clientSearch"), QStringLiteral("ana p"));
    // The search text is in lower case and only part of the name, so this also shows that neither
    // case nor the full name is required.
    QQuickItem* card = ui_.waitFor([&] { return ui_.byText(QString::fromUtf8("Ana Pérez")); });
    shot("manage-search", 500);
    if (!check("new client listed", card)) return false;
    ui_.click(card);
    if (!check("client detail", wait(QStringLiteral("clientDetailScreen")) && wait(QStringLiteral("detailManage"))))
      return false;
    shot("client-detail", 900);

    clickName(QStringLiteral("detailManage"));
    clickName(QStringLiteral("action_rename"));
    if (!check("rename prompt", wait(QStringLiteral("promptField")))) return false;
    // The surrounding spaces are part of the test: the name must arrive at the service, and come
    // back to the page, without them.
    typeInto(QStringLiteral("promptField"), QStringLiteral("  Ana P.  "));
    shot("rename-prompt", 400);
    clickName(QStringLiteral("promptSave"));
    const bool renamed = ui_.waitUntil([&] {
      QQuickItem* name = ui_.byName(QStringLiteral("detailName"));
      // Both sides must agree: the service has stored the new name and the page already shows it.
      return managerRow(QStringLiteral("Ana P.")) && name && name->property("text").toString() == QLatin1String("Ana P.");
    });
    if (!check("renamed to the trimmed name", renamed)) return false;
    ui_.pause(600);

    clickName(QStringLiteral("detailManage"));
    clickName(QStringLiteral("action_limit"));
    if (!check("limit prompt", wait(QStringLiteral("promptField")))) return false;
    typeInto(QStringLiteral("promptField"), QStringLiteral("25"));
    clickName(QStringLiteral("promptSave"));
    const bool limited = ui_.waitUntil([&] {
      const tarnek::json::Json* r = managerRow(QStringLiteral("Ana P."));
      // The page must show the new limit as well, with nothing used yet, hence "0 B / 25 GB".
      return r && tarnek::json::integer(*r, "data_quota_gb") == 25 && ui_.byText(QStringLiteral("0 B / 25 GB"));
    });
    if (!check("limit set to 25 GB", limited)) return false;
    shot("client-limit-25", 900);

    // Without this check the refusal further down would prove little: the code might never have
    // worked at all.
    if (!check("code signs in before the revocation", codeSignsIn(code))) return false;
    clickName(QStringLiteral("clientMenu"));
    clickName(QStringLiteral("action_revoke"));
    if (!check("revoke confirmation", wait(QStringLiteral("revokeYes")))) return false;
    shot("revoke-confirm", 500);
    clickName(QStringLiteral("revokeYes"));
    const bool closed = ui_.waitUntil([&] {
      // Both conditions are needed, as the list may already exist beneath the detail page while
      // that page is still open.
      return !ui_.byName(QStringLiteral("clientDetailScreen")) && ui_.byName(QStringLiteral("clientList"));
    });
    if (!check("revoking from the menu closes the page", closed)) return false;
    // Found by the new label, since the client was renamed above. The row remains after the
    // revocation with a changed status; it is not removed.
    const tarnek::json::Json* revokedRow = managerRow(QStringLiteral("Ana P."));
    if (!check("stand-in row revoked", revokedRow && tarnek::json::text(*revokedRow, "status") == QLatin1String("revoked")))
      return false;
    if (!check("stand-in refuses the revoked code", !codeSignsIn(code))) return false;
    shot("after-revoke", 1200);
    out() << "        client " << id << " code " << code << " revoked\n";

    if (!check("signed in as admin@", signInAs(QStringLiteral("admin@tarnek.test"), QStringLiteral("admin-password"))))
      return false;
    QQuickItem* adminTab = ui_.waitFor([&] { return ui_.byText(t("Management", "Gestión")); });
    if (!check("management tab", adminTab)) return false;
    ui_.click(adminTab);
    if (!check("administrator's title", wait(QStringLiteral("clientList")) &&
                                            ui_.waitFor([&] { return ui_.byText(t("Management", "Gestión")); })))
      return false;
    shot("manage-admin", 900);
    // The seller saw only the seller's own area; here the administrator must find a client that
    // belongs to somebody else.
    typeInto(QStringLiteral("clientSearch"), QStringLiteral("otro"));
    if (!check("another seller's client listed",
               ui_.waitFor([&] { return ui_.byText(QStringLiteral("Cliente de otro vendedor")); })))
      return false;
    shot("manage-admin-other-seller", 700);
    return true;
  }

  bool openAccountTab() {
    QQuickItem* tab = ui_.waitFor([&] { return ui_.byText(t("Account", "Cuenta")); });
    ui_.click(tab);
    // The tab keeps the page it showed last; choosing it again goes back to its first page.
    if (wait(QStringLiteral("subscriptionScreen"), 2000)) return true;
    ui_.click(ui_.byText(t("Account", "Cuenta")));
    return wait(QStringLiteral("subscriptionScreen")) != nullptr;
  }

  bool snackShows(const QString& text) {
    // Compares the text held by the shared controller, not an item on the screen, and it must
    // match in full in the active language.
    return ui_.waitUntil([&] { return tarnek::SnackBarController::shared().text() == text; });
  }

  // nosub@: the invitation, the pricing page, a used code, a valid one, then the plan is active.
  bool redeemWithoutSubscription() {
    if (!check("signed in as nosub@", signInAs(QStringLiteral("nosub@tarnek.test"), QStringLiteral("nosub-password"))))
      return false;
    if (!check("account tab", openAccountTab() && wait(QStringLiteral("noSubscriptionCard")))) return false;
    shot("account-no-subscription", 900);
    clickName(QStringLiteral("buyAtSite"));
    // Exactly one link may have been opened since the start of the run, so a step that opens a
    // link can't be placed before this one without changing the number.
    if (!check("pricing page opened", ui_.waitUntil([&] { return opened_.size() == 1; }) &&
                                          opened_.last() == tarnek::siteBaseUrl() + QStringLiteral("/pricing")))
      return false;
    clickName(QStringLiteral("noSubscriptionRedeem"));
    if (!check("redeem page", wait(QStringLiteral("voucherField")))) return false;
    shot("redeem-form");
    // Typed in lower case on purpose: the answer must be that the code was used, not that it is
    // unknown.
    typeInto(QStringLiteral("voucherField"), QStringLiteral("qarlo-used-2024-0001"));
    clickName(QStringLiteral("voucherSubmit"));
    if (!check("used code refused", snackShows(t("That code has already been used.", "Ese código ya se usó.")))) return false;
    shot("redeem-used-code", 300);
    typeInto(QStringLiteral("voucherField"), QStringLiteral("QARLO-7K2M-9XQ4-TR8P"));
    clickName(QStringLiteral("voucherSubmit"));
    if (!check("code redeemed", wait(QStringLiteral("redeemSuccessTitle")))) return false;
    shot("redeem-success");
    clickName(QStringLiteral("startBrowsing"));
    if (!check("home after redeeming", wait(QStringLiteral("connectButton")))) return false;
    // The pill is polled because the account page can show before the new subscription has been
    // loaded.
    const bool active = openAccountTab() && ui_.waitUntil([&] {
      QQuickItem* pill = ui_.byName(QStringLiteral("statusPill"));
      return pill && pill->property("text").toString() == t("Active", "Activo");
    });
    if (!check("account shows the plan active", active)) return false;
    shot("account-active-after-redeem", 900);
    return true;
  }

  bool usagePage(const QString& user, const QString& name) {
    if (!check("signed in as " + user, signInAs(user + QStringLiteral("@tarnek.test"), user + QStringLiteral("-password"))))
      return false;
    if (!check("account tab for " + user, openAccountTab())) return false;
    // The menu entry's object name contains the route it leads to, so it changes whenever the
    // route does.
    clickName(QStringLiteral("menu_/account/bandwidth"));
    if (!check("data usage for " + user, wait(QStringLiteral("usageDetails"), 20000))) return false;
    shot(name, 1200);
    return true;
  }

  // Data usage without use, near the cap and throttled; "Upgrade" opens the redeem page.
  bool usagePages() {
    // nosub@ redeemed a plan in an earlier step and has not used any data, which is what the empty
    // state needs. Run before that step, the account would have no plan.
    if (!usagePage(QStringLiteral("nosub"), QStringLiteral("usage-no-usage"))) return false;
    if (!check("no-usage banner", wait(QStringLiteral("noUsageBanner")))) return false;
    if (!usagePage(QStringLiteral("expiring"), QStringLiteral("usage-near-cap"))) return false;
    if (!check("projection pill", wait(QStringLiteral("projectionPill")))) return false;
    if (!usagePage(QStringLiteral("lapsed"), QStringLiteral("usage-throttled"))) return false;
    clickName(QStringLiteral("throttleUpgrade"));
    if (!check("upgrade opens the redeem page", wait(QStringLiteral("voucherField")))) return false;
    shot("usage-upgrade-redeem");
    clickName(QStringLiteral("redeemClose"));
    return check("redeem page closed", wait(QStringLiteral("usageDetails")) != nullptr);
  }

  // demo@: the plans page (the redirect keeps /account/plans closed, so the walk mounts it),
  // the popular plan's checkout, then the switch to Free.
  bool plansCheckout() {
    if (!check("signed in as demo@", signInAs(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"))))
      return false;
    QQmlEngine* engine = qmlEngine(window_);
    if (!check("QML engine", engine != nullptr)) return false;
    // Built with the window's own engine, so the page shares its singletons and context with the
    // running client.
    QQmlComponent component(engine);
    component.setData("import QtQuick\nimport TarnekVpn\nPlansScreen { anchors.fill: parent; z: 50; viewModel: PlansViewModel {} }",
                      QUrl(QStringLiteral("qrc:/walk/PlansOverlay.qml")));
    // create returns null when the text above does not compile, for example after a type was
    // renamed; the cast passes that on and the check reports it.
    auto* page = qobject_cast<QQuickItem*>(component.create());
    if (!check("plans page mounted", page != nullptr)) return false;
    // The page has no parent until here. Its anchors follow the parent, so this is also what gives
    // it a size, and z 50 puts it above the client's own screens.
    page->setParentItem(window_->contentItem());
    const auto selectFor = [&](const QString& planName) -> QQuickItem* {
      return ui_.find([&](QQuickItem* i) {
        if (i->objectName() != QLatin1String("planSelect")) return false;
        // Every plan's button has the same object name, so the plan is told by its surroundings:
        // the nearest ancestor with a "card" property decides, and its name is compared with the
        // one asked for.
        for (QQuickItem* up = i->parentItem(); up; up = up->parentItem()) {
          const QVariant card = up->property("card");
          if (card.isValid()) return card.toMap().value(QStringLiteral("name")).toString() == planName;
        }
        return false;
      });
    };
    if (!check("plans listed", ui_.waitFor([&] { return selectFor(QStringLiteral("Free")); }))) return false;
    shot("plans", 900);
    // A list view creates only the items near its visible part, so the button of a plan further
    // down does not exist until the list has been scrolled to it.
    QMetaObject::invokeMethod(ui_.byName(QStringLiteral("plansList")), "positionViewAtEnd");
    if (!check("popular plan in view", ui_.waitFor([&] { return selectFor(QStringLiteral("Recarga 36 GB")); }))) return false;
    // Other steps have already opened links, so the check counts from here instead of expecting a
    // fixed total.
    const qsizetype before = opened_.size();
    ui_.click(selectFor(QStringLiteral("Recarga 36 GB")));
    const bool opened = ui_.waitUntil([&] { return opened_.size() == before + 1; });
    const auto posts = service_.requestsTo("POST", QStringLiteral("/subscriptions/checkout"));
    const tarnek::json::Json& sessions = service_.state().account()["checkout_sessions"];
    const QString url = opened ? opened_.last() : QString();
    const QString prefix = QStringLiteral("https://127.0.0.1:%1/checkout/").arg(service_.port());
    const bool exact = url.startsWith(prefix) && sessions.contains(url.mid(prefix.size()).toStdString());
    if (!check("checkout opened the stand-in's page after one POST", opened && posts.size() == 1 && exact)) return false;
    // Scrolled back because the Free plan's button may have been released while the end of the
    // list was showing.
    QMetaObject::invokeMethod(ui_.byName(QStringLiteral("plansList")), "positionViewAtBeginning");
    ui_.click(ui_.waitFor([&] { return selectFor(QStringLiteral("Free")); }));
    if (!check("switch to Free scheduled",
               snackShows(t("Done. You'll keep your current plan until it ends, then move to Free. You don't lose what you "
                            "already paid for.",
                            "Listo. Seguirás con tu plan actual hasta que termine y luego pasarás a Free. No pierdes lo que "
                            "ya pagaste."))))
      return false;
    shot("plans-switch-scheduled", 300);
    // The page was created here and the item tree does not own it. It has to go before the next
    // step, as it would lie over the client and take its clicks.
    delete page;
    return true;
  }

  // The settings tab as demo@ (settings_walk.cpp), then demo@ signed in again for what follows.
  bool settingsScreen() {
    if (!check("signed in as demo@ for settings",
               signInAs(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password"))))
      return false;
    // The theme is read at this moment, so the settings steps know the look they start from. The
    // opened links and the verifier are the same objects the client's hooks use.
    tarnek::walk::SettingsWalk steps{ui_, c_, service_, english_, tarnek::ThemeState::instance().dark(), opened_, verifier_};
    steps.check = [this](const QString& step, bool ok) { return check(step, ok); };
    steps.shot = [this](const QString& name, int settleMs) { shot(name, settleMs); };
    if (!steps.run()) return false;
    return check("signed in as demo@ again",
                 signInAs(QStringLiteral("demo@tarnek.test"), QStringLiteral("demo-password")));
  }

  bool devicesAndPayments() {
    // The proof image is the file the scripted file dialog answers with, so the steps can compare
    // what was uploaded with what was picked.
    tarnek::walk::PaymentsWalk steps{ui_, c_, service_, english_, proofFile_};
    steps.check = [this](const QString& step, bool ok) { return check(step, ok); };
    steps.shot = [this](const QString& name, int settleMs) { shot(name, settleMs); };
    steps.signInAs = [this](const QString& email, const QString& password) { return signInAs(email, password); };
    steps.openAccountTab = [this] { return openAccountTab(); };
    return steps.run();
  }

  bool accountDeletion() {
    // Only the first three members are given here. The callbacks have to be set before run,
    // because calling an empty std::function throws.
    tarnek::walk::DeletionWalk steps{ui_, service_, english_};
    steps.check = [this](const QString& step, bool ok) { return check(step, ok); };
    steps.shot = [this](const QString& name, int settleMs) { shot(name, settleMs); };
    steps.signInAs = [this](const QString& email, const QString& password) { return signInAs(email, password); };
    return steps.run();
  }

  QQuickWindow* window_;
  ScreenDriver ui_;
  tarnek::AppContainer& c_;
  tarnek::dev::DevService& service_;
  QString dir_;
  bool english_;
  int shots_ = 0;
  // Empty means that every step so far has held; afterwards it holds the name of the failed one.
  QString failed_;
  const QStringList& opened_;
  QString proofFile_;
  // Set only for the lab variant, and its presence alone makes run take the lab route.
  std::optional<QString> xrayLab_;
  tarnek::walk::UpdateWalkRig& updates_;
  AccessibilityCheck& a11y_;
  tarnek::walk::ConfirmingVerifier* verifier_ = nullptr;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Comes before the application object and is therefore destroyed last; the proof image and the
  // update folder lie under its path.
  const tarnek::walk::PrivateHome home;
  if (!home.isValid()) return 2;

  tarnek::app::TarnekApplication app(argc, argv);
  tarnek::app::ClientApp::prepareApplication();
  QCommandLineParser args;
  args.addOption({QStringLiteral("lang"), QStringLiteral("es or en"), QStringLiteral("lang"), QStringLiteral("es")});
  args.addOption({QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("theme"), QStringLiteral("light")});
  args.addOption({QStringLiteral("out"), QStringLiteral("screenshot folder"), QStringLiteral("dir")});
  args.addOption({QStringLiteral("xray-lab"),
                  QStringLiteral("inside the Xray lab's client namespace: connect only, expecting full or proxy coverage"),
                  QStringLiteral("coverage")});
  args.addOption({QStringLiteral("keys"), QStringLiteral("sign in and connect by key events alone")});
  args.addOption({QStringLiteral("atspi-check"), QStringLiteral("read every screen through AT-SPI with this checker"),
                  QStringLiteral("script")});
  args.process(app);
  const bool xrayLab = args.isSet(QStringLiteral("xray-lab"));
  // Only "en" and "dark" are recognised: any other value means Spanish or the light theme, without
  // an error.
  const bool english = args.value(QStringLiteral("lang")) == QLatin1String("en");
  const bool dark = args.value(QStringLiteral("theme")) == QLatin1String("dark");
  const QString dir = args.value(QStringLiteral("out"));
  const bool byKeys = args.isSet(QStringLiteral("keys"));
  // Without the option the value is empty, which turns every accessibility check into a pass.
  AccessibilityCheck a11y(args.value(QStringLiteral("atspi-check")));
  if (dir.isEmpty()) {
    out() << "usage: tarnek_walk --lang es|en --theme light|dark --out DIR\n";
    return 2;
  }
  // Deletes the whole output folder, not just old screenshots, so --out must name a folder with
  // nothing else worth keeping. Without this, files from a longer earlier run would stay among the
  // new ones.
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);

  tarnek::dev::DevService::Options serviceOptions;
  if (xrayLab) serviceOptions.seed = tarnek::walk::xrayLabWalkSeed();
  tarnek::dev::DevService service(serviceOptions);
  QString error;
  if (!service.start(&error)) {
    out() << "stand-in did not start: " << error << '\n';
    return 2;
  }
  // Language and theme are set before the client is built, so its very first frame already has the
  // look the screenshots are meant to show.
  tarnek::ActiveLocale::instance().setLanguage(english ? QStringLiteral("en") : QStringLiteral("es"));
  tarnek::ThemeState::instance().setMode(dark ? tarnek::ThemeMode::dark : tarnek::ThemeMode::light);

  QStringList opened;
  tarnek::walk::UpdateWalkRig updates;
  // User verification is scripted: always available, always confirmed.
  auto verifier = std::make_shared<tarnek::walk::ConfirmingVerifier>();
  // The file dialog answers the PNG the walk wrote.
  const QString proofFile = tarnek::walk::writeProofPng(home.path());
  tarnek::app::ClientApp::Hooks hooks;
  // The service, the list of links, the update rig and the home are captured by reference and must
  // live as long as the client. The verifier is shared, so the client and the walk work with the
  // same object.
  hooks.containerOptions = [&service, &opened, &updates, &home, xrayLab, proofFile,
                           verifier](tarnek::AppContainer::Options& o) {
    o.makeUserVerifier = [verifier] { return verifier; };
    // Returns the file without suspending, so the dialog seems to be answered at once; the title
    // and filters passed in are ignored.
    o.pickFile = [proofFile](QString, QStringList) -> QCoro::Task<std::optional<QString>> { co_return proofFile; };
    if (xrayLab) {
      tarnek::walk::pointAtXrayLab(o, service);
    } else {
      tarnek::walk::pointAtStandIn(o, service);
    }
    updates.prepare(o, service, home.path() + QStringLiteral("/update"));  // no newer version at start
    o.makeShareService = [] { return std::make_unique<RecordingShare>(); };
    // Links are recorded, never opened.
    o.openUrl = [&opened](const QUrl& url) {
      // Stored fully encoded, so the steps compare plain strings. Returning true tells the client
      // that the link was opened and keeps it from showing a failure.
      opened << url.toString(QUrl::FullyEncoded);
      return true;
    };
  };
  // Starts as failed, so a run that ends before any walk has finished does not count as passed.
  int code = 1;
  // The hook below needs the client, and the client is constructed from the hooks. The pointer
  // breaks the circle: it is filled in after construction and before start.
  tarnek::app::ClientApp* client = nullptr;
  hooks.windowShown = [&](QQuickWindow* window) {
    // Postponed to the next turn of the event loop, so the long walk does not run inside the
    // client's own window callback. The window is captured by value because the parameter is gone
    // by the time the timer fires.
    QTimer::singleShot(0, &app, [&, window] {
      // The tray starts after the first frame and installs its own quit: the walk's goes after it.
      QDeadlineTimer shellStarted(5000);
      while (!client->desktopShell() && !shellStarted.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      // The container is reached through the running client, so this can't be done earlier with
      // the other update preparation.
      updates.attach(*client->container());
      if (byKeys) {
        code = tarnek::walk::walkByKeys(window, *client->container(), a11y, dir, english);
      } else {
        Walk walk(window, *client->container(), service, dir, english, opened, updates, a11y, proofFile, verifier.get());
        if (xrayLab) walk.setXrayLab(args.value(QStringLiteral("xray-lab")));
        code = walk.run();
      }
      QCoreApplication::exit(code);
    });
  };
  // The hooks are moved into the client, so nothing may be added to them after this line.
  tarnek::app::ClientApp clientApp(std::move(hooks));
  client = &clientApp;
  clientApp.start();
  QTimer::singleShot(300000, &app, [] {
    out() << "walk timed out\n";
    QCoreApplication::exit(3);
  });
  const int exitCode = QGuiApplication::exec();
  // When the loop ends with 0, for example because the client quit by itself, the walk's own
  // verdict is returned, which is still 1 if the walk did not finish. Any other exit code is
  // passed on as it is.
  return exitCode == 0 ? code : exitCode;
}

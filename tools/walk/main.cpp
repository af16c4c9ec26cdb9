// Walks the running client against the in-process stand-in the way a person would, saving a
// screenshot of every step: tarnek_walk --lang es|en --theme light|dark --out DIR.
// Exits 0 when every step reached the screen it expects.

#include <QCommandLineParser>
#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "app/client_app.h"
#include "app/tarnek_application.h"
#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/network/qt_http_transport.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "core/theme/presentation/theme_controller.h"
#include "dev_service/dev_service.h"
#include "screen_driver.h"
#include "stand_in_client.h"

Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

namespace {

using tarnek::TunnelStatus;
using tarnek::walk::ScreenDriver;

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

class Walk {
 public:
  Walk(QQuickWindow* window, tarnek::AppContainer& container, tarnek::dev::DevService& service, QString dir, bool english)
      : ui_(window), c_(container), service_(service), dir_(std::move(dir)), english_(english) {}

  int run() {
    signIn() && codeSignIns() && connectAndMove();
    out() << (failed_.isEmpty() ? "walk passed" : "walk FAILED at: " + failed_) << " (" << shots_ << " screenshots in "
          << dir_ << ")\n";
    out().flush();
    return failed_.isEmpty() ? 0 : 1;
  }

 private:
  QString t(const char* en, const char* es) const { return QString::fromUtf8(english_ ? en : es); }

  // Records the step; a failed one gets a screenshot of what was shown instead.
  bool check(const QString& step, bool ok) {
    out() << (ok ? "  ok    " : "  FAIL  ") << step << '\n';
    out().flush();
    if (!ok && failed_.isEmpty()) {
      failed_ = step;
      out() << "        requests the stand-in saw:";
      for (const auto& r : service_.requests()) out() << ' ' << r.method << ' ' << r.path;
      out() << '\n';
      ui_.shot(dir_ + QStringLiteral("/FAILED-") + QString(step).replace(u' ', u'-') + QStringLiteral(".png"), 200);
    }
    return ok;
  }

  void shot(const QString& name, int settleMs = 650) {
    ++shots_;
    ui_.shot(QStringLiteral("%1/%2-%3.png").arg(dir_).arg(shots_, 2, 10, QLatin1Char('0')).arg(name), settleMs);
  }

  // The same screen at the window heights a person meets: 760 (the preferred height), 672 (a
  // 1366 × 768 screen) and 520 (the smallest); the window returns to its size afterwards.
  void shotAtHeights(const QString& name, int settleMs = 650) {
    const QSize before = ui_.size();
    for (const int height : {760, 672, 520}) {
      check(QStringLiteral("window at 420 x %1 (%2)").arg(height).arg(name), ui_.resize(420, height));
      shot(QStringLiteral("%1-h%2").arg(name).arg(height), settleMs);
    }
    ui_.resize(before.width(), before.height());
  }

  QQuickItem* wait(const QString& objectName, int limitMs = 15000) {
    return ui_.waitFor([&] { return ui_.byName(objectName); }, limitMs);
  }

  bool clickName(const QString& objectName) {
    QQuickItem* item = wait(objectName);
    ui_.click(item);
    return item != nullptr;
  }

  bool typeInto(const QString& objectName, const QString& text) {
    QQuickItem* item = wait(objectName);
    if (item) ui_.type(item, text);
    return item != nullptr;
  }

  TunnelStatus status() { return c_.connectionManager().currentState().status; }

  bool signOut() {
    tarnek::fireAndForget([](tarnek::AuthNotifier* n) -> QCoro::Task<void> { co_await n->logout(); }(&c_.authNotifier()));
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
    typeInto(QStringLiteral("registerPassword"), QStringLiteral("walk-password"));
    typeInto(QStringLiteral("registerConfirmation"), QStringLiteral("walk-password"));
    clickName(QStringLiteral("registerButton"));
    const bool complaint = ui_.waitUntil([&] {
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
    shot("login-filled", 250);
    clickName(QStringLiteral("loginButton"));
    if (!check("second-factor dialog", wait(QStringLiteral("twoFactorCode")))) return false;
    typeInto(QStringLiteral("twoFactorCode"), QStringLiteral("246810"));
    shot("two-factor");
    clickName(QStringLiteral("twoFactorVerify"));
    if (!check("home tab after the second factor", wait(QStringLiteral("connectButton"), 20000))) return false;
    shot("home-after-two-factor");
    return true;
  }

  // Sign-in by e-mailed code, then by access code.
  bool codeSignIns() {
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
    if (!check("signed out for the connect walk", signOut())) return false;
    typeInto(QStringLiteral("loginEmail"), QStringLiteral("demo@tarnek.test"));
    typeInto(QStringLiteral("loginPassword"), QStringLiteral("demo-password"));
    clickName(QStringLiteral("loginButton"));
    if (!check("home tab", wait(QStringLiteral("connectButton"), 20000))) return false;
    shotAtHeights("connect-disconnected", 1200);

    std::vector<TunnelStatus> seen;
    tarnek::Subscription watch = c_.connectionManager().stateStream().subscribe([&](const tarnek::ConnectionState& st) {
      if (seen.empty() || seen.back() != st.status) {
        seen.push_back(st.status);
        // Negotiating can be brief: the screen is saved the moment it is published.
        if (st.status == TunnelStatus::negotiating) shot("connect-negotiating", 0);
      }
    });
    clickName(QStringLiteral("connectButton"));
    if (!check("connecting", ui_.waitUntil([&] { return status() != TunnelStatus::disconnected; }, 20000))) return false;
    shot("connect-connecting", 0);
    if (!check("connected", ui_.waitUntil([&] { return status() == TunnelStatus::connected; }, 40000))) return false;
    const bool negotiated = std::find(seen.begin(), seen.end(), TunnelStatus::negotiating) != seen.end();
    if (!check("went through negotiating to connected", negotiated && seen.back() == TunnelStatus::connected)) return false;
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
        for (const QSize s : {QSize(420, 520), QSize(640, 480), QSize(360, 900), QSize(1024, 768), QSize(420, 672)})
          resized = ui_.resize(s.width(), s.height()) && resized;
      }
      resized = ui_.resize(before.width(), before.height()) && resized;
      if (!check("window resized after the protocol sheet", resized && wait(QStringLiteral("connectButton")))) return false;
      shot("resized-after-protocol-sheet", 300);
    }

    const QString serverBefore = c_.connectionManager().currentState().serverName.value_or(QString());
    if (!check("region picker", clickName(QStringLiteral("regionTitle")) &&
                                    ui_.waitFor([&] { return ui_.byText(t("Choose your location", "Elige tu ubicación")); })))
      return false;
    shot("region-picker", 800);
    QQuickItem* tile = ui_.find([](QQuickItem* i) {
      const QVariantMap m = i->property("modelData").toMap();
      return !m.value(QStringLiteral("key")).toString().isEmpty() && !m.value(QStringLiteral("selected")).toBool();
    });
    if (!check("another region offered", tile)) return false;
    ui_.click(tile);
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
    const auto cards = ui_.all([](QQuickItem* i) { return i->objectName() == QLatin1String("city") && i->isEnabled(); });
    QQuickItem* pick = nullptr;
    for (QQuickItem* card : cards) {
      // Server names start with their city ("Frankfurt 1").
      if (!pick && !current.startsWith(card->property("text").toString())) pick = card;
    }
    if (!check("an online server to pick", pick)) return false;
    const QString city = pick->property("text").toString();
    ui_.click(pick);
    const bool switched = ui_.waitUntil(
        [&] {
          const auto s = c_.connectionManager().currentState();
          return s.status == TunnelStatus::connected && s.serverName.value_or(QString()) != current;
        },
        40000);
    if (!check("connected to the picked server (" + city + ")", switched)) return false;
    shot("server-picked", 1000);
    ui_.click(ui_.byText(QStringLiteral("VPN")));
    if (!check("back on the home tab", wait(QStringLiteral("connectButton")))) return false;
    shot("connect-after-server-pick", 1200);

    clickName(QStringLiteral("connectButton"));
    if (!check("disconnected", ui_.waitUntil([&] { return status() == TunnelStatus::disconnected; }, 30000)))
      return false;
    shot("disconnected", 1200);
    return true;
  }

  ScreenDriver ui_;
  tarnek::AppContainer& c_;
  tarnek::dev::DevService& service_;
  QString dir_;
  bool english_;
  int shots_ = 0;
  QString failed_;
};

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir home;
  if (!home.isValid()) return 2;
  tarnek::walk::usePrivateHome(home.path());
  qputenv("QT_QUICK_CONTROLS_STYLE", "Material");

  tarnek::app::TarnekApplication app(argc, argv);
  tarnek::app::ClientApp::prepareApplication();
  QCommandLineParser args;
  args.addOption({QStringLiteral("lang"), QStringLiteral("es or en"), QStringLiteral("lang"), QStringLiteral("es")});
  args.addOption({QStringLiteral("theme"), QStringLiteral("light or dark"), QStringLiteral("theme"), QStringLiteral("light")});
  args.addOption({QStringLiteral("out"), QStringLiteral("screenshot folder"), QStringLiteral("dir")});
  args.process(app);
  const bool english = args.value(QStringLiteral("lang")) == QLatin1String("en");
  const bool dark = args.value(QStringLiteral("theme")) == QLatin1String("dark");
  const QString dir = args.value(QStringLiteral("out"));
  if (dir.isEmpty()) {
    out() << "usage: tarnek_walk --lang es|en --theme light|dark --out DIR\n";
    return 2;
  }
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);

  tarnek::dev::DevService service;
  QString error;
  if (!service.start(&error)) {
    out() << "stand-in did not start: " << error << '\n';
    return 2;
  }
  tarnek::ActiveLocale::instance().setLanguage(english ? QStringLiteral("en") : QStringLiteral("es"));
  tarnek::ThemeState::instance().setMode(dark ? tarnek::ThemeMode::dark : tarnek::ThemeMode::light);

  tarnek::app::ClientApp::Hooks hooks;
  hooks.containerOptions = [&service](tarnek::AppContainer::Options& o) { tarnek::walk::pointAtStandIn(o, service); };
  int code = 1;
  tarnek::app::ClientApp* client = nullptr;
  hooks.windowShown = [&](QQuickWindow* window) {
    QTimer::singleShot(0, &app, [&, window] {
      Walk walk(window, *client->container(), service, dir, english);
      code = walk.run();
      QCoreApplication::exit(code);
    });
  };
  tarnek::app::ClientApp clientApp(std::move(hooks));
  client = &clientApp;
  clientApp.start();
  QTimer::singleShot(300000, &app, [] {
    out() << "walk timed out\n";
    QCoreApplication::exit(3);
  });
  const int exitCode = QApplication::exec();
  return exitCode == 0 ? code : exitCode;
}

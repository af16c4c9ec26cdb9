/*
 * Operates the client with key presses only and checks after each Tab where the focus went,
 * whether it can be seen and what a screen reader would be told. walkByKeys builds one KeyWalk,
 * whose walk method goes through a fixed series of steps and returns at the first one that fails.
 * Each step starts from the focus and screen the step before it left, so steps can't be reordered
 * freely. The name of the failed step is kept in failed_, and run turns it, together with the
 * accessibility problems, into the exit code.
 */
#include "keyboard_walk.h"

#include <QAccessible>
#include <QTextStream>

#include "accessibility_check.h"
#include "app/di/app_container.h"
#include "features/connection/domain/connection_manager.h"
#include "screen_driver.h"

namespace tarnek::walk {
namespace {

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

// What a screen reader hears for `item`: its accessible name (or description) in the active
// language.
QString spokenText(QQuickItem* item, QAccessible::Text which) {
  // An item without an accessible interface gives an empty string, so a comparison with an
  // expected label fails instead of crashing.
  QAccessibleInterface* iface = item ? QAccessible::queryAccessibleInterface(item) : nullptr;
  return iface ? iface->text(which) : QString();
}

QString spokenName(QQuickItem* item) { return spokenText(item, QAccessible::Name); }

// The container itself counts as inside. A null item is inside nothing, so lost focus fails the
// sheet checks.
bool inside(QQuickItem* item, QQuickItem* container) {
  for (QQuickItem* up = item; up; up = up->parentItem()) {
    if (up == container) return true;
  }
  return false;
}

// The popup's item class is private to Qt Quick Controls, so it is recognised by its class name
// instead of a cast.
bool isPopup(QQuickItem* item) { return item->inherits("QQuickPopupItem"); }

QString describe(QQuickItem* item) {
  if (!item) return QStringLiteral("nothing");
  const QString name = spokenName(item);
  // Gives for example: Button_QMLTYPE_5 #connectButton "Connect". The three values go into a
  // single arg call, so a percent sign in a spoken name is not taken for another placeholder.
  return QStringLiteral("%1%2%3")
      .arg(QString::fromLatin1(item->metaObject()->className()),
           item->objectName().isEmpty() ? QString() : QStringLiteral(" #") + item->objectName(),
           name.isEmpty() ? QString() : QStringLiteral(" \"%1\"").arg(name));
}

class KeyWalk {
 public:
  KeyWalk(QQuickWindow* window, AppContainer& c, AccessibilityCheck& a11y, QString dir, bool english)
      : ui_(window), c_(c), a11y_(a11y), dir_(std::move(dir)), english_(english) {}

  int run() {
    walk();
    if (a11y_.enabled()) {
      out() << "accessibility: " << a11y_.screens() << " screens read through AT-SPI, " << a11y_.problems().size()
            << " problems\n";
      // Tree problems name the failure only when no step failed before them, so the first broken
      // step stays the one reported.
      if (!a11y_.problems().isEmpty() && failed_.isEmpty()) failed_ = QStringLiteral("accessibility tree");
    }
    out() << (failed_.isEmpty() ? "keyboard walk passed" : "keyboard walk FAILED at: " + failed_) << " (" << shots_
          << " screenshots in " << dir_ << ")\n";
    out().flush();
    return failed_.isEmpty() ? 0 : 1;
  }

 private:
  QString t(const char* en, const char* es) const { return QString::fromUtf8(english_ ? en : es); }

  bool check(const QString& step, bool ok) { return ui_.report(step, ok, failed_, dir_); }

  void shot(const QString& name, bool needsHeading = true) {
    ++shots_;
    // The counter is padded to two digits so that files sort in walking order: the third one,
    // login, becomes 03-login.png.
    ui_.shot(QStringLiteral("%1/%2-%3.png").arg(dir_).arg(shots_, 2, 10, QLatin1Char('0')).arg(name), 450);
    // The result is not used here: a11y_ collects the problems and run judges them at the end, so
    // a faulty tree does not stop the walk.
    a11y_.check(QStringLiteral("keys/%1").arg(name), needsHeading);
  }

  // The open popup the focus must stay in, or nullptr.
  QQuickItem* openPopup() const {
    return ui_.find([](QQuickItem* i) { return isPopup(i); });
  }

  // Presses Tab (Shift+Tab with `backwards`) until `target` holds the focus. Every stop on the
  // way must show, sit inside the open popup if there is one, and draw its focus mark.
  bool tabTo(const QString& step, const std::function<bool(QQuickItem*)>& target, bool backwards = false) {
    // Forty presses bound the search, so a focus chain that never reaches the target ends as a
    // failed step instead of a hang.
    for (int press = 0; press < 40; ++press) {
      ui_.press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
      QQuickItem* at = ui_.focused();
      // Looked up again after every press, because the rule about staying inside applies only
      // while a popup is open.
      QQuickItem* popup = openPopup();
      if (!check(QStringLiteral("Tab lands on a shown item (%1)").arg(describe(at)), ui_.shows(at))) return false;
      if (popup && !check(QStringLiteral("Tab stays in the open sheet (%1)").arg(describe(at)), inside(at, popup)))
        return false;
      // Items without a visualFocus property, such as a bare text input, give an invalid variant
      // and are excused from the focus mark rule.
      const QVariant mark = at->property("visualFocus");
      if (mark.isValid() && !check(QStringLiteral("focus mark shows on %1").arg(describe(at)), mark.toBool()))
        return false;
      // The target is tested after the press, so an item that already has the focus does not count
      // until Tab comes round to it again.
      if (target(at)) return check(QStringLiteral("%1 (%2 key presses)").arg(step).arg(press + 1), true);
    }
    return check(step, false);
  }

  bool named(const QString& objectName, QQuickItem* item) {
    for (QQuickItem* up = item; up; up = up->parentItem()) {
      if (up->objectName() == objectName) return true;
    }
    return false;
  }

  QQuickItem* wait(const QString& objectName, int limitMs = 15000) {
    return ui_.waitFor([&] { return ui_.byName(objectName); }, limitMs);
  }

  TunnelStatus status() { return c_.connectionManager().currentState().status; }

  void walk() {
    if (!check("welcome shown", wait(QStringLiteral("welcomeScreen"), 30000))) return;
    shot("welcome");
    const auto isObject = [](const char* name) {
      // The name is captured as its own string because the returned predicate outlives this call.
      return [name = QString::fromLatin1(name)](QQuickItem* i) { return i && i->objectName() == name; };
    };
    if (!tabTo(t("Tab to \"I already have an account\"", "Tab hasta \"Ya tengo cuenta\""), isObject("welcomeLogin")))
      return;
    if (!check("announced as " + t("I already have an account", "Ya tengo cuenta"),
               spokenName(ui_.focused()) == t("I already have an account", "Ya tengo cuenta")))
      return;
    shot("welcome-focus-have-account");
    ui_.press(Qt::Key_Return);
    if (!check("Enter opens the sign-in page", wait(QStringLiteral("loginScreen")))) return;
    shot("login");

    // Inside a field the focus sits on its text input, a child of the named field.
    if (!tabTo("Tab to the e-mail field", [&](QQuickItem* i) { return named(QStringLiteral("loginEmail"), i); })) return;
    if (!check("e-mail field announced as " + t("Email", "Correo electrónico"),
               spokenName(ui_.focused()) == t("Email", "Correo electrónico")))
      return;
    // The keys go to whatever has the focus, so the two checks above must have placed it in the
    // e-mail field first.
    ui_.typeKeys(QStringLiteral("demo@tarnek.test"));
    shot("login-email-typed");
    // The eye button sits inside the password field and would match by ancestry too; typing needs
    // the text input, so the button is excluded.
    if (!tabTo("Tab to the password field", [&](QQuickItem* i) { return named(QStringLiteral("loginPassword"), i) &&
                                                                         i->objectName() != QLatin1String("eyeButton"); }))
      return;
    if (!check("password field announced as " + t("Password", "Contraseña"),
               spokenName(ui_.focused()) == t("Password", "Contraseña")))
      return;
    ui_.typeKeys(QStringLiteral("demo-password"));
    shot("login-password-typed");
    if (!tabTo(t("Tab to \"Log in\"", "Tab hasta \"Iniciar sesión\""), isObject("loginButton"))) return;
    shot("login-focus-log-in");
    ui_.press(Qt::Key_Return);
    if (!check("Enter signs in: the home tab", wait(QStringLiteral("connectButton"), 20000))) return;
    shot("home");

    if (!tabTo(t("Tab to \"Connect\"", "Tab hasta \"Conectar\""), isObject("connectButton"))) return;
    if (!check("announced as " + t("Connect", "Conectar"), spokenName(ui_.focused()) == t("Connect", "Conectar")))
      return;
    shot("home-focus-connect");
    ui_.press(Qt::Key_Return);
    if (!check("connected", ui_.waitUntil([&] { return status() == TunnelStatus::connected; }, 40000))) return;
    shot("connected");

    if (!tabTo("Tab to the protocol chip", isObject("protocolChip"))) return;
    // Kept to compare after the sheet closes: the focus must return to this very item, not just to
    // one with the same name.
    QQuickItem* chip = ui_.focused();
    shot("connected-focus-protocol-chip");
    ui_.press(Qt::Key_Space);
    if (!check("Space opens the protocol sheet", wait(QStringLiteral("pinSwitch")))) return;
    // The focus is judged only after the sheet has had time to open and take it.
    ui_.pause(300);
    QQuickItem* popup = openPopup();
    if (!check("the focus moves into the sheet", popup && inside(ui_.focused(), popup))) return;
    shot("protocol-sheet", false);
    if (!tabTo("Tab reaches the pin switch in the sheet", isObject("pinSwitch"))) return;
    shot("protocol-sheet-focus-pin", false);
    ui_.press(Qt::Key_Escape);
    if (!check("Escape closes the protocol sheet", ui_.waitUntil([&] { return !ui_.byName(QStringLiteral("pinSwitch")); })))
      return;
    ui_.pause(300);
    // Holding the focus is not enough: the chip must also draw its mark, or a keyboard user could
    // not see where the focus went.
    if (!check("the focus is back on the protocol chip (" + describe(ui_.focused()) + ")",
               ui_.focused() == chip && chip->property("visualFocus").toBool()))
      return;
    shot("sheet-closed-focus-protocol-chip");

    if (!tabTo(t("Shift+Tab back to the connect button", "Mayús+Tab hasta el botón de conexión"), isObject("connectButton"),
               true))
      return;
    // The label is the status; the description says that a press disconnects.
    if (!check("announced as " + t("Connected, press to disconnect", "Conectado, pulsa para desconectar"),
               spokenName(ui_.focused()) == t("Connected", "Conectado") &&
                   spokenText(ui_.focused(), QAccessible::Description) == t("Press to disconnect", "Pulsa para desconectar")))
      return;
    shot("connected-focus-disconnect");
    // The same button connects and disconnects; Return was used to connect, so both activation
    // keys are exercised.
    ui_.press(Qt::Key_Space);
    if (!check("disconnected", ui_.waitUntil([&] { return status() == TunnelStatus::disconnected; }, 30000))) return;
    shot("disconnected");
  }

  ScreenDriver ui_;
  AppContainer& c_;
  AccessibilityCheck& a11y_;
  QString dir_;
  bool english_;
  int shots_ = 0;
  QString failed_;
};

}  // namespace

int walkByKeys(QQuickWindow* window, AppContainer& container, AccessibilityCheck& a11y, const QString& dir,
               bool english) {
  return KeyWalk(window, container, a11y, dir, english).run();
}

}  // namespace tarnek::walk

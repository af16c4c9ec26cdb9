// The client against a tray host on the session bus (a StatusNotifierWatcher and host of the
// test's own, reading the item and its menu as a desktop's panel does), a recording D-Bus
// notification server, then dunst, all on the Xvfb display and session bus this program is
// started in (see run-tray-host-test).
//   tray_host_test --recorder PATH --out DIR
// Exits 0 when every step passed and the client's quit ended the event loop with code 0.

#include <QCommandLineParser>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include "core/config/app_config.h"

#include "app/client_app.h"
#include "app/desktop_shell.h"
#include "app/tarnek_application.h"
#include "core/platform/desktop/dbus_notification_service.h"
#include "core/platform/desktop/startup_service.h"
#include "dev_service/dev_service.h"
#include "screen_driver.h"
#include "stand_in_client.h"
#include "support/sni_host.h"

// Pulls in the statically linked QML module, which has to be named in the program to be
// registered.
Q_IMPORT_QML_PLUGIN(TarnekVpnPlugin)

namespace {

using tarnek::TunnelStatus;
using HostEntry = tarnek::testing::HostMenuEntry;

QTextStream& out() {
  static QTextStream s(stdout);
  return s;
}

// Keeps processing events while it waits. The client runs in this same thread, so a plain sleep
// would freeze the thing under test.
void pause(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
}

// The condition is tested before the deadline, so it is evaluated at least once and returns at
// once if it already holds. Conditions run many times and should only look, not act.
bool waitUntil(const std::function<bool()>& done, int limitMs = 15000) {
  QDeadlineTimer deadline(limitMs);
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// A helper program this test starts and ends, by its own process id.
class Child {
 public:
  // True means only that the process runs, not that it is ready, so callers also wait for its bus
  // name. Its output is dropped, but its error messages reach the test's log.
  bool start(const QString& program, const QStringList& args) {
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.start(program, args);
    return process_.waitForStarted(5000);
  }
  // Asks politely first and kills only after three seconds. Calling it again, or on a child that
  // never started, does nothing, so the destructor can follow an explicit stop.
  void stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(3000)) {
      process_.kill();
      process_.waitForFinished(3000);
    }
  }
  ~Child() { stop(); }

 private:
  QProcess process_;
};

bool busNameOwned(const QString& name) {
  QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
  // The interface pointer is null without a bus connection, and a failed query yields false, so
  // both read as "not owned".
  return bus && bus->isServiceRegistered(name).value();
}

// Reads the whole file anew on each call, and a file that does not exist yet gives an empty list,
// so it can be polled before the first notification. A line that cannot be parsed still counts, as
// an empty object.
QList<QJsonObject> readRecord(const QString& path) {
  QList<QJsonObject> lines;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return lines;
  for (const QByteArray& line : file.readAll().split('\n')) {
    if (!line.trimmed().isEmpty()) lines << QJsonDocument::fromJson(line).object();
  }
  return lines;
}

// Returns the tool's exit code, or a negative number if it did not start (-1), ran too long (-2)
// or crashed (-3), so comparing with 0 covers every failure. It blocks without processing events,
// so it suits only tools that need no answer from the client.
int runTool(const QString& program, const QStringList& args) {
  QProcess p;
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(program, args);
  if (!p.waitForStarted(5000)) return -1;
  if (!p.waitForFinished(15000)) {
    p.kill();
    p.waitForFinished(3000);
    return -2;
  }
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -3;
}

// Steps before the client starts: the recording notification server owns its name and the tray
// host runs.
bool startServers(Child& recorder, const QString& program, const QString& recordFile, tarnek::testing::SniHost& host) {
  const bool recording =
      recorder.start(program, {QStringLiteral("--out"), recordFile, QStringLiteral("--capabilities"),
                               QStringLiteral("body,body-markup,actions")}) &&
      waitUntil([] { return busNameOwned(QStringLiteral("org.freedesktop.Notifications")); }, 10000);
  out() << (recording ? "  ok    " : "  FAIL  ") << "recording notification server started" << Qt::endl;
  // Without the recorder this is reported as failed too, so the caller has one result to test.
  const bool tray = recording && host.isValid() && busNameOwned(QStringLiteral("org.kde.StatusNotifierWatcher"));
  out() << (tray ? "  ok    " : "  FAIL  ") << "a tray host owns the watcher's name" << Qt::endl;
  return tray;
}

// Drives one session in a fixed order, each step starting from the state the last one left. The
// menu connect needs the sign-in, the markup step expects exactly one earlier notification, and
// the dunst step needs the tunnel up. Moving or adding a step can therefore break later ones. It
// refers to objects owned by main and owns only the dunst process.
class TrayWalk {
 public:
  TrayWalk(tarnek::app::ClientApp& client, QQuickWindow* window, tarnek::testing::SniHost& host, Child& recorder,
           QString recordFile, QString dir, QString work)
      : client_(client), window_(window), ui_(window), host_(host), recorderChild_(recorder),
        recordFile_(std::move(recordFile)), dir_(std::move(dir)), work_(std::move(work)) {}

  // Runs every step up to the quit; false at the first failure.
  bool run() {
    // The chain stops at the first false, so later steps never run on a broken state. Quitting
    // comes last because it ends the event loop.
    return trayShown() && signIn() && connectFromTheMenuWhileHidden() && leftClickShows() &&
           autostartEntry() && escapesMarkup() && dunstShowsTheDisconnect() && gioLaunchesTheEntry() && quit();
  }

  // After the event loop ended: the item is gone from the host.
  bool iconGone() { return check("the tray item is gone from the host", host_.waitForNoItem(3000)); }

  // Prints the step and hands the result back, so calls can be chained. Only the first failure is
  // remembered and photographed, since later ones tend to follow from it. Spaces in the step's
  // name become hyphens in the file name, as in "FAILED-signed-in.png".
  bool check(const QString& step, bool ok) {
    out() << (ok ? "  ok    " : "  FAIL  ") << step << Qt::endl;
    if (!ok && failed_.isEmpty()) {
      failed_ = step;
      screen(QStringLiteral("FAILED-") + QString(step).replace(u' ', u'-'));
    }
    return ok;
  }
  const QString& failed() const { return failed_; }

 private:
  tarnek::AppContainer& container() { return *client_.container(); }
  TunnelStatus status() { return container().connectionManager().currentState().status; }
  // Needs XDG_CONFIG_HOME to be set; with the variable missing, the path would start at the root
  // folder.
  QString autostartPath() const {
    return qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/TarnekVPN.desktop");
  }

  // The whole X screen (notification bubbles are other windows).
  void screen(const QString& name, int settleMs = 300) {
    // The pause lets pending painting and window changes reach the screen before it is grabbed.
    // Saving is not checked, so a missing picture does not fail a step.
    pause(settleMs);
    QDir().mkpath(dir_);
    QGuiApplication::primaryScreen()->grabWindow(0).save(dir_ + u'/' + name + QStringLiteral(".png"));
  }

  // The menu entry with `label` as the host reads it now.
  std::optional<tarnek::testing::HostMenuEntry> entry(const QString& label) {
    // The menu is fetched on each call because labels, ids and states change with the connection.
    // An unreadable menu and a missing label both give nullopt, which lets callers simply poll
    // again.
    const std::optional<tarnek::testing::HostMenu> menu = host_.menu();
    if (!menu) return std::nullopt;
    for (const auto& e : menu->entries) {
      if (e.label == label) return e;
    }
    return std::nullopt;
  }

  QString toolTip() {
    const auto tip = host_.toolTip();
    // An empty text matches no expected title, so a missing tool tip just keeps a poll waiting.
    return tip ? tip->title : QString();
  }

  // A click on the entry, as the host sends it when a person picks it from the panel's menu.
  bool clickEntry(const QString& label) {
    // The id comes from a menu read just now, and a missing or disabled entry fails without a
    // click being sent. True does not mean that the action has finished; callers wait for its
    // effect themselves.
    const auto e = entry(label);
    return e && e->enabled && host_.click(e->id);
  }

  bool trayShown() {
    if (!check("tray item registered with the host", host_.waitForItem(20000))) return false;
    if (!check("the client sees a tray host",
               waitUntil([&] { return client_.desktopShell() && client_.desktopShell()->tray().isAvailable(); })))
      return false;
    if (!check("item named TarnekVPN", host_.title() == QStringLiteral("TarnekVPN"))) return false;
    if (!check("an icon of several sizes", host_.iconSizes().size() > 1)) return false;
    // The first entry is a status line, so it must be disabled as well as carry the text. Menu and
    // tool tip are polled together because they may change at different moments.
    return check("tool tip and status line read \"Desconectado\"", waitUntil([&] {
      const auto menu = host_.menu();
      return menu && !menu->entries.isEmpty() && menu->entries.first().label == QStringLiteral("Desconectado") &&
             !menu->entries.first().enabled && toolTip() == QStringLiteral("TarnekVPN \u2014 Desconectado");
    }));
  }

  // Gives a null pointer when the item does not appear in time, which check reads as a failure.
  QQuickItem* wait(const QString& name, int limitMs = 15000) {
    return ui_.waitFor([&] { return ui_.byName(name); }, limitMs);
  }

  bool signIn() {
    if (!check("welcome shown", wait(QStringLiteral("welcomeScreen"), 30000))) return false;
    ui_.click(wait(QStringLiteral("welcomeLogin")));
    if (!check("sign-in page", wait(QStringLiteral("loginScreen")))) return false;
    ui_.type(wait(QStringLiteral("loginEmail")), QStringLiteral("demo@tarnek.test"));
    ui_.type(wait(QStringLiteral("loginPassword")), QStringLiteral("demo-password"));
    ui_.click(wait(QStringLiteral("loginButton")));
    // The connect button stands for a completed sign-in, so this waits longer than for a local
    // page change.
    return check("signed in", wait(QStringLiteral("connectButton"), 20000) != nullptr);
  }

  // The window is hidden first, so connecting and its notification have to work from the tray
  // alone.
  bool connectFromTheMenuWhileHidden() {
    // The close button while signed in hides the window.
    window_->close();
    if (!check("closing while signed in hides the window", waitUntil([&] { return !window_->isVisible(); }))) return false;
    // A right press asks for the menu; the host shows the exported one, the client does nothing.
    if (!check("right press answered", host_.contextMenu())) return false;
    if (!check("\"Conectar\" clicked", clickEntry(QStringLiteral("Conectar")))) return false;
    if (!check("connected from the tray", waitUntil([&] { return status() == TunnelStatus::connected; }, 40000)))
      return false;
    // The name is read from the connection itself and then used in the expected notification and
    // tool tip, so the test does not depend on which server is picked. Without a name, "VPN" is
    // expected in its place.
    const QString server = container().connectionManager().currentState().serverName.value_or(QStringLiteral("VPN"));
    const bool one = waitUntil([&] { return !readRecord(recordFile_).isEmpty(); }, 5000);
    pause(500);  // a second notification would have arrived by now
    const QList<QJsonObject> notes = readRecord(recordFile_);
    const QString expected = QStringLiteral("Conectado a ") + server + QStringLiteral(". Tu tr\u00e1fico est\u00e1 protegido.");
    out() << "        notifications: " << QJsonDocument(QJsonObject{{"n", notes.size()}}).toJson(QJsonDocument::Compact)
          << (notes.isEmpty() ? QString() : notes[0].value("body").toString()) << Qt::endl;
    // The size is tested before the first record is read, so an empty list fails the step without
    // being indexed.
    if (!check("one Notify with the Spanish text", one && notes.size() == 1 &&
                                                       notes[0].value("body").toString() == expected &&
                                                       notes[0].value("summary").toString() == QStringLiteral("TarnekVPN") &&
                                                       notes[0].value("app_name").toString() == QStringLiteral("TarnekVPN")))
      return false;
    return check("menu reads \"Desconectar\" and the tool tip the server", waitUntil([&] {
      return entry(QStringLiteral("Desconectar")).has_value() &&
             toolTip() == QStringLiteral("TarnekVPN \u2014 Conectado \u2014 ") + server;
    }));
  }

  bool leftClickShows() {
    if (!check("left press (Activate)", host_.activate())) return false;
    const bool shown = waitUntil([&] { return window_->isVisible() && window_->isActive(); }, 10000);
    // Taken before the result is checked, so there is a picture whether the step passes or not.
    screen(QStringLiteral("03-window-shown-by-left-click"), 800);
    return check("left press shows and focuses the hidden window", shown);
  }

  bool checkMarkIs(bool on) {
    return waitUntil([&] {
      const auto e = entry(QStringLiteral("Iniciar con el sistema"));
      // The state must be exactly 1 or 0; a menu may report other values for an undetermined mark,
      // and those match neither.
      return e && e->toggleType == QStringLiteral("checkmark") && e->toggleState == (on ? 1 : 0);
    });
  }

  // Clicks the entry on and off again, checking the file and the menu mark separately each time,
  // because one could change without the other. It ends as it began, with no entry.
  bool autostartEntry() {
    const QString path = autostartPath();
    if (!check("no autostart entry at first", !QFile::exists(path) && checkMarkIs(false))) return false;
    if (!check("\"Iniciar con el sistema\" clicked", clickEntry(QStringLiteral("Iniciar con el sistema")))) return false;
    if (!check("autostart entry written", waitUntil([&] { return QFile::exists(path); }))) return false;
    if (!check("check mark set", checkMarkIs(true))) return false;
    if (!check("desktop-file-validate accepts the entry", runTool(QStringLiteral("desktop-file-validate"), {path}) == 0))
      return false;
    QFile entryFile(path);
    entryFile.open(QIODevice::ReadOnly);
    out() << "        " << QString::fromUtf8(entryFile.readAll()).replace(u'\n', QStringLiteral(" | ")) << Qt::endl;
    if (!check("clicked again", clickEntry(QStringLiteral("Iniciar con el sistema")))) return false;
    if (!check("autostart entry removed", waitUntil([&] { return !QFile::exists(path); }))) return false;
    return check("check mark cleared", checkMarkIs(false));
  }

  // A server that reads bodies as markup gets service text escaped.
  bool escapesMarkup() {
    // Uses a notification service of its own, not the client's, but the same recorder, which was
    // started with body-markup among its capabilities.
    tarnek::desktop::DbusNotificationService notifications;
    notifications.setup(QStringLiteral("TarnekVPN"));
    notifications.show(QStringLiteral("markup"), QStringLiteral("TarnekVPN"), QStringLiteral("Conectado a <b>R&D</b>"));
    // The connect notification was record one and this is record two, at index 1. Any extra
    // notification in between would move the count past 2 and fail the step.
    const bool got = waitUntil([&] { return readRecord(recordFile_).size() == 2; }, 5000);
    return check("markup escaped for a server that reads it",
                 got && readRecord(recordFile_).value(1).value("body").toString() ==
                            QStringLiteral("Conectado a &lt;b&gt;R&amp;D&lt;/b&gt;"));
  }

  bool dunstShowsTheDisconnect() {
    // A bus name has one owner at a time, so the recorder must be gone before dunst can take over.
    // The wait is needed because the bus releases the name only once it sees the connection close.
    recorderChild_.stop();
    if (!check("recorder ended", waitUntil([] { return !busNameOwned(QStringLiteral("org.freedesktop.Notifications")); })))
      return false;
    const QString config = work_ + QStringLiteral("/dunstrc");
    QFile rc(config);
    rc.open(QIODevice::WriteOnly);
    // A timeout of 0 keeps the bubble up until it is dismissed, so it cannot vanish before the
    // screenshot. The doubled backslash in the format leaves a backslash and an n in the file,
    // which dunst itself turns into a line break.
    rc.write("[global]\n"
             "    font = Inter 11\n"
             "    width = 360\n"
             "    origin = top-right\n"
             "    offset = 16x16\n"
             "    frame_width = 1\n"
             "    frame_color = \"#1A73E8\"\n"
             "    padding = 12\n"
             "    horizontal_padding = 14\n"
             "    corner_radius = 8\n"
             "    format = \"<b>%s</b>\\n%b\"\n"
             "[urgency_normal]\n"
             "    background = \"#FFFFFF\"\n"
             "    foreground = \"#202124\"\n"
             "    timeout = 0\n");
    // Closing writes the buffered text out, which must happen before dunst reads the file.
    rc.close();
    if (!check("dunst started", dunst_.start(QStringLiteral("dunst"), {QStringLiteral("-config"), config}) &&
                                    waitUntil([] { return busNameOwned(QStringLiteral("org.freedesktop.Notifications")); },
                                              10000)))
      return false;
    window_->close();
    if (!check("window hidden again", waitUntil([&] { return !window_->isVisible(); }))) return false;
    // A user's disconnect passes through disconnecting, which announces nothing: the bubble
    // shown is the next connect's.
    if (!check("disconnect from the menu", clickEntry(QStringLiteral("Desconectar")))) return false;
    if (!check("disconnected", waitUntil([&] { return status() == TunnelStatus::disconnected; }, 30000))) return false;
    // clickEntry does not wait, so the entry is polled first: the label and its enabled state may
    // arrive a little after the status has changed.
    if (!check("connect again from the menu",
               waitUntil([&] { return entry(QStringLiteral("Conectar")).value_or(HostEntry{}).enabled; }) &&
                   clickEntry(QStringLiteral("Conectar"))))
      return false;
    if (!check("connected again", waitUntil([&] { return status() == TunnelStatus::connected; }, 40000))) return false;
    // The bubble's text is not read back; this picture is its record, and the longer pause gives
    // dunst time to draw it.
    screen(QStringLiteral("05-dunst-connected-notification"), 1500);
    return true;
  }

  // The entry the client writes starts exactly the named program, with no arguments, even when
  // its path holds a space and a $.
  bool gioLaunchesTheEntry() {
    const QString folder = work_ + QStringLiteral("/stand in $HOME");
    QDir().mkpath(folder);
    // The folder and file names hold text a shell would expand, $HOME and $1. If the entry's
    // quoting were wrong, the path would split at the space or change, and the program would not
    // be found.
    const QString program = folder + QStringLiteral("/run me$1");
    const QString record = work_ + QStringLiteral("/launched.txt");
    QFile script(program);
    script.open(QIODevice::WriteOnly);
    // Writes the argument count and the arguments, so a launch without any gives "0", a space and
    // a line break. Appending means a second launch would add a second line instead of hiding
    // behind the first.
    script.write(("#!/bin/sh\necho \"$# $*\" >> '" + record + "'\n").toUtf8());
    script.close();
    // Without the owner's execute permission the launch would fail whatever the entry says.
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // A separate config folder keeps this entry apart from the one the client manages.
    tarnek::desktop::XdgAutostartService entry(work_ + QStringLiteral("/gio-config"));
    entry.setup(QStringLiteral("TarnekVPN"), program, QString());
    if (!check("entry for the stand-in written", entry.enable() && entry.isEnabled())) return false;
    if (!check("desktop-file-validate accepts it", runTool(QStringLiteral("desktop-file-validate"), {entry.entryPath()}) == 0))
      return false;
    if (!check("gio launch", runTool(QStringLiteral("gio"), {QStringLiteral("launch"), entry.entryPath()}) == 0)) return false;
    // A zero exit from gio says only that the launch was made; the script runs on its own
    // afterwards, so its record has to be awaited.
    const bool ran = waitUntil([&] { return QFile::exists(record); }, 10000);
    // The shell creates the file before echo fills it, so existing is not yet enough. The pause
    // also leaves room for an unwanted second run to show.
    pause(300);
    QFile got(record);
    got.open(QIODevice::ReadOnly);
    const QString lines = QString::fromUtf8(got.readAll());
    out() << "        launched: " << QString(lines).replace(u'\n', u'|') << Qt::endl;
    return check("the stand-in ran once with no arguments", ran && lines == QStringLiteral("0 \n"));
  }

  // Only sends the click. Whether the loop really ended, and with which code, is checked in main
  // after exec returns.
  bool quit() { return check("\"Salir\" clicked", clickEntry(QStringLiteral("Salir"))); }

  tarnek::app::ClientApp& client_;
  QQuickWindow* window_;
  tarnek::walk::ScreenDriver ui_;
  tarnek::testing::SniHost& host_;
  Child& recorderChild_;
  QString recordFile_, dir_, work_;
  QString failed_;
  // Stopped when the walk is destroyed, so dunst keeps running through the final checks in main.
  Child dunst_;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Declared first, so it is in place before the application object exists and outlives everything
  // else in main.
  const tarnek::walk::PrivateHome home;
  if (!home.isValid()) return 2;

  tarnek::app::TarnekApplication app(argc, argv);
  // Created before the client, so that a watcher already owns its name when the client looks for a
  // tray.
  tarnek::testing::SniHost host(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"));
  tarnek::app::ClientApp::prepareApplication();
  QCommandLineParser args;
  args.addOption({QStringLiteral("recorder"), QStringLiteral("notification recorder"), QStringLiteral("path")});
  args.addOption({QStringLiteral("out"), QStringLiteral("screenshot folder"), QStringLiteral("dir")});
  args.process(app);
  const QString dir = args.value(QStringLiteral("out"));
  if (dir.isEmpty() || !args.isSet(QStringLiteral("recorder"))) return 2;
  // Deletes the folder with all its contents, so pictures of an earlier run cannot pass for this
  // one's. The option must therefore name a folder used for nothing else.
  QDir(dir).removeRecursively();
  QDir().mkpath(dir);
  QTemporaryDir work;
  if (!work.isValid()) return 2;

  tarnek::dev::DevService service;
  QString error;
  if (!service.start(&error)) {
    out() << "stand-in did not start: " << error << Qt::endl;
    return 2;
  }
  // No newer version on offer: the update prompt would cover the screens this test drives.
  tarnek::json::Json& manifest = service.state().account()["app_version"];
  // The minimum is set along with the latest version, so the running version is neither outdated
  // nor below the supported limit.
  manifest["latest_version"] = manifest["min_supported"] = tarnek::config::appVersion().toStdString();
  Child recorder;
  const QString recordFile = work.path() + QStringLiteral("/notify.jsonl");
  if (!startServers(recorder, args.value(QStringLiteral("recorder")), recordFile, host)) return 1;

  tarnek::app::ClientApp::Hooks hooks;
  hooks.containerOptions = [&service](tarnek::AppContainer::Options& o) { tarnek::walk::pointAtStandIn(o, service); };
  // The hook below captures these by reference, so they are declared before the client and outlive
  // it. The client pointer is filled in after construction, because the hooks are handed to the
  // constructor before the object can be named.
  std::unique_ptr<TrayWalk> walk;
  bool finished = false;
  tarnek::app::ClientApp* client = nullptr;
  hooks.windowShown = [&](QQuickWindow* window) {
    // Queued so that the walk starts from the event loop, after the hook has returned. The walk
    // blocks for a long time, and running it inside the hook would hold up the client's own start.
    QTimer::singleShot(0, &app, [&, window] {
      walk = std::make_unique<TrayWalk>(*client, window, host, recorder, recordFile, dir, work.path());
      finished = walk->run();
      // A passing walk ends with the client's own quit; a failing one ends here.
      if (!finished) QCoreApplication::exit(1);
    });
  };
  tarnek::app::ClientApp clientApp(std::move(hooks));
  client = &clientApp;
  clientApp.start();
  // The waits inside the walk process events, so this can fire in the middle of a step; the loop
  // then ends once the walk gives control back. The code 3 is seen only by the check below, and
  // the program itself returns 1.
  QTimer::singleShot(240000, &app, [] {
    out() << "tray walk timed out" << Qt::endl;
    QCoreApplication::exit(3);
  });
  const int exitCode = QGuiApplication::exec();
  // The exit code is judged only after a complete walk; otherwise the first failed step is already
  // recorded, or no walk was ever made.
  bool passed = finished && walk && walk->check("\"Salir\" ended the event loop with code 0", exitCode == 0);
  // The client object still exists here, so the item must have gone through the quit itself, not
  // through the client's destruction.
  passed = passed && walk->iconGone();
  // If the window was never shown there is no walk, and the message leaves out the failed step.
  out() << (passed ? QStringLiteral("tray walk passed")
                   : QStringLiteral("tray walk FAILED") + (walk ? QStringLiteral(" at: ") + walk->failed() : QString()))
        << Qt::endl;
  return passed ? 0 : 1;
}

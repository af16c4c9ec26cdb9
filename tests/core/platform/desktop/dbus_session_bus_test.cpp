/*
 * Decides from environment variables alone whether a D-Bus session bus can be reached, and checks
 * what the desktop services do when it cannot. The table passes a made-up environment to the
 * check, with a temporary folder as the runtime directory. The second test changes the real
 * environment of the process instead, because the tray and notification services are created
 * without being given one, and then counts threads to see that no D-Bus thread was started.
 */
#include "core/platform/desktop/dbus_session_bus.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <ostream>

#include "core/platform/desktop/notification_service.h"
#include "core/platform/desktop/tray_service.h"
#include "support/sni_harness.h"

namespace tarnek::desktop {
namespace {

struct BusCase {
  const char* name;
  // The value "@runtime" stands for the test's temporary folder, whose path is not known when the
  // table is built.
  std::vector<std::pair<const char*, const char*>> env;
  bool busSocket;  // XDG_RUNTIME_DIR (when set) holds a file named "bus"
  bool reachable;
};

void PrintTo(const BusCase& c, std::ostream* os) { *os << c.name; }

class SessionBusTable : public ::testing::TestWithParam<BusCase> {};

TEST_P(SessionBusTable, Reachable) {
  const BusCase& c = GetParam();
  QTemporaryDir runtime;
  ASSERT_TRUE(runtime.isValid());
  if (c.busSocket) {
    // An ordinary file is enough here; nothing has to listen on it.
    QFile bus(runtime.filePath(QStringLiteral("bus")));
    ASSERT_TRUE(bus.open(QIODevice::WriteOnly));
  }
  // Starts empty, so the variables of the machine running the tests do not leak into the case.
  QProcessEnvironment env;
  for (const auto& [name, value] : c.env) {
    const QString v = QString::fromLatin1(value);
    env.insert(QString::fromLatin1(name), v == QStringLiteral("@runtime") ? runtime.path() : v);
  }
  EXPECT_EQ(sessionBusReachable(env), c.reachable);
}

INSTANTIATE_TEST_SUITE_P(
    Environment, SessionBusTable,
    ::testing::Values(
        // An address given outright, or one libdbus finds or starts by itself.
        BusCase{"address", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/1000/bus"}}, false, true},
        BusCase{"starter_address", {{"DBUS_STARTER_ADDRESS", "unix:path=/tmp/b"}}, false, true},
        BusCase{"user_bus_socket", {{"XDG_RUNTIME_DIR", "@runtime"}}, true, true},
        BusCase{"x_display_autolaunch", {{"DISPLAY", ":0"}}, false, true},
        // None of them: a service, a container, a headless test run.
        BusCase{"nothing", {}, false, false},
        BusCase{"runtime_dir_without_bus", {{"XDG_RUNTIME_DIR", "@runtime"}}, false, false},
        BusCase{"empty_values", {{"DBUS_SESSION_BUS_ADDRESS", ""}, {"DISPLAY", ""}, {"XDG_RUNTIME_DIR", ""}}, true,
                false},
        BusCase{"socket_without_runtime_dir", {}, true, false}),
    [](const ::testing::TestParamInfo<BusCase>& info) { return std::string(info.param.name); });

// Clears what points libdbus at a session bus for the test's span.
class NoSessionBus {
 public:
  NoSessionBus() {
    for (const char* name : kNames) {
      saved_.emplace_back(name, qgetenv(name));
      qunsetenv(name);
    }
  }
  ~NoSessionBus() {
    // A null array means the variable was not set before, so it is removed again and not put back
    // as an empty one.
    for (const auto& [name, value] : saved_) {
      if (value.isNull()) qunsetenv(name);
      else qputenv(name, value);
    }
  }

 private:
  static constexpr const char* kNames[] = {"DBUS_SESSION_BUS_ADDRESS", "DBUS_STARTER_ADDRESS", "DISPLAY",
                                           "XDG_RUNTIME_DIR"};
  std::vector<std::pair<const char*, QByteArray>> saved_;
};

// Reads thread names from /proc, so it counts on Linux only. A thread that ends between the
// listing and the opening of its file is simply left out.
int dbusThreads() {
  int n = 0;
  for (const QString& task : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().startsWith("QDBus")) ++n;
  }
  return n;
}

// Without a bus the tray and notifications are there but do nothing, and no D-Bus thread starts
// for them.
TEST(NoSessionBus, TrayAndNotificationsStayQuiet) {
  // Declared first, so the variables are cleared before either service is made and put back after
  // both are gone.
  NoSessionBus noBus;
  // A baseline and not an assumed zero, as D-Bus threads may already be running in this process.
  const int threadsBefore = dbusThreads();
  std::unique_ptr<TrayService> tray = TrayService::forPlatform();
  std::unique_ptr<NotificationService> notifications = NotificationService::forPlatform(*tray);
  EXPECT_FALSE(tray->isAvailable());
  testing::finish(tray->setIcon(QString::fromLatin1(TrayService::kBundledIcon)));
  testing::finish(tray->setToolTip(QStringLiteral("TarnekVPN")));
  testing::finish(tray->setContextMenu({}));
  tray->popUpContextMenu();
  notifications->setup(QStringLiteral("TarnekVPN"));
  notifications->show(QStringLiteral("id"), QStringLiteral("Conectado"), QStringLiteral("Cuerpo"));
  tray->destroy();
  EXPECT_FALSE(tray->isAvailable());
  EXPECT_EQ(dbusThreads(), threadsBefore);
}

}  // namespace
}  // namespace tarnek::desktop

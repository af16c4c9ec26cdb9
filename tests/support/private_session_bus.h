#pragma once

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

namespace tarnek::testing {

// A dbus-daemon of our own with a minimal session configuration in a temporary folder, ended by
// its process id when this object goes. Nothing outside the test can reach it or is reached.
//   PrivateSessionBus bus;
//   if (!bus.isValid()) GTEST_SKIP() << bus.problem();
//   QDBusConnection::connectToBus(bus.address(), name);
class PrivateSessionBus {
 public:
  // Starts the daemon and waits (at most `limitMs`) for it to print its address.
  explicit PrivateSessionBus(int limitMs = 5000);
  ~PrivateSessionBus();
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool isValid() const { return !address_.isEmpty(); }
  // The address to connect to (DBUS_SESSION_BUS_ADDRESS for a child process).
  QString address() const { return address_; }
  // Why the bus is not valid: dbus-daemon is missing, did not start or printed no address.
  QString problem() const { return problem_; }
  qint64 pid() const;

 private:
  void stop();

  QTemporaryDir folder_;
  QProcess daemon_;
  QString address_;
  QString problem_;
};

}  // namespace tarnek::testing

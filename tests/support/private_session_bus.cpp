/*
 * Runs a dbus-daemon as a child process on a socket in a temporary folder. The constructor finds
 * the program, writes its configuration, starts it and reads the address it prints. A step that
 * fails sets `problem_` and returns with `address_` still empty, which is what isValid() tests.
 * Both the destructor and the path without an address end the daemon through stop().
 */
#include "support/private_session_bus.h"

#include <sys/prctl.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QStandardPaths>
#include <csignal>

#include "support/time_scale.h"

namespace tarnek::testing {

namespace {

// A session bus on one socket in `folder`: anyone connected may own any name and call anyone;
// no activatable services, so nothing is ever started on demand.
QByteArray configFor(const QString& folder) {
  // The socket is placed beside the configuration: a folder /tmp/x gives unix:path=/tmp/x/bus.
  return QByteArrayLiteral(
             "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
             "<busconfig>\n"
             "  <type>session</type>\n"
             "  <listen>unix:path=") +
         folder.toUtf8() +
         QByteArrayLiteral(
             "/bus</listen>\n"
             "  <auth>EXTERNAL</auth>\n"
             "  <policy context=\"default\">\n"
             "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
             "    <allow eavesdrop=\"true\"/>\n"
             "    <allow own=\"*\"/>\n"
             "  </policy>\n"
             "</busconfig>\n");
}

}  // namespace

PrivateSessionBus::PrivateSessionBus(int limitMs) {
  const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
  if (program.isEmpty()) {
    problem_ = QStringLiteral("dbus-daemon is missing (scripts/setup installs it)");
    return;
  }
  if (!folder_.isValid()) {
    problem_ = QStringLiteral("no temporary folder for the bus: ") + folder_.errorString();
    return;
  }
  const QString config = folder_.filePath(QStringLiteral("session.conf"));
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly) || file.write(configFor(folder_.path())) < 0) {
    problem_ = QStringLiteral("cannot write the bus configuration: ") + file.errorString();
    return;
  }
  // Closing flushes the buffered text, so the daemon finds the whole configuration when it starts.
  file.close();

  daemon_.setProgram(program);
  // Without a fork the daemon stays our direct child, so pid() and stop() act on it. The address
  // goes to standard output, which is read below.
  daemon_.setArguments(
      {QStringLiteral("--nofork"), QStringLiteral("--print-address"), QStringLiteral("--config-file=") + config});
  const QString log = folder_.filePath(QStringLiteral("daemon.log"));
  // Errors go to a file, which keeps them out of the address line and lets them be quoted in
  // `problem_`.
  daemon_.setStandardErrorFile(log);
  // Ends with this process even when a test crashes: nothing is left holding the test's pipes.
  daemon_.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGTERM); });
  daemon_.start();
  if (!daemon_.waitForStarted(scaledMs(limitMs))) {
    problem_ = QStringLiteral("dbus-daemon did not start: ") + daemon_.errorString();
    return;
  }
  // Starting and printing each get the full limit, so the constructor can wait about twice
  // `limitMs`.
  QDeadlineTimer deadline(scaledMs(limitMs));
  // One read may bring part of a line, so this loops until a line is complete, the daemon exits or
  // the time is up.
  while (!daemon_.canReadLine() && daemon_.state() == QProcess::Running && !deadline.hasExpired()) {
    daemon_.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
  }
  const QString address = QString::fromUtf8(daemon_.readLine()).trimmed();
  if (address.isEmpty()) {
    // The daemon is stopped first so that its last messages are in the log before it is read.
    stop();
    QFile errors(log);
    problem_ = QStringLiteral("dbus-daemon printed no address: ") +
               (errors.open(QIODevice::ReadOnly) ? QString::fromUtf8(errors.readAll()).trimmed() : QString());
    return;
  }
  address_ = address;
}

// Runs before the members are destroyed, so the daemon is ended while its folder still exists.
PrivateSessionBus::~PrivateSessionBus() { stop(); }

// QProcess gives 0 when the daemon is not running.
qint64 PrivateSessionBus::pid() const { return daemon_.processId(); }

void PrivateSessionBus::stop() {
  // Lets the destructor call this again after a failed start has already stopped the daemon.
  if (daemon_.state() == QProcess::NotRunning) return;
  // QProcess signals the daemon's own pid: SIGTERM, then SIGKILL if it lingers.
  daemon_.terminate();
  if (!daemon_.waitForFinished(scaledMs(3000))) {
    daemon_.kill();
    daemon_.waitForFinished(scaledMs(3000));
  }
}

}  // namespace tarnek::testing

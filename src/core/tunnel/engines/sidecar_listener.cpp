/*
 * Decides whether a local port is served by one particular process. A TCP connection first shows
 * that something accepts on the port, then ownership is looked up. Outside Windows that lookup
 * joins two views of /proc: socket inodes listening on the port, and the inodes behind the
 * process's open descriptors.
 */
#include "core/tunnel/engines/sidecar_listener.h"

#include "core/tunnel/engines/connectivity_probe.h"

#include <QCoro/QCoroAbstractSocket>
#include <QDir>
#include <QFile>
#include <QSet>
#include <QTcpSocket>
#include <memory>

#ifdef Q_OS_WIN
#include "core/platform/windows/tcp_listener_owner.h"
#endif

namespace tarnek {

namespace {

// Inodes of the sockets listening on `port` in one /proc/net/tcp-style table.
void listeningInodes(const QString& table, quint16 port, QSet<QByteArray>* inodes) {
  QFile f(table);
  if (!f.open(QIODevice::ReadOnly)) return;
  // The table writes ports as four upper-case hex digits, so 1080 becomes "0438".
  const QByteArray portHex = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
  const QList<QByteArray> lines = f.readAll().split('\n');
  // Starts at 1 to skip the table's heading line.
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QList<QByteArray> fields = lines[i].simplified().split(' ');
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
    if (fields.size() < 10) continue;
    const QByteArray& local = fields[1];
    const qsizetype colon = local.lastIndexOf(':');
    if (colon < 0 || local.mid(colon + 1).toUpper() != portHex) continue;
    if (fields[3] != "0A") continue;  // LISTEN
    if (fields[9] != "0") inodes->insert(fields[9]);
  }
}

}  // namespace

bool listenerOwnedBy(qint64 pid, quint16 port, const QString& procRoot) {
  if (pid <= 0) return false;
#ifdef Q_OS_WIN
  (void)procRoot;
  return windows::tcpListenerOwnedBy(static_cast<unsigned long>(pid), port);
#else
  QSet<QByteArray> inodes;
  listeningInodes(procRoot + QStringLiteral("/net/tcp"), port, &inodes);
  // Both tables add to one set, because an IPv6 socket that also accepts IPv4 is listed only in
  // tcp6.
  listeningInodes(procRoot + QStringLiteral("/net/tcp6"), port, &inodes);
  if (inodes.isEmpty()) return false;
  const QDir fds(QStringLiteral("%1/%2/fd").arg(procRoot).arg(pid));
  for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
    const QString target = QFile::symLinkTarget(fds.filePath(fd));
    // "socket:[12345]": symLinkTarget makes it absolute, so match the end.
    const qsizetype open = target.lastIndexOf(QStringLiteral("socket:["));
    if (open < 0 || !target.endsWith(u']')) continue;
    // The prefix is 8 characters and the bracket 1. For "/proc/7/fd/socket:[12345]", open is 11
    // and the size 25, so 5 characters are taken from position 19.
    const QByteArray inode = target.mid(open + 8, target.size() - open - 9).toLatin1();
    if (inodes.contains(inode)) return true;
  }
  return false;
#endif
}

QCoro::Task<bool> sidecarListens(quint16 port, qint64 pid, Millis limit) {
  const bool connected = co_await tcpConnects(QStringLiteral("127.0.0.1"), port, limit);
  // Without an accepted connection the ownership lookup is skipped.
  if (!connected) co_return false;
  co_return listenerOwnedBy(pid, port);
}

}  // namespace tarnek

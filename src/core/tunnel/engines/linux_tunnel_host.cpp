/*
 * Talks to the system for the Linux tunnel code: it compares network namespaces, keeps private
 * folders and files, prepares wg-quick text and reads interface counters. Apart from compiled
 * patterns nothing is kept between calls, and failures come back as false, -1, an empty string or
 * nullopt. The folder path runs from the namespace link through its number to a checked directory.
 * The file path runs from an exclusive create through a synced write to a rename.
 */
#include "core/tunnel/engines/linux_tunnel_host.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnek {

namespace {

QString readLink(const QString& path) {
  char buffer[256];
  // readlink adds no terminating zero, so the text's length comes from n.
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

}  // namespace

bool inInitialNetworkNamespace(const QString& selfNs, const QString& initNs, const QString& namedNamespaces) {
  const QString self = readLink(selfNs);
  // An unreadable link of our own proves nothing, so the answer falls to the cautious side: host
  // namespace.
  if (self.isEmpty()) return true;
  const QString init = readLink(initNs);
  if (!init.isEmpty()) return self == init;
  // Process 1 cannot be inspected (a sandboxed init): only a namespace made by `ip netns add`
  // counts as proven non-initial.
  struct stat own {};
  // stat follows the link to the namespace object itself, whose device and inode can be compared
  // with the named entries.
  if (::stat(QFile::encodeName(selfNs).constData(), &own) != 0) return true;
  const QDir dir(namedNamespaces);
  for (const QString& name : dir.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
    struct stat named {};
    if (::stat(QFile::encodeName(dir.filePath(name)).constData(), &named) == 0 && named.st_dev == own.st_dev &&
        named.st_ino == own.st_ino) {
      return false;
    }
  }
  return true;
}

QString networkNamespaceId(const QString& selfNs) {
  static const QRegularExpression digits(QStringLiteral("(\\d+)"));
  return digits.match(readLink(selfNs)).captured(1);
}

bool ensurePrivateFolder(const QString& path, QString* whyNot) {
  const QByteArray native = QFile::encodeName(path);
  // EEXIST is let through because the checks below decide whether an existing folder is
  // acceptable.
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    if (whyNot) *whyNot = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat st {};
  // lstat looks at the entry itself, so a symlink fails S_ISDIR even when it points to a
  // directory. This runs before chmod, which would follow the link.
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    if (whyNot) *whyNot = QStringLiteral("%1 is not a folder of ours").arg(path);
    return false;
  }
  // An existing folder may be wider than wanted: 0755 differs from 0700 and is tightened here.
  if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
    if (whyNot) *whyNot = QStringLiteral("cannot restrict %1").arg(path);
    return false;
  }
  return true;
}

QString namespaceTunnelFolder(const QString& configRoot, const QString& selfNs, QString* whyNot) {
  // The root comes first because mkdir makes one level only. With root /run/x and namespace number
  // 4026532001 the result is /run/x/ns4026532001.
  if (!ensurePrivateFolder(configRoot, whyNot)) return {};
  const QString folder = configRoot + QStringLiteral("/ns") + networkNamespaceId(selfNs);
  if (!ensurePrivateFolder(folder, whyNot)) return {};
  return folder;
}

int createOwnerOnlyFile(const QString& path) {
  // O_EXCL makes the call fail when the name is already taken, so a caller must clear leftovers
  // first.
  return ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
}

bool writeAllAndSync(int fd, const QByteArray& bytes) {
  qsizetype written = 0;
  // A write may take only part: if 60 of 100 bytes go, the next round starts at offset 60 with 40
  // left. Empty input skips the loop and is only synced.
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    written += n;
  }
  return ::fsync(fd) == 0;
}

bool writeOwnerOnlyFile(const QString& path, const QByteArray& bytes) {
  // The temporary file lies in the same folder so that rename can replace the target in one step.
  // Readers see the old content or the new, and a failure before the rename leaves the old file in
  // place.
  const QString temp = path + QStringLiteral(".tmp");
  const QByteArray tempNative = QFile::encodeName(temp);
  ::unlink(tempNative.constData());
  const int fd = createOwnerOnlyFile(temp);
  if (fd < 0) return false;
  const bool written = writeAllAndSync(fd, bytes);
  ::close(fd);
  if (!written || ::rename(tempNative.constData(), QFile::encodeName(path).constData()) != 0) {
    ::unlink(tempNative.constData());
    return false;
  }
  return true;
}

QString withoutDnsLines(const QString& wgQuickConfig) {
  // Multiline mode lets ^ match at each line start, and the dot stops at the line break, which \n?
  // then removes too.
  static const QRegularExpression dnsLine(QStringLiteral("^\\s*DNS\\s*=.*\\n?"),
                                          QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  QString text = wgQuickConfig;
  text.remove(dnsLine);
  return text;
}

bool validInterfaceName(const QString& name) {
  // The pattern has no slash, so an accepted name stays one path component. The two dot names
  // match the pattern and are therefore excluded separately.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_=+.-]{1,15}")));
  return pattern.match(name).hasMatch() && name != QLatin1String(".") && name != QLatin1String("..");
}

std::optional<QStringList> readInterfaceCounters(const QString& sysClassNet, const QString& interface) {
  const QString base = sysClassNet + u'/' + interface + QStringLiteral("/statistics/");
  QStringList readings;
  // The order is fixed, received before sent, and one unreadable counter discards both.
  for (const char* name : {"rx_bytes", "tx_bytes"}) {
    QFile file(base + QLatin1String(name));
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    readings << QString::fromLatin1(file.readAll());
  }
  return readings;
}

}  // namespace tarnek

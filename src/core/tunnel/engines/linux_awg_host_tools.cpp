/*
 * Keeps a tunnel's configuration file private and reads the state of its interface from sysfs. The
 * factory refuses unsuitable surroundings and prepares the folder before an object exists, so the
 * other methods can take both as given. The file must be created before it is checked or written,
 * since those steps open an existing file and never make one. Both judge the opened descriptor
 * rather than the path, so a name swapped in between cannot change the answer.
 */
#include "core/tunnel/engines/linux_awg_host_tools.h"

#include <QFile>

#include <fcntl.h>
#include <linux/if.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/tunnel/engines/linux_tunnel_host.h"

namespace tarnek {

namespace {

Result<void> fileError(const QString& what, const QString& path) {
  return fail(QStringLiteral("AWG_ERROR"), QStringLiteral("%1: %2").arg(what, path));
}

// A regular file of ours, 0600, with no other name: nobody else can have read or swapped it.
bool isOwnerOnlyFile(int fd) {
  struct stat st {};
  // The mask 07777 includes the setuid, setgid and sticky bits, so 0640 fails and so does 04600.
  return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 07777) == 0600 &&
         st.st_nlink == 1;
}

}  // namespace

std::shared_ptr<LinuxAwgHostTools> LinuxAwgHostTools::create(Options options, QString* whyNot) {
  if (!validInterfaceName(options.tunnelName)) {
    if (whyNot) *whyNot = QStringLiteral("invalid tunnel name");
    return nullptr;
  }
  // Refusals come before the folders are prepared, so a refused call leaves nothing on disk.
  if (inInitialNetworkNamespace(options.selfNamespace, options.initialNamespace, options.namedNamespaces)) {
    if (whyNot) *whyNot = QStringLiteral("refusing to bring up a tunnel in the host's network namespace");
    return nullptr;
  }
  if (options.requireRoot && ::geteuid() != 0) {
    if (whyNot) *whyNot = QStringLiteral("the AmneziaWG tunnel needs root");
    return nullptr;
  }
  const QString nsFolder = namespaceTunnelFolder(options.configRoot, options.selfNamespace, whyNot);
  if (nsFolder.isEmpty()) return nullptr;
  const QString folder = nsFolder + QStringLiteral("/awg");
  if (!ensurePrivateFolder(folder, whyNot)) return nullptr;
  return std::shared_ptr<LinuxAwgHostTools>(new LinuxAwgHostTools(std::move(options), folder));
}

LinuxAwgHostTools::LinuxAwgHostTools(Options options, QString folder)
    : options_(std::move(options)), file_(folder + u'/' + options_.tunnelName + QStringLiteral(".conf")) {}

Result<void> LinuxAwgHostTools::createConfigFile() {
  // A leftover (or whatever sits at the name, a link included) goes first.
  ::unlink(QFile::encodeName(file_).constData());
  const int fd = createOwnerOnlyFile(file_);
  if (fd < 0) return fileError(QStringLiteral("No se pudo crear el fichero de configuración"), file_);
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  if (!synced) return fileError(QStringLiteral("No se pudo crear el fichero de configuración"), file_);
  return Success{};
}

// Changes no permissions: it reports whether the file already meets the owner-only rule, and a
// missing file or a link gives false.
QCoro::Task<bool> LinuxAwgHostTools::restrictConfigFile() {
  const int fd = ::open(QFile::encodeName(file_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) co_return false;
  const bool restricted = isOwnerOnlyFile(fd);
  ::close(fd);
  co_return restricted;
}

Result<void> LinuxAwgHostTools::writeConfigFile(const QByteArray& text) {
  const int fd = ::open(QFile::encodeName(file_).constData(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return fileError(QStringLiteral("No se pudo escribir el fichero de configuración"), file_);
  // The order matters: the owner check ends the chain before ftruncate, so a file that fails it
  // keeps its content.
  const bool written = isOwnerOnlyFile(fd) && ::ftruncate(fd, 0) == 0 && writeAllAndSync(fd, text);
  ::close(fd);
  if (!written) return fileError(QStringLiteral("No se pudo escribir el fichero de configuración"), file_);
  return Success{};
}

void LinuxAwgHostTools::removeConfigFile() { ::unlink(QFile::encodeName(file_).constData()); }

QCoro::Task<bool> LinuxAwgHostTools::serviceRunning() {
  QFile flags(options_.sysClassNet + u'/' + options_.tunnelName + QStringLiteral("/flags"));
  if (!flags.open(QIODevice::ReadOnly)) co_return false;
  bool ok = false;
  // The flags are hexadecimal text, and base 16 accepts the "0x" prefix. 0x1003 has the IFF_UP bit
  // (0x1) set, 0x1002 does not; a missing interface or unreadable text counts as not running.
  const uint value = QString::fromLatin1(flags.readAll()).trimmed().toUInt(&ok, 16);
  co_return ok && (value & IFF_UP) != 0;
}

QCoro::Task<std::pair<std::int64_t, std::int64_t>> LinuxAwgHostTools::readAdapterBytes() {
  const auto readings = readInterfaceCounters(options_.sysClassNet, options_.tunnelName);
  // -1 for both counters marks a failed reading, which keeps it apart from an interface that has
  // moved zero bytes.
  if (!readings) co_return std::pair<std::int64_t, std::int64_t>{-1, -1};
  co_return adapterBytesFrom(*readings);
}

}  // namespace tarnek

// Test-only stand-in for the AmneziaWG program, never shipped. It accepts the program's two
// command lines, checks the file and the nine obfuscation values, then raises plain WireGuard
// through wg-quick and wireguard-go: junk packets and magic headers never reach the wire.
//
//   amneziawg /installtunnelservice <absolute path>/NAME.conf
//   amneziawg /uninstalltunnelservice NAME
//
// State (the copies handed to wg-quick) lies in $TARNEK_AWG_STANDIN_STATE, else in
// /run/tarnekvpn-awg-standin, one 0700 folder per network namespace.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "core/tunnel/engines/linux_tunnel_host.h"

namespace {

using tarnek::ensurePrivateFolder;

void say(FILE* to, const QString& line) {
  std::fputs((line + u'\n').toLocal8Bit().constData(), to);
  // Flushed at once so that the line keeps its place before the output of wg-quick, which writes
  // to the same streams.
  std::fflush(to);
}

// Exit code 2 marks a wrong command line; failures of the work itself found here give 1.
int usage() {
  say(stderr, QStringLiteral("usage: amneziawg /installtunnelservice <absolute path>/NAME.conf\n"
                             "       amneziawg /uninstalltunnelservice NAME"));
  return 2;
}

// An empty result means failure, with the reason in `whyNot`. A variable that is set but empty
// also falls back to the default root. The folder depends on the caller's network namespace, so a
// tunnel must be uninstalled from the namespace it was installed in.
QString stateFolder(QString* whyNot) {
  const QString root = qEnvironmentVariableIsEmpty("TARNEK_AWG_STANDIN_STATE")
                           ? QStringLiteral("/run/tarnekvpn-awg-standin")
                           : qEnvironmentVariable("TARNEK_AWG_STANDIN_STATE");
  return tarnek::namespaceTunnelFolder(root, QStringLiteral("/proc/self/ns/net"), whyNot);
}

// Runs wg-quick on the file and waits for it, with its output going straight to this program's
// streams. Its exit code is passed on; a failed start or a crash becomes 1.
int wgQuick(const QString& verb, const QString& file) {
  QProcess p;
  auto environment = QProcessEnvironment::systemEnvironment();
  // wg-quick starts the program named here when the kernel cannot create a WireGuard interface.
  environment.insert(QStringLiteral("WG_QUICK_USERSPACE_IMPLEMENTATION"), QStringLiteral("wireguard-go"));
  environment.insert(QStringLiteral("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD"), QStringLiteral("1"));
  p.setProcessEnvironment(environment);
  p.setProcessChannelMode(QProcess::ForwardedChannels);
  p.start(QStringLiteral("wg-quick"), {verb, file});
  if (!p.waitForStarted(5000)) {
    say(stderr, QStringLiteral("amneziawg: wg-quick cannot be started"));
    return 1;
  }
  p.waitForFinished(60000);
  return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : 1;
}

// The highest value allowed for one key; the lowest is 0 for all. The type is 64-bit because
// 4294967295 does not fit a signed 32-bit integer.
struct Limit {
  const char* key;
  qint64 max;
};
// The order matters: checkAndStrip stores values under the same index and compares entries 1 and 2
// as Jmin and Jmax. Its array and loop also use the fixed size 9.
const Limit kLimits[] = {{"Jc", 65535},         {"Jmin", 65535},       {"Jmax", 65535},
                         {"S1", 65535},         {"S2", 65535},         {"H1", 4294967295LL},
                         {"H2", 4294967295LL},  {"H3", 4294967295LL},  {"H4", 4294967295LL}};

// Checks the nine values and gives the text without them and without DNS lines; on a bad
// value, the one line to print (it names the key, never any key material).
std::optional<QString> checkAndStrip(const QString& text, QString* problem) {
  // The value is everything after the equals sign, trimmed. A trailing remark is part of it, so
  // "Jc = 4 # few" is refused as a number.
  static const QRegularExpression keyLine(QStringLiteral("^\\s*([A-Za-z0-9]+)\\s*=\\s*(.*?)\\s*$"));
  static const QRegularExpression section(QStringLiteral("^\\s*\\[([^\\]]*)\\]\\s*$"));
  // Ten digits are enough for 4294967295 and far from overflowing 64 bits; signs, hex and empty
  // values do not match.
  static const QRegularExpression decimal(QStringLiteral("^[0-9]{1,10}$"));
  QString section_;
  QStringList kept;
  // Optional keeps a key that is absent, which is accepted, apart from one given as 0.
  std::optional<qint64> values[9];
  for (const QString& line : text.split(u'\n')) {
    // A section holds until the next header. Before the first header it is empty, so one of the
    // nine keys found there is refused.
    if (const auto s = section.match(line); s.hasMatch()) section_ = s.captured(1).trimmed().toLower();
    const auto m = keyLine.match(line);
    int index = -1;
    if (m.hasMatch()) {
      for (int i = 0; i < 9; ++i) {
        // Case is ignored, so "jc" and "JC" are the same key and count as a duplicate.
        if (m.captured(1).compare(QLatin1String(kLimits[i].key), Qt::CaseInsensitive) == 0) index = i;
      }
    }
    if (index < 0) {
      // Headers, remarks, blank lines and all other keys pass through unchanged for wg-quick to
      // judge.
      kept << line;
      continue;
    }
    const QString key = QLatin1String(kLimits[index].key);
    if (section_ != QLatin1String("interface")) {
      *problem = QStringLiteral("amneziawg: %1 is allowed only in [Interface]").arg(key);
      return std::nullopt;
    }
    if (values[index]) {
      *problem = QStringLiteral("amneziawg: %1 is given more than once").arg(key);
      return std::nullopt;
    }
    const QString raw = m.captured(2);
    bool ok = decimal.match(raw).hasMatch();
    const qint64 v = ok ? raw.toLongLong(&ok) : -1;
    if (!ok || v < 0 || v > kLimits[index].max) {
      *problem = QStringLiteral("amneziawg: invalid value for %1").arg(key);
      return std::nullopt;
    }
    values[index] = v;
  }
  // Checked after the loop because the two keys may come in either order. Equal values pass; 50
  // with 40 is refused. If one is absent there is nothing to compare.
  if (values[1] && values[2] && *values[1] > *values[2]) {
    *problem = QStringLiteral("amneziawg: Jmin must not be greater than Jmax");
    return std::nullopt;
  }
  return tarnek::withoutDnsLines(kept.join(u'\n'));
}

// Checks the path, then the file, then its text, and writes nothing until all three pass. The
// stripped copy in the state folder then serves as wg-quick's input and as the mark that the
// tunnel is installed.
int install(const QString& path) {
  static const QRegularExpression confPath(QStringLiteral("^/(.*/)?([^/]+)\\.conf$"));
  const auto m = confPath.match(path);
  // wg-quick names the interface after the file, so the file's base name must be a valid interface
  // name.
  if (!m.hasMatch() || !tarnek::validInterfaceName(m.captured(2))) return usage();
  const QString name = m.captured(2);

  struct stat st {};
  const QByteArray native = QFile::encodeName(path);
  // lstat looks at the path itself, so a symbolic link is refused even if it points to a regular
  // file.
  if (::lstat(native.constData(), &st) != 0) {
    say(stderr, QStringLiteral("amneziawg: cannot read %1").arg(path));
    return 1;
  }
  if (S_ISLNK(st.st_mode) || !S_ISREG(st.st_mode)) {
    say(stderr, QStringLiteral("amneziawg: %1 is not a regular file").arg(path));
    return 1;
  }
  // The path may change after lstat, so links are refused again here and fstat describes the file
  // that was really opened. O_CLOEXEC keeps the descriptor out of the wg-quick process.
  const int fd = ::open(native.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0 || ::fstat(fd, &st) != 0) {
    say(stderr, QStringLiteral("amneziawg: cannot read %1").arg(path));
    return 1;
  }
  // The mask 077 covers all group and other bits: 0600 passes, while 0640 leaves 040 and is
  // refused.
  if (st.st_uid != ::geteuid() || (st.st_mode & 077) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    say(stderr, QStringLiteral("amneziawg: %1 must be owned by the caller and readable by no one else").arg(path));
    return 1;
  }
  QFile file;
  // AutoCloseHandle gives the descriptor to QFile, so close() below also closes it.
  file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
  const QString text = QString::fromUtf8(file.readAll());
  file.close();

  QString problem;
  const auto stripped = checkAndStrip(text, &problem);
  if (!stripped) {
    say(stderr, problem);
    return 1;
  }
  QString why;
  const QString state = stateFolder(&why);
  if (state.isEmpty()) {
    say(stderr, QStringLiteral("amneziawg: %1").arg(why));
    return 1;
  }
  const QString copy = state + u'/' + name + QStringLiteral(".conf");
  // The copy must not be overwritten while its tunnel is up, because taking the tunnel down reads
  // it again.
  if (QFile::exists(copy)) {
    say(stderr, QStringLiteral("amneziawg: tunnel %1 is already installed").arg(name));
    return 1;
  }
  if (!tarnek::writeOwnerOnlyFile(copy, stripped->toUtf8())) {
    say(stderr, QStringLiteral("amneziawg: cannot write the tunnel's state"));
    return 1;
  }
  const int up = wgQuick(QStringLiteral("up"), copy);
  // Without this, a failed start would leave the mark behind and the next install would be refused
  // as already installed.
  if (up != 0) QFile::remove(copy);
  return up;
}

int uninstall(const QString& name) {
  if (!tarnek::validInterfaceName(name)) return usage();
  QString why;
  const QString state = stateFolder(&why);
  const QString copy = state + u'/' + name + QStringLiteral(".conf");
  // The empty state is tested first, because `copy` would then point into the root folder.
  if (state.isEmpty() || !QFile::exists(copy)) {
    say(stderr, QStringLiteral("amneziawg: tunnel %1 is not installed").arg(name));
    return 1;
  }
  const int down = wgQuick(QStringLiteral("down"), copy);
  // Removed only after wg-quick has read it, and even when "down" fails, so the name can be
  // installed again.
  QFile::remove(copy);
  return down;
}

}  // namespace

int main(int argc, char** argv) {
  QStringList args;
  for (int i = 1; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
  // Both commands take exactly one operand, so any other count ends in the usage text.
  if (args.size() != 2) return usage();
  if (args[0] == QLatin1String("/installtunnelservice")) return install(args[1]);
  if (args[0] == QLatin1String("/uninstalltunnelservice")) return uninstall(args[1]);
  return usage();
}

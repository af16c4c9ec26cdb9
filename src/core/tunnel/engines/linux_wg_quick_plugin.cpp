#include "core/tunnel/engines/linux_wg_quick_plugin.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/async/tasks.h"

namespace tarnek {

namespace {

QString readLink(const QString& path) {
  char buffer[256];
  const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buffer, sizeof(buffer) - 1);
  if (n <= 0) return {};
  return QString::fromLocal8Bit(buffer, static_cast<qsizetype>(n));
}

// A folder of ours: created 0700, a real directory (not a symlink), owned by us.
bool ensurePrivateFolder(const QString& path, QString* whyNot) {
  const QByteArray native = QFile::encodeName(path);
  if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST) {
    if (whyNot) *whyNot = QStringLiteral("cannot create %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    return false;
  }
  struct stat st {};
  if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid()) {
    if (whyNot) *whyNot = QStringLiteral("%1 is not a folder of ours").arg(path);
    return false;
  }
  if ((st.st_mode & 0777) != 0700 && ::chmod(native.constData(), 0700) != 0) {
    if (whyNot) *whyNot = QStringLiteral("cannot restrict %1").arg(path);
    return false;
  }
  return true;
}

QString upFailureDetail(const ProcessResult& up) {
  if (!up.started) return QStringLiteral("wg-quick no se pudo iniciar");
  if (up.timedOut) return QStringLiteral("wg-quick no terminó a tiempo");
  return QString::fromLocal8Bit(up.standardError).trimmed().split(u'\n').last();
}

Result<void> pluginError(const QString& message) { return fail(QStringLiteral("TUNNEL_CONNECT_FAILED"), message); }

}  // namespace

bool inInitialNetworkNamespace(const QString& selfNs, const QString& initNs, const QString& namedNamespaces) {
  const QString self = readLink(selfNs);
  if (self.isEmpty()) return true;
  const QString init = readLink(initNs);
  if (!init.isEmpty()) return self == init;
  // Process 1 cannot be inspected (a sandboxed init): only a namespace made by `ip netns add`
  // counts as proven non-initial.
  struct stat own {};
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

std::shared_ptr<LinuxWgQuickPlugin> LinuxWgQuickPlugin::create(Options options, QString* whyNot) {
  if (inInitialNetworkNamespace(options.selfNamespace, options.initialNamespace, options.namedNamespaces)) {
    if (whyNot) *whyNot = QStringLiteral("refusing to bring up a tunnel in the host's network namespace");
    return nullptr;
  }
  if (::geteuid() != 0) {
    if (whyNot) *whyNot = QStringLiteral("wg-quick needs root");
    return nullptr;
  }
  if (!options.runner) options.runner = std::make_shared<QtProcessRunner>(*options.scheduler);
  // One folder per network namespace, so tunnels of different namespaces never share a file.
  static const QRegularExpression digits(QStringLiteral("(\\d+)"));
  const QString nsId = digits.match(readLink(options.selfNamespace)).captured(1);
  if (!ensurePrivateFolder(options.configRoot, whyNot)) return nullptr;
  const QString folder = options.configRoot + QStringLiteral("/ns") + nsId;
  if (!ensurePrivateFolder(folder, whyNot)) return nullptr;
  return std::shared_ptr<LinuxWgQuickPlugin>(new LinuxWgQuickPlugin(std::move(options), folder));
}

LinuxWgQuickPlugin::LinuxWgQuickPlugin(Options options, QString folder)
    : options_(std::move(options)), folder_(std::move(folder)) {}

LinuxWgQuickPlugin::~LinuxWgQuickPlugin() { *alive_ = false; }

QString LinuxWgQuickPlugin::configPath() const { return folder_ + u'/' + interface_ + QStringLiteral(".conf"); }

bool LinuxWgQuickPlugin::interfaceExists() const {
  return QFileInfo::exists(QStringLiteral("/sys/class/net/") + interface_);
}

QString LinuxWgQuickPlugin::withoutDnsLines(const QString& wgQuickConfig) {
  static const QRegularExpression dnsLine(QStringLiteral("^\\s*DNS\\s*=.*\\n?"),
                                          QRegularExpression::MultilineOption | QRegularExpression::CaseInsensitiveOption);
  QString text = wgQuickConfig;
  text.remove(dnsLine);
  return text;
}

void LinuxWgQuickPlugin::report(const QString& stage) { stageReports_.publish(stage); }

QCoro::Task<ProcessResult> LinuxWgQuickPlugin::runTool(QString program, QStringList arguments) {
  ProcessRequest request;
  request.program = std::move(program);
  request.arguments = std::move(arguments);
  request.timeLimit = options_.toolTimeLimit;
  request.environment.insert(QStringLiteral("WG_QUICK_USERSPACE_IMPLEMENTATION"), QStringLiteral("wireguard-go"));
  request.environment.insert(QStringLiteral("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD"), QStringLiteral("1"));
  co_return co_await options_.runner->run(std::move(request));
}

Result<void> LinuxWgQuickPlugin::writeConfig(const QString& text) {
  // Written owner-only from the start, then renamed over the old file.
  const QString temp = configPath() + QStringLiteral(".tmp");
  const QByteArray tempNative = QFile::encodeName(temp);
  ::unlink(tempNative.constData());
  const int fd = ::open(tempNative.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) return pluginError(QStringLiteral("No se pudo escribir la configuración del túnel"));
  const QByteArray bytes = text.toUtf8();
  qsizetype written = 0;
  while (written < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
    if (n <= 0) {
      ::close(fd);
      ::unlink(tempNative.constData());
      return pluginError(QStringLiteral("No se pudo escribir la configuración del túnel"));
    }
    written += n;
  }
  ::fsync(fd);
  ::close(fd);
  if (::rename(tempNative.constData(), QFile::encodeName(configPath()).constData()) != 0) {
    ::unlink(tempNative.constData());
    return pluginError(QStringLiteral("No se pudo escribir la configuración del túnel"));
  }
  return Success{};
}

QCoro::Task<Result<void>> LinuxWgQuickPlugin::initialize(QString, QString win32ServiceName) {
  static const QRegularExpression ifname(QStringLiteral("^[A-Za-z0-9_=+.-]{1,15}$"));
  if (!ifname.match(win32ServiceName).hasMatch()) co_return pluginError(QStringLiteral("Nombre de interfaz no válido"));
  interface_ = win32ServiceName;
  co_return Success{};
}

QCoro::Task<Result<void>> LinuxWgQuickPlugin::start(StartRequest request) {
  const auto alive = alive_;
  handshakeWatch_.cancel();
  if (interfaceExists()) {
    const QStringList arguments{QString::fromLatin1("down"), interface_};
    co_await runTool(options_.wgQuick, arguments);
    if (!*alive) co_return pluginError(QStringLiteral("Complemento cerrado"));
  }
  if (auto written = writeConfig(withoutDnsLines(request.wgQuickConfig)); written.isFailure()) co_return written;
  report(QStringLiteral("connecting"));
  const QStringList arguments{QString::fromLatin1("up"), configPath()};
  const ProcessResult up = co_await runTool(options_.wgQuick, arguments);
  if (!*alive) co_return pluginError(QStringLiteral("Complemento cerrado"));
  if (!up.succeeded()) {
    QFile::remove(configPath());
    report(QStringLiteral("disconnected"));
    co_return pluginError(QStringLiteral("No se pudo levantar el túnel: ") + upFailureDetail(up));
  }
  startHandshakeWatch();
  co_return Success{};
}

void LinuxWgQuickPlugin::startHandshakeWatch() {
  watchBusy_ = false;
  handshakeWatch_ = options_.scheduler->periodic(options_.handshakePoll, [this] {
    if (watchBusy_) return;
    watchBusy_ = true;
    fireAndForget([](LinuxWgQuickPlugin* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
      const auto handshake = co_await self->latestHandshake();
      if (!*alive) co_return;
      self->watchBusy_ = false;
      if (handshake && *handshake > 0 && self->handshakeWatch_.active()) {
        self->handshakeWatch_.cancel();
        self->report(QStringLiteral("connected"));
      }
    }(this, alive_));
  });
}

QCoro::Task<std::optional<qint64>> LinuxWgQuickPlugin::latestHandshake() {
  const QStringList arguments{QString::fromLatin1("show"), interface_, QString::fromLatin1("latest-handshakes")};
  const ProcessResult r = co_await runTool(options_.wg, arguments);
  if (!r.succeeded()) co_return std::nullopt;
  qint64 latest = 0;
  for (const QString& line : QString::fromLocal8Bit(r.standardOutput).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(u'\t');
    if (parts.size() >= 2) latest = std::max(latest, parts.at(1).trimmed().toLongLong());
  }
  co_return latest;
}

QCoro::Task<Result<void>> LinuxWgQuickPlugin::stop() {
  const auto alive = alive_;
  handshakeWatch_.cancel();
  if (interfaceExists() || QFileInfo::exists(configPath())) {
    const QString target = QFileInfo::exists(configPath()) ? configPath() : interface_;
    const QStringList arguments{QString::fromLatin1("down"), target};
    co_await runTool(options_.wgQuick, arguments);
    if (!*alive) co_return Success{};
  }
  QFile::remove(configPath());
  report(QStringLiteral("disconnected"));
  co_return Success{};
}

QCoro::Task<Result<QString>> LinuxWgQuickPlugin::stage() {
  if (!interfaceExists()) co_return Success{QStringLiteral("disconnected")};
  const auto alive = alive_;
  const auto handshake = co_await latestHandshake();
  if (!*alive) co_return Success{QStringLiteral("disconnected")};
  if (!handshake) co_return Success{QStringLiteral("noConnection")};
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  if (*handshake > 0 && now - *handshake <= options_.handshakeFreshness.count()) {
    co_return Success{QStringLiteral("connected")};
  }
  co_return Success{QStringLiteral("connecting")};
}

QCoro::Task<Result<bool>> LinuxWgQuickPlugin::requestPermission() { co_return Success{::geteuid() == 0}; }

QCoro::Task<std::optional<QString>> LinuxWireGuardHostTools::activeConfigPath() {
  if (!plugin_ || !QFileInfo::exists(plugin_->configPath())) co_return std::nullopt;
  co_return plugin_->configPath();
}

QCoro::Task<void> LinuxWireGuardHostTools::hardenConfig(QString path) {
  ::chmod(QFile::encodeName(path).constData(), 0600);
  co_return;
}

QCoro::Task<std::optional<QStringList>> LinuxWireGuardHostTools::readAdapterCounters() {
  if (!plugin_) co_return std::nullopt;
  const QString base = sysClassNet_ + u'/' + plugin_->interfaceName() + QStringLiteral("/statistics/");
  QStringList readings;
  const QStringList names{QStringLiteral("rx_bytes"), QStringLiteral("tx_bytes")};
  for (const QString& name : names) {
    QFile file(base + name);
    if (!file.open(QIODevice::ReadOnly)) co_return std::nullopt;
    readings << QString::fromLatin1(file.readAll());
  }
  co_return readings;
}

}  // namespace tarnek

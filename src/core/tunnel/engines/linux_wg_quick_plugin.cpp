/*
 * Drives a WireGuard interface by running wg-quick and wg as child processes and publishing stage
 * texts. create checks the surroundings, initialize fixes the interface name, and start writes the
 * configuration, brings the interface up and begins polling for a handshake. A successful start
 * means only that the interface is up; "connected" is published later, by the poll that first sees
 * a handshake. Coroutines share a flag with the destructor and read it after a wait before
 * touching members again.
 */
#include "core/tunnel/engines/linux_wg_quick_plugin.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sys/stat.h>
#include <unistd.h>

#include "core/async/tasks.h"

namespace tarnek {

namespace {

// wg-quick echoes its commands on the error stream as well, so only the last line is kept as the
// reason. Empty output still splits into one empty piece, which keeps last() valid.
QString upFailureDetail(const ProcessResult& up) {
  if (!up.started) return QStringLiteral("wg-quick no se pudo iniciar");
  if (up.timedOut) return QStringLiteral("wg-quick no terminó a tiempo");
  return QString::fromLocal8Bit(up.standardError).trimmed().split(u'\n').last();
}

Result<void> pluginError(const QString& message) { return fail(QStringLiteral("TUNNEL_CONNECT_FAILED"), message); }

}  // namespace

qint64 latestHandshakeIn(const QByteArray& wgShowOutput) {
  qint64 latest = 0;
  for (const QString& line : QString::fromLocal8Bit(wgShowOutput).split(u'\n', Qt::SkipEmptyParts)) {
    const QStringList parts = line.split(u'\t');
    // Peers with 0 and 1700000000 give 1700000000. Text that is not a number converts to 0 and so
    // cannot raise the maximum.
    if (parts.size() >= 2) latest = std::max(latest, parts.at(1).trimmed().toLongLong());
  }
  return latest;
}

std::shared_ptr<LinuxWgQuickPlugin> LinuxWgQuickPlugin::create(Options options, QString* whyNot) {
  // The namespace and root checks come before the folders are made, so a refusal by either leaves
  // nothing on disk.
  if (inInitialNetworkNamespace(options.selfNamespace, options.initialNamespace, options.namedNamespaces)) {
    if (whyNot) *whyNot = QStringLiteral("refusing to bring up a tunnel in the host's network namespace");
    return nullptr;
  }
  if (::geteuid() != 0) {
    if (whyNot) *whyNot = QStringLiteral("wg-quick needs root");
    return nullptr;
  }
  // A caller's own runner is kept; the default one is bound to the same scheduler as the handshake
  // timer.
  if (!options.runner) options.runner = std::make_shared<QtProcessRunner>(*options.scheduler);
  const QString folder = namespaceTunnelFolder(options.configRoot, options.selfNamespace, whyNot);
  if (folder.isEmpty()) return nullptr;
  return std::shared_ptr<LinuxWgQuickPlugin>(new LinuxWgQuickPlugin(std::move(options), folder));
}

LinuxWgQuickPlugin::LinuxWgQuickPlugin(Options options, QString folder)
    : options_(std::move(options)), folder_(std::move(folder)) {}

// Suspended coroutines hold their own reference to this flag, so they can still read it once the
// object is gone.
LinuxWgQuickPlugin::~LinuxWgQuickPlugin() { *alive_ = false; }

// wg-quick takes the interface name from the file's base name, so the two must stay equal.
QString LinuxWgQuickPlugin::configPath() const { return folder_ + u'/' + interface_ + QStringLiteral(".conf"); }

bool LinuxWgQuickPlugin::interfaceExists() const {
  return QFileInfo::exists(QStringLiteral("/sys/class/net/") + interface_);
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
  if (!writeOwnerOnlyFile(configPath(), text.toUtf8())) {
    return pluginError(QStringLiteral("No se pudo escribir la configuración del túnel"));
  }
  return Success{};
}

QCoro::Task<Result<void>> LinuxWgQuickPlugin::initialize(QString, QString win32ServiceName) {
  // The configured name wins over the argument. It is checked before it is stored, so a rejected
  // name leaves interface_ as it was.
  const QString name = options_.interfaceName.isEmpty() ? win32ServiceName : options_.interfaceName;
  if (!validInterfaceName(name)) co_return pluginError(QStringLiteral("Nombre de interfaz no válido"));
  interface_ = name;
  co_return Success{};
}

QCoro::Task<Result<void>> LinuxWgQuickPlugin::start(StartRequest request) {
  // Copied into the coroutine frame because alive_ itself cannot be read after the object is
  // destroyed during a wait.
  const auto alive = alive_;
  handshakeWatch_.cancel();
  // wg-quick up refuses an interface that already exists, so an earlier one is taken down first.
  // The outcome of that command is not examined; a leftover interface shows up as a failure of the
  // later up.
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
  // On failure the configuration is removed before "disconnected" is published, so listeners hear
  // it after the file has been dealt with.
  if (!up.succeeded()) {
    QFile::remove(configPath());
    report(QStringLiteral("disconnected"));
    co_return pluginError(QStringLiteral("No se pudo levantar el túnel: ") + upFailureDetail(up));
  }
  startHandshakeWatch();
  co_return Success{};
}

void LinuxWgQuickPlugin::startHandshakeWatch() {
  // A poll from an earlier watch may still hold the flag; clearing it lets the first look below go
  // ahead.
  watchBusy_ = false;
  handshakeWatch_ = options_.scheduler->periodic(options_.handshakePoll, [this] { pollHandshake(); });
  // The peer often answers while `wg-quick up` still sets up routes: look once at once.
  pollHandshake();
}

void LinuxWgQuickPlugin::pollHandshake() {
  // Ticks that arrive while wg is still running are dropped. With a 100 ms period and a 20 s tool
  // limit, one slow command could otherwise pile up about 200 processes.
  if (watchBusy_) return;
  watchBusy_ = true;
  // The object and the flag are passed as parameters, which live in the coroutine frame. Captures
  // would live in the temporary lambda, which is gone once the first wait returns control.
  fireAndForget([](LinuxWgQuickPlugin* self, std::shared_ptr<bool> alive) -> QCoro::Task<void> {
    const auto handshake = co_await self->latestHandshake();
    if (!*alive) co_return;
    self->watchBusy_ = false;
    // stop or a new start may have cancelled the watch while wg ran, and an inactive watch must
    // not report. A failed command or a time of 0 leaves the timer running for the next tick.
    if (handshake && *handshake > 0 && self->handshakeWatch_.active()) {
      self->handshakeWatch_.cancel();
      self->report(QStringLiteral("connected"));
    }
  }(this, alive_));
}

QCoro::Task<std::optional<qint64>> LinuxWgQuickPlugin::latestHandshake() {
  const QStringList arguments{QString::fromLatin1("show"), interface_, QString::fromLatin1("latest-handshakes")};
  const ProcessResult r = co_await runTool(options_.wg, arguments);
  // nullopt means wg could not answer, while 0 means it answered without any handshake; stage
  // tells the two apart.
  if (!r.succeeded()) co_return std::nullopt;
  co_return latestHandshakeIn(r.standardOutput);
}

QCoro::Task<Result<void>> LinuxWgQuickPlugin::stop() {
  const auto alive = alive_;
  handshakeWatch_.cancel();
  // A configuration file alone is reason enough to run down, even when the interface is already
  // gone.
  if (interfaceExists() || QFileInfo::exists(configPath())) {
    // The file's full path is preferred because the configuration lives in our own folder; the
    // bare name serves when the file is missing.
    const QString target = QFileInfo::exists(configPath()) ? configPath() : interface_;
    const QStringList arguments{QString::fromLatin1("down"), target};
    co_await runTool(options_.wgQuick, arguments);
    if (!*alive) co_return Success{};
  }
  // Removed only after the command has ended, since wg-quick reads the file while taking the
  // tunnel down.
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
  // With the default limit of 180 s, a handshake 120 s old gives "connected" and one 200 s old
  // gives "connecting". The age test needs the > 0 guard's meaning too: 0 stands for no handshake.
  if (*handshake > 0 && now - *handshake <= options_.handshakeFreshness.count()) {
    co_return Success{QStringLiteral("connected")};
  }
  co_return Success{QStringLiteral("connecting")};
}

QCoro::Task<Result<bool>> LinuxWgQuickPlugin::requestPermission() { co_return Success{::geteuid() == 0}; }

QCoro::Task<std::optional<QString>> LinuxWireGuardHostTools::activeConfigPath() {
  // The path is reported only while the file exists, so after a completed removal the answer is
  // nullopt.
  if (!plugin_ || !QFileInfo::exists(plugin_->configPath())) co_return std::nullopt;
  co_return plugin_->configPath();
}

QCoro::Task<void> LinuxWireGuardHostTools::hardenConfig(QString path) {
  ::chmod(QFile::encodeName(path).constData(), 0600);
  co_return;
}

QCoro::Task<std::optional<QStringList>> LinuxWireGuardHostTools::readAdapterCounters() {
  if (!plugin_) co_return std::nullopt;
  // The name is asked for on each reading because initialize can change it.
  co_return readInterfaceCounters(sysClassNet_, plugin_->interfaceName());
}

}  // namespace tarnek

/*
 * Brings a tunnel up through an external program and tears it down again, keeping one status and
 * one pair of byte counters. A connect validates the profile, finds the program, removes an
 * earlier service, writes the file, installs, then waits for the service and for return traffic
 * before the statistics ticker starts. Each wait is a co_await during which a newer attempt, a
 * disconnect or destruction may happen, so resumed code rechecks the lifetime token, and in
 * connect the attempt number, before touching members.
 */
#include "core/tunnel/engines/amneziawg_engine.h"

#include <exception>

#include "core/async/tasks.h"
#include "core/tunnel/amneziawg_config.h"
#include "core/tunnel/desktop/binary_resolvers.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/wireguard_config.h"

namespace tarnek {

namespace {

constexpr qsizetype kShownProgramText = 2000;

const QString kConfigMissing = QStringLiteral("AWG_CONFIG_MISSING");
const QString kBinaryMissing = QStringLiteral("AWG_BINARY_MISSING");
const QString kPermsFailed = QStringLiteral("CONF_PERMS_FAILED");
const QString kInstallFailed = QStringLiteral("AWG_INSTALL_FAILED");
const QString kServiceNotRunning = QStringLiteral("AWG_SERVICE_NOT_RUNNING");
const QString kHandshakeTimeout = QStringLiteral("AWG_HANDSHAKE_TIMEOUT");
const QString kAwgError = QStringLiteral("AWG_ERROR");

}  // namespace

QString AmneziaWgEngine::serviceName() { return QStringLiteral("AmneziaWGTunnel$") + kAmneziaWgTunnelName; }

QString AmneziaWgEngine::failureMessage(const QString& code) {
  if (code == kConfigMissing) {
    return QStringLiteral("El perfil no trae parámetros de ofuscación AmneziaWG (Jc/S1/H1…).");
  }
  if (code == kBinaryMissing) {
    return QStringLiteral("No se encontró amneziawg.exe. Reinstala TarnekVPN o define TARNEK_AWG_BIN.");
  }
  if (code == kPermsFailed) {
    return QStringLiteral(
        "No se pudieron restringir los permisos del fichero de configuración; se cancela para no dejar la clave "
        "privada legible.");
  }
  if (code == kInstallFailed) return QStringLiteral("amneziawg.exe no pudo instalar el servicio del túnel.");
  if (code == kServiceNotRunning) return QStringLiteral("El servicio del túnel AmneziaWG se instaló pero no arrancó.");
  if (code == kHandshakeTimeout) {
    return QStringLiteral("AmneziaWG no recibió respuesta del servidor (sesión caduca o bloqueo de red).");
  }
  // AWG_ERROR and unknown codes have no fixed text, so callers using AWG_ERROR pass their own
  // message.
  return {};
}

QString AmneziaWgEngine::installFailureText(const ProcessResult& run, const QString& privateKey) {
  QString text = (QString::fromLocal8Bit(run.standardError) + u'\n' + QString::fromLocal8Bit(run.standardOutput)).trimmed();
  // The key is replaced before the cut; cutting first could leave part of a key at the edge that
  // no longer matches.
  if (!privateKey.isEmpty()) text.replace(privateKey, QStringLiteral("<clave privada>"));
  // Error output comes first, so long standard output pushes it out: 500 characters of errors, a
  // newline and 1,990 of output keep only the last 9 error characters.
  if (text.size() > kShownProgramText) text = text.right(kShownProgramText);
  return text;
}

AmneziaWgEngine::AmneziaWgEngine(std::shared_ptr<AwgHostTools> host, Options options)
    : host_(std::move(host)), options_(std::move(options)) {
  // The scheduler is a plain pointer that the engine does not own; it must be non-null and outlive
  // the engine.
  if (!options_.runner) options_.runner = std::make_shared<QtProcessRunner>(*options_.scheduler);
  if (!options_.probe) options_.probe = [] { return probeConnectivity(ConnectivityProbeTarget{}); };
  // The resolver is kept, not made inside a co_await: g++ 12 may destroy such a temporary twice.
  if (!options_.resolveBinary) {
    options_.resolveBinary = [resolver = AmneziaWgBinaryResolver::make()] { return resolver.resolve(); };
  }
}

// The timer callback holds a bare `this`, so it must be stopped before the members go.
AmneziaWgEngine::~AmneziaWgEngine() { tickTimer_.cancel(); }

void AmneziaWgEngine::setStatus(TunnelStatus status) {
  // Stored before publishing, so a listener that asks currentStatus() sees the new value.
  status_ = status;
  statusStream_.publish(status);
}

Result<void> AmneziaWgEngine::failWith(const QString& code, const QString& message) {
  setStatus(TunnelStatus::failed);
  // An install failure without any program output therefore still shows the general sentence for
  // its code.
  return fail(code, message.isEmpty() ? failureMessage(code) : message);
}

QCoro::Task<ProcessResult> AmneziaWgEngine::runProgram(QStringList arguments) {
  ProcessRequest request;
  // Requires binary_ to be set: connect stores it before installing, and uninstallService tests it
  // first.
  request.program = *binary_;
  request.arguments = std::move(arguments);
  request.timeLimit = options_.programTimeLimit;
  co_return co_await options_.runner->run(std::move(request));
}

QCoro::Task<Result<void>> AmneziaWgEngine::connect(TunnelConfig config) {
  // This local copy stays readable after the engine is gone, while life_ is a member; that is why
  // superseded tests *alive before asking life_.
  const auto alive = life_.token();
  const std::uint64_t attempt = life_.beginAttempt();
  lastAttemptIsDisconnect_ = false;
  // A connect given up by its caller answers without touching a newer attempt's service or file.
  const auto superseded = [&] { return !*alive || !life_.isCurrent(attempt); };
  const auto quietFailure = [] {
    return Result<void>(fail(kAwgError, QStringLiteral("El intento de conexión fue reemplazado por otro.")));
  };
  bool installStarted = false;
  // Superseded by a disconnect after this attempt started the install: what the install left
  // (it may have finished after the disconnect's clean-up) goes too, without a status.
  const auto abandon = [&]() -> QCoro::Task<Result<void>> {
    // Only a disconnect calls for this removal. After a newer connect, the service and file may
    // already be that attempt's, which is also why the flag is tested again once the uninstall has
    // been awaited.
    if (*alive && installStarted && lastAttemptIsDisconnect_) {
      try {
        co_await uninstallService();
      } catch (...) {
      }
      if (*alive && lastAttemptIsDisconnect_) host_->removeConfigFile();
    }
    co_return quietFailure();
  };

  setStatus(TunnelStatus::connecting);
  // Both profile checks run before anything on the machine is touched, so their failures need no
  // cleanup.
  if (auto valid = validateWireGuardFields(config); valid.isFailure()) {
    co_return failWith(kAwgError, valid.error().message());
  }
  if (!hasAmneziaWgParams(config)) co_return failWith(kConfigMissing);

  std::optional<QString> binary;
  try {
    if (options_.resolveBinary) binary = co_await options_.resolveBinary();
  } catch (...) {
    binary.reset();
  }
  if (superseded()) co_return quietFailure();
  if (!binary || binary->isEmpty()) co_return failWith(kBinaryMissing);
  // Kept after this attempt ends, so that a later disconnect can run the program's uninstall
  // command.
  binary_ = binary;

  // C++ forbids co_await inside a catch handler, so the handlers only store the text and the
  // cleanup follows the try block.
  std::optional<QString> errorText;
  try {
    // The tunnel name is fixed, so an earlier service would carry the same name as the one about
    // to be installed.
    co_await uninstallService();
    if (superseded()) co_return quietFailure();

    const Result<void> written = co_await writeConfig(config);
    if (superseded()) co_return co_await abandon();
    if (written.isFailure()) {
      // After a permissions failure writeConfig has already removed the file, and the old service
      // was uninstalled above, so nothing is left to clean.
      if (written.error().code() != kPermsFailed) co_await cleanup();
      if (superseded()) co_return quietFailure();
      setStatus(TunnelStatus::failed);
      co_return written;
    }

    // Set before the program starts, because a run that is superseded midway may still have
    // installed the service.
    installStarted = true;
    const QStringList install{QStringLiteral("/installtunnelservice"), host_->configPath()};
    const ProcessResult installed = co_await runProgram(install);
    if (superseded()) co_return co_await abandon();
    if (!installed.succeeded()) {
      const QString text = installFailureText(installed, config.privateKey);
      co_await cleanup();
      if (superseded()) co_return quietFailure();
      co_return failWith(kInstallFailed, text);
    }

    // Exit code 0 ends the install step only; whether the service runs, and then whether the
    // server answers, are polled separately.
    const bool running = co_await awaitServiceRunning(attempt);
    if (superseded()) co_return co_await abandon();
    if (!running) {
      co_await cleanup();
      if (superseded()) co_return quietFailure();
      co_return failWith(kServiceNotRunning);
    }

    const bool traffic = co_await awaitReturnTraffic(attempt);
    if (superseded()) co_return co_await abandon();
    if (!traffic) {
      co_await cleanup();
      if (superseded()) co_return quietFailure();
      co_return failWith(kHandshakeTimeout);
    }

    setStatus(TunnelStatus::connected);
    startStatsTicker();
    co_return Success{};
  } catch (const AppError& e) {
    errorText = e.message();
  } catch (const std::exception& e) {
    errorText = QString::fromUtf8(e.what());
  } catch (...) {
    errorText = QStringLiteral("Error desconocido del túnel AmneziaWG");
  }
  if (superseded()) co_return co_await abandon();
  co_await cleanup();
  if (superseded()) co_return quietFailure();
  co_return failWith(kAwgError, *errorText);
}

// The reference stays valid across the waits because connect holds its own copy of the config
// while awaiting this call.
QCoro::Task<Result<void>> AmneziaWgEngine::writeConfig(const TunnelConfig& config) {
  const auto alive = life_.token();
  if (auto created = host_->createConfigFile(); created.isFailure()) {
    co_return fail(kAwgError, created.error().message());
  }
  // Set as soon as the empty file exists, so cleanup also removes it when a later step fails.
  configWritten_ = true;
  bool restricted = false;
  try {
    restricted = co_await host_->restrictConfigFile();
  } catch (...) {
    restricted = false;
  }
  if (!*alive) co_return fail(kAwgError, QString());
  if (!restricted) {
    // The private key never goes into a file whose permissions were not restricted.
    host_->removeConfigFile();
    configWritten_ = false;
    co_return fail(kPermsFailed, failureMessage(kPermsFailed));
  }
  if (auto text = host_->writeConfigFile(buildAmneziaWgQuickConfig(config).toUtf8()); text.isFailure()) {
    co_return fail(kAwgError, text.error().message());
  }
  co_return Success{};
}

QCoro::Task<void> AmneziaWgEngine::uninstallService() {
  const auto alive = life_.token();
  // Best effort: the exit code is ignored and exceptions are swallowed, so the purge below runs
  // even when the program could not uninstall anything.
  if (binary_) {
    try {
      const QStringList uninstall{QStringLiteral("/uninstalltunnelservice"), host_->tunnelName()};
      const ProcessResult removed = co_await runProgram(uninstall);
      (void)removed;
    } catch (...) {
    }
    if (!*alive) co_return;
  }
  try {
    co_await host_->purgeStaleService(options_.runner);
  } catch (...) {
  }
}

QCoro::Task<void> AmneziaWgEngine::cleanup() {
  const auto alive = life_.token();
  // The ticker stops first, so that a tick does not take the deliberate removal for a lost
  // service. The file goes last, after the service that was installed from it.
  stopStatsTicker();
  co_await uninstallService();
  if (!*alive) co_return;
  if (configWritten_) {
    host_->removeConfigFile();
    configWritten_ = false;
  }
}

QCoro::Task<bool> AmneziaWgEngine::awaitServiceRunning(std::uint64_t attempt) {
  const auto alive = life_.token();
  const Millis start = options_.scheduler->monotonic();
  for (;;) {
    bool running = false;
    try {
      running = co_await host_->serviceRunning();
    } catch (...) {
      running = false;
    }
    if (!*alive || !life_.isCurrent(attempt)) co_return false;
    if (running) co_return true;
    // Tested after the query, so the service is asked at least once even with a zero wait. With
    // 5,000 ms and a 500 ms gap, instant queries run at 0, 500 and so on to 5,000: eleven in all.
    if (options_.scheduler->monotonic() - start >= options_.serviceWait) co_return false;
    co_await options_.scheduler->sleep(options_.pollGap);
    if (!*alive || !life_.isCurrent(attempt)) co_return false;
  }
}

QCoro::Task<std::int64_t> AmneziaWgEngine::readRx() {
  try {
    const auto bytes = co_await host_->readAdapterBytes();
    co_return bytes.first;
  } catch (...) {
    co_return -1;
  }
}

QCoro::Task<bool> AmneziaWgEngine::runProbe() {
  try {
    co_return co_await options_.probe();
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> AmneziaWgEngine::awaitReturnTraffic(std::uint64_t attempt) {
  const auto alive = life_.token();
  const auto current = [&] { return *alive && life_.isCurrent(attempt); };
  const std::int64_t baseline = co_await readRx();
  if (!current()) co_return false;
  const Millis deadline = options_.scheduler->monotonic() + options_.returnTrafficWait;
  // The deadline is checked only between rounds; one begun at 7,900 of 8,000 ms still completes
  // its sleep, reading and probe.
  while (options_.scheduler->monotonic() < deadline) {
    co_await options_.scheduler->sleep(options_.pollGap);
    if (!current()) co_return false;
    const std::int64_t rx = co_await readRx();
    if (!current()) co_return false;
    // Growth over the baseline is needed, so bytes counted earlier prove nothing: 900 then 900
    // fails, 900 then 992 passes. With an unreadable baseline of -1, a reading of 0 is rejected by
    // the last test.
    if (rx != -1 && rx > baseline && rx > 0) co_return true;
    // Tried only when the counter has not grown; either sign is enough.
    const bool reached = co_await runProbe();
    if (!current()) co_return false;
    if (reached) co_return true;
  }
  co_return false;
}

void AmneziaWgEngine::startStatsTicker() {
  if (!connectedAt_) connectedAt_ = options_.scheduler->monotonic();
  // The disposed_ test keeps a connect that finishes after dispose() from starting a new timer.
  if (!tickTimer_.active() && !disposed_) {
    tickTimer_ = options_.scheduler->periodic(options_.tickInterval, [this] { fireAndForget(tick()); });
  }
}

void AmneziaWgEngine::stopStatsTicker() {
  tickTimer_.cancel();
  connectedAt_.reset();
  receivedBytes_ = 0;
  sentBytes_ = 0;
  tickCount_ = 0;
  tickBusy_ = false;
  // Makes a tick still waiting on its tools stale: one that began under generation 4 sees 5 and
  // returns without clearing the tickBusy_ that a newer tick may have set.
  ++tickerGeneration_;
  downDetector_.reset();
}

QCoro::Task<void> AmneziaWgEngine::tick() {
  const auto alive = life_.token();
  if (status_ != TunnelStatus::connected || !connectedAt_) co_return;
  // A tick that finds the previous one still waiting on its tools does nothing.
  if (tickBusy_) co_return;
  tickBusy_ = true;
  const std::uint64_t generation = tickerGeneration_;
  const auto same = [&] { return *alive && generation == tickerGeneration_; };
  const int count = ++tickCount_;

  std::pair<std::int64_t, std::int64_t> bytes{-1, -1};
  try {
    bytes = co_await host_->readAdapterBytes();
  } catch (...) {
  }
  if (!same()) co_return;
  // Counters never go down: -1 and lower readings are ignored.
  if (bytes.first > receivedBytes_) receivedBytes_ = bytes.first;
  if (bytes.second > sentBytes_) sentBytes_ = bytes.second;

  // The service is queried on ticks 3, 6, 9 and so on, about every 6 s at the default interval; a
  // query that throws counts as down.
  if (count % 3 == 0) {
    bool running = false;
    try {
      running = co_await host_->serviceRunning();
    } catch (...) {
      running = false;
    }
    if (!same()) co_return;
    if (downDetector_.registerReading(!running) && status_ == TunnelStatus::connected) {
      setStatus(TunnelStatus::disconnected);
      // Also resets tickBusy_, so this early return does not block the ticks of a later
      // connection.
      stopStatsTicker();
      co_return;
    }
  }
  tickBusy_ = false;
  if (status_ == TunnelStatus::connected && connectedAt_ && !statsStream_.isClosed()) {
    statsStream_.publish(ByteStats{receivedBytes_, sentBytes_, options_.scheduler->monotonic() - *connectedAt_});
  }
}

QCoro::Task<void> AmneziaWgEngine::disconnect() {
  const auto alive = life_.token();
  const std::uint64_t attempt = life_.beginAttempt();
  // Tells a connect interrupted by this call to remove what its install may leave behind after the
  // cleanup here has finished.
  lastAttemptIsDisconnect_ = true;
  setStatus(TunnelStatus::disconnecting);
  try {
    co_await cleanup();
  } catch (...) {
  }
  // A connect begun meanwhile owns the status from now on.
  if (!*alive || !life_.isCurrent(attempt)) co_return;
  setStatus(TunnelStatus::disconnected);
}

void AmneziaWgEngine::dispose() {
  disposed_ = true;
  // Stopped before the streams close, so a waiting tick turns stale and does not publish. No
  // uninstall happens here; that is disconnect's work.
  stopStatsTicker();
  statusStream_.close();
  statsStream_.close();
}

}  // namespace tarnek

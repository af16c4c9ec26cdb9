/*
 * Runs an xray sidecar process as the desktop tunnel engine. A connect writes a private
 * configuration file, has the program test it, starts the sidecar, waits for its SOCKS port, then
 * sends traffic through the TUN router or, failing that, the system HTTP proxy; a timer afterwards
 * publishes byte totals. Connects, disconnects and clean-ups can overlap at their waits, so an
 * attempt id tells a connect whether it still owns the engine, and a life token tells a resumed
 * coroutine whether the engine still exists. Resources sit in the local Attempt until handed to
 * the fields: undo releases the first kind, cleanup the second.
 */
#include "core/tunnel/engines/xray_desktop_engine.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <exception>
#include <limits>
#include <stdexcept>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#else
#include <QTemporaryDir>
#endif

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/connection_texts.h"
#include "core/platform/platform_paths.h"
#include "core/tunnel/desktop/binary_resolvers.h"
#include "core/tunnel/desktop/process_reaper.h"
#include "core/tunnel/desktop/system_proxy.h"
#include "core/tunnel/engines/desktop_tun_router.h"
#include "core/tunnel/engines/sidecar_listener.h"
#include "core/tunnel/wireguard_config.h"
#include "core/tunnel/xray_config.h"

namespace tarnek {

namespace {

// Codes carried by the failures connect answers. kStartFailed covers a replaced attempt, a sidecar
// that never listened and the lack of both routes; kError covers whatever was thrown on the way, a
// failed configuration write included.
const QString kConfigMissing = QStringLiteral("XRAY_CONFIG_MISSING");
const QString kBinaryMissing = QStringLiteral("XRAY_BINARY_MISSING");
const QString kConfigInvalid = QStringLiteral("XRAY_CONFIG_INVALID");
const QString kStartFailed = QStringLiteral("XRAY_START_FAILED");
const QString kError = QStringLiteral("XRAY_ERROR");

constexpr TextPair kNoRoute{
    "No route for traffic: neither the full tunnel nor the system proxy could be turned on.",
    "No hay ruta para el tráfico: no se pudo activar ni el túnel completo ni el proxy del sistema."};

// Answer of a connect that was replaced while it waited. It goes back without failWith, because
// publishing a failed status here would overwrite the status of whoever replaced it.
Result<void> quietFailure() {
  return fail(kStartFailed, QStringLiteral("El intento de conexión fue reemplazado por otro."));
}

// Every outside text that reaches the file: no control characters, a real host, a real port.
Result<void> validateXrayFields(const TunnelConfig& config) {
  // Wraps the reason in the shared message and code. The checks below read config.xray without
  // testing it, so connect must have ruled out a missing one first.
  const auto invalid = [](const char* what) {
    return Result<void>(fail(kConfigInvalid, QStringLiteral("Config Xray inválido: %1.").arg(QString::fromUtf8(what))));
  };
  // Control characters are looked for in the raw text and the host form in the trimmed one: blanks
  // around a name are tolerated, a trailing newline is not. writeTempConfig trims again, so the
  // name checked is the name written.
  if (hasControlCharacters(config.serverAddress) || !isIpLiteralOrDnsName(config.serverAddress.trimmed())) {
    return invalid("dirección del servidor no válida");
  }
  if (config.serverPort < 1 || config.serverPort > 65535) return invalid("puerto del servidor fuera de rango");
  if (hasControlCharacters(config.xray->uuid)) return invalid("id de usuario con caracteres de control");
  if (hasControlCharacters(config.xray->path)) return invalid("ruta WebSocket con caracteres de control");
  if (hasControlCharacters(config.xray->sni)) return invalid("nombre de servidor TLS con caracteres de control");
  return Success{};
}

std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  // Compares before adding, since signed overflow is undefined behaviour. With a = max - 5 and b =
  // 10, a is greater than max - 10 and the result is max. A zero or negative b skips the test.
  if (b > 0 && a > std::numeric_limits<std::int64_t>::max() - b) return std::numeric_limits<std::int64_t>::max();
  return a + b;
}

std::int64_t counterValue(const json::Json* value) {
  // Accepts a counter written as a JSON string or as a bare number: "1500" and 1500 both give
  // 1500. A missing, negative, fractional or too large value gives 0, so the totals never go down
  // because of one entry.
  if (!value) return 0;
  QString text;
  if (value->is_string()) {
    text = json::toQString(value->get<std::string>());
  } else {
    text = json::toQString(json::dump(*value));
  }
  bool ok = false;
  const qlonglong v = text.trimmed().toLongLong(&ok);
  return ok && v > 0 ? v : 0;
}

#ifdef Q_OS_UNIX
bool writeAll(int fd, const QByteArray& bytes) {
  qsizetype done = 0;
  while (done < bytes.size()) {
    // A write may take only part of the bytes: if 4 of 10 are accepted, the next round offers the
    // remaining 6 from offset 4. An interrupted call is repeated; another error, or no progress at
    // all, ends the loop with false.
    const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += n;
  }
  return true;
}
#endif

}  // namespace

std::optional<QString> readConfigTest(const ProcessResult& run) {
  // A program that cannot run the test, or takes too long at it, does not block the connect.
  if (!run.started || run.timedOut || run.exitCode == 0) return std::nullopt;
  // Both streams are joined because the reason may be printed on either one. With both empty only
  // the newline is left, which trimming removes, and the generic message below is used.
  const QString text =
      (QString::fromUtf8(run.standardOutput) + u'\n' + QString::fromUtf8(run.standardError)).trimmed();
  // These texts say that the program does not know the test option, which is no verdict on the
  // configuration. The connect goes on and the real start decides.
  if (text.contains(QLatin1String("flag provided but not defined")) || text.contains(QLatin1String("unknown command"))) {
    return std::nullopt;
  }
  if (text.isEmpty()) return XrayDesktopEngine::invalidConfigMessage();
  return text;
}

std::pair<std::int64_t, std::int64_t> readStatsQuery(const ProcessResult& run) {
  // A failed run, unreadable JSON or a missing list all give {0, 0}, which a caller cannot tell
  // from a tunnel that has carried nothing.
  if (!run.succeeded()) return {0, 0};
  const auto parsed = json::parse(run.standardOutput);
  if (!parsed || !parsed->is_object()) return {0, 0};
  std::int64_t down = 0;
  std::int64_t up = 0;
  const json::Json* stats = json::array(*parsed, "stat");
  if (!stats) return {0, 0};
  for (const json::Json& entry : *stats) {
    const QString name = json::text(entry, "name").value_or(QString());
    // The API inbound counts the statistics queries themselves.
    if (name.startsWith(QLatin1String("inbound>>>api-in>>>"))) continue;
    const std::int64_t value = counterValue(json::member(entry, "value"));
    // The direction is the end of the counter's name, and matching counters are summed. A downlink
    // of "700" and an uplink of "300" give {700, 300}; names with another ending are ignored.
    if (name.endsWith(QLatin1String("downlink"))) {
      down = saturatingAdd(down, value);
    } else if (name.endsWith(QLatin1String("uplink"))) {
      up = saturatingAdd(up, value);
    }
  }
  return {down, up};
}

QString XrayDesktopEngine::configMissingMessage() {
  return QStringLiteral("Este transporte requiere configuración Xray (VLESS).");
}
QString XrayDesktopEngine::binaryMissingMessage() {
  return QStringLiteral(
      "No se encontró el binario xray-core. Instálalo en ~/.config/tarnekvpn/bin o define TARNEK_XRAY_BIN (ver "
      "docs/OBFUSCATION_STATUS.md).");
}
QString XrayDesktopEngine::invalidConfigMessage() { return QStringLiteral("Config Xray inválido."); }
QString XrayDesktopEngine::startFailedMessage() {
  return QStringLiteral("El proxy Xray no llegó a escuchar (revisa el servidor/SNI).");
}

// What one connect started and has not yet handed to the engine's fields.
struct XrayDesktopEngine::Attempt {
  // The id decides whether this attempt is still the current one. The other fields are set only
  // between a step's answer and its handover to the engine, so a resource has one owner at a time.
  std::uint64_t id = 0;
  std::shared_ptr<RunningProcess> process;
  bool tunUp = false;
  bool proxyOn = false;
};

XrayDesktopEngineDeps XrayDesktopEngine::systemDeps(std::shared_ptr<SystemProxy> proxy,
                                                    std::shared_ptr<ProcessReaper> reaper) {
  // The lambdas below hold the proxy and the reaper by shared pointer, which keeps both alive as
  // long as the returned deps. The reaper also goes to the TUN router, so the two work with the
  // same one.
  if (!proxy) proxy = std::make_shared<SystemProxy>();
  if (!reaper) reaper = std::make_shared<ProcessReaper>();
  XrayDesktopEngineDeps deps;
  // One resolver held by the engine: the lookup never awaits a temporary.
  auto resolver = std::make_shared<BinaryResolver>(XrayBinaryResolver::make());
  deps.resolveProgram = [resolver] { return resolver->resolve(); };
  deps.proxyOn = [proxy](QString host, int port) { return proxy->enable(std::move(host), port); };
  deps.proxyOff = [proxy] { return proxy->disable(); };
  deps.bindToAppLife = [reaper](qint64 pid) { return reaper->atarAlaVidaDeLaApp(pid); };
  deps.recordSidecar = [reaper](qint64 pid, QString program) { return reaper->anotarSidecar(pid, std::move(program)); };
  deps.forgetSidecar = [reaper] { return reaper->olvidarSidecar(); };
  deps.logFolder = [paths = PlatformPaths::system()] { return paths.runtime ? paths.runtime() : QString(); };
  deps.tunRouter = std::make_shared<DesktopTunRouter>(DesktopTunRouter::systemDeps(reaper));
  return deps;
}

XrayDesktopEngine::XrayDesktopEngine(XrayDesktopEngineDeps deps) : XrayDesktopEngine(std::move(deps), Options{}) {}

XrayDesktopEngine::XrayDesktopEngine(XrayDesktopEngineDeps deps, Options options)
    : deps_(std::move(deps)), options_(options) {
  // The scheduler is filled in first because the default starter and runner are built on it. The
  // remaining empty functions stay empty and are tested where they are called.
  if (!deps_.scheduler) deps_.scheduler = &Scheduler::system();
  if (!deps_.starter) deps_.starter = std::make_shared<QtProcessStarter>(*deps_.scheduler);
  if (!deps_.runner) deps_.runner = std::make_shared<QtProcessRunner>(*deps_.scheduler);
  if (!deps_.portCheck) deps_.portCheck = sidecarListens;
  if (!deps_.tunRouter) deps_.tunRouter = std::make_shared<MissingTunRouter>();
}

XrayDesktopEngine::~XrayDesktopEngine() {
  // Ends only what could call back into the engine. Stopping the sidecar and giving back routes,
  // proxy and file is the work of disconnect or dispose, which have to come before destruction.
  pollTimer_.cancel();
  // Nothing outlives the engine: a query in flight is killed and its coroutine completes now.
  endStatsQueries();
  // The subscription's callback appends to outputLines_, which is declared later and therefore
  // destroyed earlier. Without this reset a line arriving in between would reach a dead list.
  outputSubscription_.reset();
}

void XrayDesktopEngine::endStatsQueries() {
  // The fresh token is in place before the old one is cancelled, so code resumed by the cancel,
  // and later queries, do not pick up a token that is already spent.
  std::exchange(statsQueries_, std::make_shared<RunCancel>())->cancel();
}

TunnelCoverage XrayDesktopEngine::coverageOf(const TunnelEngine& engine) {
  if (const auto* xray = dynamic_cast<const XrayDesktopEngine*>(&engine)) return xray->coverage();
  return TunnelCoverage::full;
}

void XrayDesktopEngine::setStatus(TunnelStatus status) {
  // Stored before it is published, so a subscriber that asks currentStatus from its callback sees
  // the new value.
  status_ = status;
  statusStream_.publish(status);
}

bool XrayDesktopEngine::holdsAnything() const {
  // Tells connect and undo whether a clean-up is due. recorded_ counts by itself because cleanup
  // empties sidecar_ before it forgets the record.
  return sidecar_ || recorded_ || !configFile_.isEmpty() || tunActive_ || proxySet_;
}

Result<void> XrayDesktopEngine::failWith(Result<void> failure) {
  // Only marks the status and passes the failure through. It releases nothing, so callers that
  // hold resources clean up before they call it.
  setStatus(TunnelStatus::failed);
  return failure;
}

QCoro::Task<Result<void>> XrayDesktopEngine::connect(TunnelConfig config) {
  // The token lives in the coroutine's frame and can be read after the engine is gone. That is why
  // superseded tests it before it touches life_, and why the test is repeated after waits.
  const auto alive = life_.token();
  Attempt attempt{life_.beginAttempt()};
  // A connect given up by its caller undoes what it started and answers without touching the
  // status: a newer connect or a disconnect owns the engine now.
  const auto superseded = [&] { return !*alive || !life_.isCurrent(attempt.id); };
  // C++ does not allow co_await inside a catch handler. The handlers only store the text, and the
  // waiting clean-up runs after the try block.
  std::optional<QString> errorText;
  try {
    setStatus(TunnelStatus::connecting);
    if (!config.xray) co_return failWith(fail(kConfigMissing, configMissingMessage()));

    std::optional<QString> program;
    if (deps_.resolveProgram) {
      std::optional<QString> found = co_await deps_.resolveProgram();
      program = std::move(found);
    }
    // Nothing has been started yet, so there is nothing to undo. The check comes before program_
    // is written because a newer connect may already have set it.
    if (superseded()) co_return quietFailure();
    if (!program || program->isEmpty()) co_return failWith(fail(kBinaryMissing, binaryMissingMessage()));
    program_ = *program;

    // What an earlier connect left must go first: the local ports are fixed, so an old sidecar
    // would keep the new one from listening, and the path of the old file would be overwritten and
    // lost.
    if (holdsAnything()) {
      co_await cleanup();
      if (superseded()) co_return quietFailure();
    }
    if (auto valid = validateXrayFields(config); valid.isFailure()) co_return failWith(valid);

    auto file = writeTempConfig(config);
    // Thrown rather than returned, so that it takes the shared way out at the end: clean up, then
    // answer kError with this text.
    if (file.isFailure()) throw file.error();
    configFile_ = file.value();
    // Set together with the file, the first thing the engine holds for this attempt. undo compares
    // it with its own id to see whether the fields are still this attempt's to clean.
    heldBy_ = attempt.id;

    const std::optional<QString> rejection = co_await testConfig(program_, configFile_);
    if (superseded()) {
      co_await undo(attempt);
      co_return quietFailure();
    }
    if (rejection) co_return failWith(fail(kConfigInvalid, *rejection));

    ProcessRequest run;
    run.program = program_;
    run.arguments = {QStringLiteral("run"), QStringLiteral("-config"), configFile_};
    // Kept in the attempt and not in sidecar_, since a newer connect may own that field by the
    // time the start answers. undo then stops this process without touching the other.
    attempt.process = co_await deps_.starter->start(std::move(run));
    if (superseded()) {
      co_await undo(attempt);
      co_return quietFailure();
    }
    if (!attempt.process) throw std::runtime_error("No se pudo iniciar el proxy Xray.");
    sidecar_ = std::move(attempt.process);
    // A clean-up running during the waits below empties sidecar_. This copy keeps the process
    // valid for the pid and exit checks.
    const std::shared_ptr<RunningProcess> sidecar = sidecar_;
    // Collected from the first line on: the sidecar may print and die before it is recorded.
    captureProcessOutput(sidecar);
    if (deps_.bindToAppLife) (void)deps_.bindToAppLife(sidecar->pid());
    // Raised before the wait, so a clean-up that runs while the record is being written still asks
    // for it to be forgotten.
    recorded_ = true;
    if (deps_.recordSidecar) co_await deps_.recordSidecar(sidecar->pid(), program_);
    if (superseded()) {
      co_await undo(attempt);
      co_return quietFailure();
    }

    bool listening = co_await waitForPort(sidecar);
    if (superseded()) {
      co_await undo(attempt);
      co_return quietFailure();
    }
    if (listening) {
      // An exit reported right after the port opened means the listener was not its own.
      co_await deps_.scheduler->sleep(Millis(1));
      if (superseded()) {
        co_await undo(attempt);
        co_return quietFailure();
      }
      // waitForPort answers true without a last look at the process, so the exit is tested here,
      // after the short sleep has let a pending exit report arrive.
      listening = sidecar->isRunning() && !sidecar->exitCode();
    }

    if (listening) {
      tunActive_ = false;
      // A count and not a flag, because a replaced connect can still be in its bring-up when the
      // next one begins: two running make 2, and the first to return leaves 1. While it is above
      // zero, cleanup and dispose call tearDown even with tunActive_ false.
      ++tunBringUps_;
      const TunBringUpResult routed = co_await deps_.tunRouter->bringUp(config.serverAddress);
      if (*alive) --tunBringUps_;
      attempt.tunUp = routed == TunBringUpResult::up;
      if (superseded()) {
        co_await undo(attempt);
        co_return quietFailure();
      }
      if (attempt.tunUp) {
        // The route passes from the attempt to the engine with no wait in between, so undo and
        // cleanup never both count it as theirs.
        attempt.tunUp = false;
        tunActive_ = true;
        coverage_ = TunnelCoverage::full;
      } else {
        // Fallback when the router did not bring the tunnel up. Only programs that follow the
        // system proxy are covered then, hence the lower coverage. Without a proxyOn function the
        // flag stays false and the connect ends with kNoRoute.
        if (deps_.proxyOn) attempt.proxyOn = co_await deps_.proxyOn(QStringLiteral("127.0.0.1"), kHttpPort);
        if (superseded()) {
          co_await undo(attempt);
          co_return quietFailure();
        }
        proxySet_ = std::exchange(attempt.proxyOn, false);
        coverage_ = TunnelCoverage::systemProxyOnly;
        if (!proxySet_) {
          // Neither the tunnel nor the proxy carries the user's traffic: no connection.
          co_await cleanup();
          if (superseded()) co_return quietFailure();
          co_return failWith(fail(kStartFailed, kNoRoute.in(ActiveLocale::instance().localizations())));
        }
      }
      // The status must be connected before the timer starts, because pollOnce returns at once in
      // any other one. The start time is monotonic, so setting the system clock does not change
      // the reported duration.
      setStatus(TunnelStatus::connected);
      connectedAt_ = deps_.scheduler->monotonic();
      startPoll();
      co_return Success{};
    }

    // Read before the clean-up waits: a newer connect may start its own sidecar meanwhile, and
    // captureProcessOutput then clears these lines.
    const QString lastLines = flushDiagLog();
    co_await cleanup();
    if (superseded()) co_return quietFailure();
    QString message = startFailedMessage();
    if (!lastLines.isEmpty()) message += QStringLiteral("\n--- xray ---\n") + lastLines;
    co_return failWith(fail(kStartFailed, message));
  } catch (const AppError& e) {
    errorText = e.message();
  } catch (const std::exception& e) {
    errorText = QString::fromUtf8(e.what());
  } catch (...) {
    errorText = QStringLiteral("Error desconocido del proxy Xray.");
  }
  // Tested apart from the attempt id because undo works on the engine: with the engine gone there
  // is only the answer to give, while a replaced attempt on a living engine still has to release
  // its parts.
  if (!*alive) co_return quietFailure();
  if (!life_.isCurrent(attempt.id)) {
    co_await undo(attempt);
    co_return quietFailure();
  }
  co_await cleanup();
  if (superseded()) co_return quietFailure();
  co_return failWith(fail(kError, *errorText));
}

Result<QString> XrayDesktopEngine::writeTempConfig(const TunnelConfig& config) {
  // kSocksPort is not among the arguments, yet waitForPort probes it. The built configuration has
  // to listen on that port, or the connect times out.
  const json::Json built = XrayConfigBuilder::buildClientConfig(
      config.serverAddress.trimmed(), config.serverPort, config.xray->sni, config.xray->uuid, config.xray->path,
      XrayLocalPorts{kHttpPort, kApiPort});
  const QByteArray text = QByteArray::fromStdString(XrayConfigBuilder::fileText(built));
  const QString parent = deps_.temporaryFolder ? deps_.temporaryFolder() : QDir::tempPath();
  const auto failure = [](const QString& why) {
    return Result<QString>(fail(kError, QStringLiteral("No se pudo escribir la configuración Xray: %1").arg(why)));
  };
#ifdef Q_OS_UNIX
  // A fresh 0700 folder of ours, and the file (it holds the VLESS id) created 0600 inside it.
  QByteArray folderTemplate = QFile::encodeName(parent + QStringLiteral("/tarnek_xray_XXXXXX"));
  // mkdtemp replaces the X characters inside this buffer, so it must be writable, and afterwards
  // it holds the real folder name.
  if (!::mkdtemp(folderTemplate.data())) return failure(QString::fromLocal8Bit(std::strerror(errno)));
  const QString folder = QFile::decodeName(folderTemplate);
  const QString path = folder + QStringLiteral("/config.json");
  // O_EXCL refuses a file that already exists, and O_CLOEXEC keeps the descriptor from being
  // inherited by programs started later, the sidecar among them.
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    // The reason is taken before rmdir, which may change errno.
    const QString why = QString::fromLocal8Bit(std::strerror(errno));
    QDir().rmdir(folder);
    return failure(why);
  }
  const bool written = writeAll(fd, text);
  // Closed even after a failed write, and its result counts because some file systems report a
  // write error only at close.
  const bool closed = ::close(fd) == 0;
  if (!written || !closed) {
    QFile::remove(path);
    QDir().rmdir(folder);
    return failure(QStringLiteral("escritura incompleta"));
  }
  return Success{path};
#else
  QTemporaryDir dir(parent + QStringLiteral("/tarnek_xray_XXXXXX"));
  if (!dir.isValid()) return failure(dir.errorString());
  // The folder must outlive this object, since the sidecar reads the file later. From here on
  // removeConfigFile is what deletes it.
  dir.setAutoRemove(false);
  const QString path = dir.filePath(QStringLiteral("config.json"));
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return failure(file.errorString());
  file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
  // QFile buffers, so write can accept the full text and the disk still refuse it; the flush
  // brings that error out here.
  if (file.write(text) != text.size() || !file.flush()) {
    file.close();
    QFile::remove(path);
    QDir().rmdir(dir.path());
    return failure(file.errorString());
  }
  file.close();
  return Success{path};
#endif
}

QCoro::Task<std::optional<QString>> XrayDesktopEngine::testConfig(QString program, QString file) {
  ProcessRequest request;
  request.program = std::move(program);
  request.arguments = {QStringLiteral("run"), QStringLiteral("-test"), QStringLiteral("-config"), std::move(file)};
  request.timeLimit = options_.testLimit;
  // A test that cannot be run counts as no objection, like a timeout in readConfigTest, and the
  // start itself shows whether the configuration works.
  try {
    const ProcessResult result = co_await deps_.runner->run(std::move(request));
    co_return readConfigTest(result);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<bool> XrayDesktopEngine::waitForPort(std::shared_ptr<RunningProcess> process) {
  const auto alive = life_.token();
  Scheduler& clock = *deps_.scheduler;
  // The limit is checked only between rounds. With the defaults, if probes use their full 400 ms,
  // rounds start at 0, 650 and so on up to 7800 ms, 13 in all, and a success at 8200 ms is still
  // accepted.
  const Millis deadline = clock.monotonic() + options_.portWait;
  const qint64 pid = process->pid();
  const auto exited = [&] { return process->exitCode().has_value() || !process->isRunning(); };
  for (;;) {
    if (clock.monotonic() >= deadline || exited()) co_return false;
    bool open = false;
    try {
      // The pid is passed along so that another program already listening on this port is not
      // taken for the sidecar.
      open = co_await deps_.portCheck(kSocksPort, pid, options_.portConnectLimit);
    } catch (...) {
      open = false;
    }
    // sidecar_ differs once a clean-up has taken the process or a newer connect has stored its
    // own; polling on would serve nobody.
    if (!*alive || sidecar_ != process) co_return false;
    if (open) co_return true;
    if (exited()) co_return false;
    co_await clock.sleep(options_.portRetry);
    if (!*alive || sidecar_ != process) co_return false;
  }
}

void XrayDesktopEngine::captureProcessOutput(const std::shared_ptr<RunningProcess>& process) {
  outputLines_.clear();
  outputSubscription_ = process->outputLines.subscribe([this](const QString& line) {
    // Keeps the first 200 non-blank lines and drops later ones, which bounds the memory of a
    // sidecar that runs for days.
    if (line.trimmed().isEmpty() || outputLines_.size() >= kMaxOutputLines) return;
    outputLines_.append(line);
  });
}

QString XrayDesktopEngine::flushDiagLog() {
  if (outputLines_.isEmpty()) return {};
  const QString folder = deps_.logFolder ? deps_.logFolder() : QString();
  if (!folder.isEmpty()) {
    const QString stamp = deps_.scheduler->nowUtc().toLocalTime().toString(Qt::ISODateWithMs);
    const QByteArray entry = (stamp + u'\n' + outputLines_.join(u'\n') + u'\n').toUtf8();
    const QString path = folder + QStringLiteral("/tarnek_xray.log");
#ifdef Q_OS_UNIX
    // Never through a link someone else planted.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC,
                          0600);
    // The log is a best effort: if it cannot be opened, the lines still go back to the caller for
    // the error message.
    if (fd >= 0) {
      (void)writeAll(fd, entry);
      ::close(fd);
    }
#else
    if (!QFileInfo(path).isSymLink()) {
      QFile log(path);
      if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
        log.write(entry);
        log.flush();
      }
    }
#endif
  }
  // The tail of the collected lines: with 200 held it starts at index 185, with 10 held at index
  // 0.
  return outputLines_.mid(std::max<qsizetype>(0, outputLines_.size() - kFailureLines)).join(u'\n');
}

void XrayDesktopEngine::startPoll() {
  // The callback holds a bare `this`, so the timer must be cancelled before the engine goes. Ticks
  // do not wait for each other: a query lasting its full 5000 ms overlaps those started 2000 and
  // 4000 ms after it.
  pollTimer_ = deps_.scheduler->periodic(options_.pollInterval, [this] { fireAndForget(pollOnce()); });
}

QCoro::Task<void> XrayDesktopEngine::pollOnce() {
  const auto alive = life_.token();
  if (status_ != TunnelStatus::connected) co_return;
  // Remembers which connection the query belongs to. After a quick reconnect the status is
  // connected again, and only the changed heldBy_ shows that the answer is old.
  const std::uint64_t connection = heldBy_;
  const auto answer = co_await queryStats();
  // Ended by a stop (the engine may be going): `this` is not touched.
  if (!answer) co_return;
  // An answer from before a stop or reconnect is dropped.
  if (!*alive || status_ != TunnelStatus::connected || statsStream_.isClosed() || heldBy_ != connection) co_return;
  const auto [down, up] = *answer;
  const Millis duration = connectedAt_ ? deps_.scheduler->monotonic() - *connectedAt_ : Millis(0);
  statsStream_.publish(ByteStats{down, up, duration});
}

QCoro::Task<std::optional<std::pair<std::int64_t, std::int64_t>>> XrayDesktopEngine::queryStats() {
  using Totals = std::pair<std::int64_t, std::int64_t>;
  if (program_.isEmpty()) co_return Totals{0, 0};
  // The runner is held by the frame: the engine may go while the query runs.
  const std::shared_ptr<ProcessRunner> runner = deps_.runner;
  ProcessRequest request;
  // Queries in flight share this token, so one endStatsQueries call ends them all. A cancelled run
  // answers none, which tells pollOnce to leave the engine alone; other failures answer zeros.
  request.cancel = statsQueries_;
  request.program = program_;
  request.arguments = {QStringLiteral("api"), QStringLiteral("statsquery"),
                       QStringLiteral("--server=127.0.0.1:%1").arg(kApiPort)};
  request.timeLimit = options_.statsLimit;
  try {
    const ProcessResult result = co_await runner->run(std::move(request));
    if (result.cancelled) co_return std::nullopt;
    co_return readStatsQuery(result);
  } catch (...) {
    co_return Totals{0, 0};
  }
}

QCoro::Task<void> XrayDesktopEngine::stopProcess(std::shared_ptr<RunningProcess> process) {
  try {
    // Polite request first, then a kill, so with the defaults a stop takes about 4 seconds at
    // worst. The process is held by value and exceptions are swallowed, which lets the caller go
    // on with its remaining steps.
    process->terminate();
    // A console program on Windows never sees the polite request: kill it after the wait.
    const bool ended = co_await process->waitForFinished(options_.stopWait);
    if (!ended) {
      process->kill();
      const bool killed = co_await process->waitForFinished(Millis(1000));
      (void)killed;
    }
  } catch (...) {
  }
}

QCoro::Task<void> XrayDesktopEngine::cleanup() {
  const auto alive = life_.token();
  // Order matters: polling ends first, then the routes and the proxy are given back, and only then
  // does the sidecar stop. The other way round, traffic would still be sent to a listener that is
  // gone.
  pollTimer_.cancel();
  endStatsQueries();
  // Each part is taken out before its wait, so a clean-up running beside this one never
  // handles it twice.
  // A bring-up still running is told to stop too: it undoes its steps and answers a failure.
  if (std::exchange(tunActive_, false) || tunBringUps_ > 0) {
    try {
      co_await deps_.tunRouter->tearDown();
    } catch (...) {
    }
    if (!*alive) co_return;
  }
  if (std::exchange(proxySet_, false) && deps_.proxyOff) {
    try {
      co_await deps_.proxyOff();
    } catch (...) {
    }
    if (!*alive) co_return;
  }
  coverage_ = TunnelCoverage::systemProxyOnly;
  if (auto process = std::exchange(sidecar_, nullptr)) {
    co_await stopProcess(process);
    if (!*alive) co_return;
    // During the wait a newer connect may have stored its own sidecar and subscribed to its
    // output. The subscription is dropped only if the place is still empty.
    if (!sidecar_) outputSubscription_.reset();
  }
  // Forgotten only after the process was stopped, so if the client dies in between, the record is
  // still there to find the orphan.
  if (std::exchange(recorded_, false) && deps_.forgetSidecar) {
    try {
      co_await deps_.forgetSidecar();
    } catch (...) {
    }
    if (!*alive) co_return;
  }
  removeConfigFile();
  connectedAt_.reset();
}

QCoro::Task<void> XrayDesktopEngine::undo(Attempt& attempt) {
  const auto alive = life_.token();
  // Releases first what only the attempt owns. The attempt is a reference into connect's frame,
  // which stays valid because connect awaits this call.
  if (auto process = std::exchange(attempt.process, nullptr)) {
    co_await stopProcess(process);
    if (!*alive) co_return;
  }
  if (std::exchange(attempt.tunUp, false)) {
    try {
      co_await deps_.tunRouter->tearDown();
    } catch (...) {
    }
    if (!*alive) co_return;
  }
  if (std::exchange(attempt.proxyOn, false) && deps_.proxyOff) {
    try {
      co_await deps_.proxyOff();
    } catch (...) {
    }
    if (!*alive) co_return;
  }
  // What this attempt handed to the engine and nobody has cleaned up since.
  if (heldBy_ == attempt.id && holdsAnything()) co_await cleanup();
}

void XrayDesktopEngine::removeConfigFile() {
  // The path is taken out first, so a second call finds it empty and returns.
  const QString file = std::exchange(configFile_, QString());
  if (file.isEmpty()) return;
  QFile::remove(file);
  // The private folder goes too once it is empty.
  QDir().rmdir(QFileInfo(file).absolutePath());
}

QCoro::Task<void> XrayDesktopEngine::disconnect() {
  const auto alive = life_.token();
  // Makes a connect still waiting see itself as replaced, so it undoes its own parts and does not
  // report connected afterwards.
  life_.beginAttempt();
  setStatus(TunnelStatus::disconnecting);
  try {
    co_await cleanup();
  } catch (...) {
  }
  if (!*alive) co_return;
  setStatus(TunnelStatus::disconnected);
}

void XrayDesktopEngine::dispose() {
  // Cannot wait, so it does what it can at once: the sidecar gets only the polite request, with no
  // kill after it, and the slower steps run on as detached coroutines.
  life_.beginAttempt();
  pollTimer_.cancel();
  endStatsQueries();
  if (sidecar_) {
    try {
      sidecar_->terminate();
    } catch (...) {
    }
  }
  if (std::exchange(tunActive_, false) || tunBringUps_ > 0) {
    // The router is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while the lambda object is gone after this statement. The tear-down can therefore
    // finish without the engine.
    fireAndForget([](std::shared_ptr<TunRouter> router) -> QCoro::Task<void> { co_await router->tearDown(); }(
        deps_.tunRouter));
  }
  if (std::exchange(proxySet_, false) && deps_.proxyOff) {
    fireAndForget([](std::function<QCoro::Task<void>()> off) -> QCoro::Task<void> { co_await off(); }(deps_.proxyOff));
  }
  // The file holds the VLESS id: it never outlives the engine.
  removeConfigFile();
  // Closed last. A poll that resumes later finds the statistics stream closed and publishes
  // nothing.
  statusStream_.close();
  statsStream_.close();
}

}  // namespace tarnek

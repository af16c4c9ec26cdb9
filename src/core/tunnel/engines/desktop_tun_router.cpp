/*
 * Brings a full tunnel up and down as a sequence of external commands around one child process. A
 * bring-up finds the program, the physical gateway and the server's addresses before it changes
 * anything, then starts the process, waits for the adapter, runs the route commands and probes.
 * Both directions are static coroutines on one shared State, so they never touch the router
 * object. A tear-down advances the State's generation; a bring-up compares that number after its
 * waits and backs out when it has moved.
 */
#include "core/tunnel/engines/desktop_tun_router.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>
#include <QRegularExpression>
#include <coroutine>
#include <exception>

#include "core/tunnel/desktop/binary_resolvers.h"
#include "core/tunnel/desktop/process_reaper.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/engines/linux_tunnel_host.h"

namespace tarnek {

namespace {

// Resumes with every address the system resolver finds for `host`; empty when it finds none.
// The coroutine resumes on a later loop turn, never inside the resolver's callback.
struct HostLookup {
  QString host;
  QStringList found;

  // Without an application object there is no loop to resume on: the await completes at once and
  // the empty list reads as a failed lookup.
  bool await_ready() const { return QCoreApplication::instance() == nullptr; }
  void await_suspend(std::coroutine_handle<> handle) {
    QObject* app = QCoreApplication::instance();
    // Capturing `this` works because the awaiter lives in the suspended coroutine's frame, which
    // stays in place until the queued resume runs.
    QHostInfo::lookupHost(host, app, [this, handle, app](const QHostInfo& info) {
      if (info.error() == QHostInfo::NoError) {
        for (const QHostAddress& address : info.addresses()) found << address.toString();
      }
      QMetaObject::invokeMethod(app, [handle] { handle.resume(); }, Qt::QueuedConnection);
    });
  }
  QStringList await_resume() { return found; }
};

QCoro::Task<QStringList> systemResolveHost(QString host) { co_return co_await HostLookup{std::move(host), {}}; }

QStringList fieldsOf(const QString& line) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  return line.trimmed().split(blanks, Qt::SkipEmptyParts);
}

}  // namespace

struct DesktopTunRouter::State {
  DesktopTunRouterDeps deps;
  Options options;
  // Advanced by every tear-down: a bring-up that began before it gives up at its next step.
  std::uint64_t generation = 0;
  // Bring-ups whose coroutine has not ended yet; tearDownIn polls it down to zero.
  int bringUpsRunning = 0;
  // Set as soon as the program has started, while `table` is set only after the route commands ran
  // or a required one failed.
  std::shared_ptr<RunningProcess> process;
  std::optional<RouteTable> table;
};

// What one bring-up has added and not yet handed to the router.
struct DesktopTunRouter::Attempt {
  // The same process is also in State while the bring-up runs; undo clears both references.
  std::shared_ptr<RunningProcess> process;
  std::optional<RouteTable> routesTried;
};

DesktopTunRouterDeps DesktopTunRouter::systemDeps(std::shared_ptr<ProcessReaper> reaper) {
  if (!reaper) reaper = std::make_shared<ProcessReaper>();
  DesktopTunRouterDeps deps;
  // One resolver held by the router: the lookup never awaits a temporary.
  auto resolver = std::make_shared<BinaryResolver>(Tun2socksBinaryResolver::make());
  deps.resolveProgram = [resolver] { return resolver->resolve(); };
  // The lambda holds its own reference, so the reaper lives as long as these deps do.
  deps.bindToAppLife = [reaper](qint64 pid) { return reaper->atarAlaVidaDeLaApp(pid); };
  return deps;
}

DesktopTunRouter::DesktopTunRouter(DesktopTunRouterDeps deps) : DesktopTunRouter(std::move(deps), Options{}) {}

DesktopTunRouter::DesktopTunRouter(DesktopTunRouterDeps deps, Options options) : state_(std::make_shared<State>()) {
  // The scheduler comes first: the default starter and runner are built on it.
  if (!deps.scheduler) deps.scheduler = &Scheduler::system();
  if (!deps.starter) deps.starter = std::make_shared<QtProcessStarter>(*deps.scheduler);
  if (!deps.runner) deps.runner = std::make_shared<QtProcessRunner>(*deps.scheduler);
  if (!deps.resolveHost) deps.resolveHost = systemResolveHost;
  if (!deps.inInitialNetworkNamespace) deps.inInitialNetworkNamespace = [] { return inInitialNetworkNamespace(); };
  state_->deps = std::move(deps);
  state_->options = std::move(options);
}

// A bring-up still running gives up at its next step and undoes what it added.
DesktopTunRouter::~DesktopTunRouter() { ++state_->generation; }

bool DesktopTunRouter::holdsAnything() const { return state_->process || state_->table; }

QCoro::Task<TunBringUpResult> DesktopTunRouter::bringUp(QString serverHost) {
  return bringUpIn(state_, std::move(serverHost));
}

QCoro::Task<void> DesktopTunRouter::tearDown() { return tearDownIn(state_); }

std::optional<QString> DesktopTunRouter::canonicalAddress(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || t.contains(u'%')) return std::nullopt;
  if (!t.contains(u':')) {
    // Dotted quad only: no shorthand forms, no leading zeros (read as octal by some tools).
    static const QRegularExpression quad(QStringLiteral("^(0|[1-9][0-9]{0,2})(\\.(0|[1-9][0-9]{0,2})){3}$"));
    if (!quad.match(t).hasMatch()) return std::nullopt;
    // The pattern lets any three digits through, such as 999, so the range is checked here.
    for (const QString& part : t.split(u'.')) {
      if (part.toInt() > 255) return std::nullopt;
    }
    return QHostAddress(t).toString();
  }
  QHostAddress address;
  if (!address.setAddress(t) || address.protocol() != QAbstractSocket::IPv6Protocol) return std::nullopt;
  bool mapped = false;
  const quint32 v4 = address.toIPv4Address(&mapped);
  if (mapped) return QHostAddress(v4).toString();
  return address.toString();
}

std::optional<QString> DesktopTunRouter::gatewayDeRoutePrint(const QString& text) {
  for (const QString& line : text.split(u'\n')) {
    const QStringList fields = fieldsOf(line);
    if (fields.size() < 3 || fields[0] != QLatin1String("0.0.0.0")) continue;
    // A row whose third field is a word, such as "On-link", does not end the search; the next
    // matching row is tried.
    if (auto gateway = canonicalAddress(fields[2])) return gateway;
  }
  return std::nullopt;
}

std::optional<QString> DesktopTunRouter::gatewayDeIpRoute(const QString& text) {
  for (const QString& line : text.split(u'\n')) {
    const QStringList fields = fieldsOf(line);
    // A default route without a gateway, "default dev ...", has no "via" in its second field and
    // is skipped.
    if (fields.size() < 3 || fields[0] != QLatin1String("default") || fields[1] != QLatin1String("via")) continue;
    if (auto gateway = canonicalAddress(fields[2])) return gateway;
  }
  return std::nullopt;
}

bool DesktopTunRouter::adaptadorEnSalida(const QString& text) {
  // The name needs a blank or the line start before it, and a colon or only blanks up to the line
  // end after it: "tarnektun2" and "tarnektun 2" do not match. The carriage return of a Windows
  // line counts as a blank.
  static const QRegularExpression listed(QStringLiteral("(^|\\s)") + QRegularExpression::escape(kTunName) +
                                             QStringLiteral("(:|\\s*$)"),
                                         QRegularExpression::MultilineOption);
  return listed.match(text).hasMatch();
}

TunRouteParams DesktopTunRouter::routeParams(QStringList serverIps, QString gateway) {
  return TunRouteParams{.serverIps = std::move(serverIps),
                        .physicalGateway = std::move(gateway),
                        .tunName = kTunName,
                        .tunAddress = QStringLiteral("198.18.0.1"),
                        .tunMask = QStringLiteral("255.255.255.0"),
                        .tunPrefixLength = 24,
                        .tunIpv6Address = QStringLiteral("fd00:1f::1"),
                        .tunIpv6PrefixLength = 64,
                        .dns = QStringLiteral("1.1.1.1")};
}

// Steps run in a fixed order and each early return names the stage that failed. Until the program
// is started nothing has been added, so those returns need no undo; after it, every exit but `up`
// has to give back the process and the routes tried.
QCoro::Task<TunBringUpResult> DesktopTunRouter::bringUpIn(Shared s, QString serverHost) {
  const std::uint64_t generation = s->generation;
  ++s->bringUpsRunning;
  // Counts this coroutine on every way out. Undo is awaited before the co_return, so the count
  // drops only once the clean-up has ended, which is what a waiting tear-down relies on.
  struct Running {
    Shared s;
    ~Running() { --s->bringUpsRunning; }
  } running{s};
  // These references point into State; the coroutine's own `s` keeps it alive across the waits.
  const DesktopTunRouterDeps& deps = s->deps;
  const Options& options = s->options;
  Scheduler& clock = *deps.scheduler;
  Attempt attempt;
  // A tear-down (or the router's end) since this bring-up began: it undoes what it added.
  const auto stopped = [&] { return s->generation != generation; };

  // Resolver settings and routes of the host's own namespace are never ours to change.
  if (deps.platform != RoutePlatform::windows && deps.inInitialNetworkNamespace()) {
    co_return TunBringUpResult::networkUnknown;
  }

  std::optional<QString> program;
  if (deps.resolveProgram) {
    try {
      // A resolver that throws is treated like one that finds nothing.
      program = co_await deps.resolveProgram();
    } catch (...) {
      program.reset();
    }
  }
  if (stopped()) co_return TunBringUpResult::binaryMissing;
  if (!program || program->isEmpty()) co_return TunBringUpResult::binaryMissing;

  const std::optional<QString> gateway = co_await findGateway(s);
  if (stopped() || !gateway) co_return TunBringUpResult::networkUnknown;

  const QStringList serverIps = co_await resolveServerIps(s, serverHost);
  if (stopped() || serverIps.isEmpty()) co_return TunBringUpResult::networkUnknown;

  ProcessRequest request;
  request.program = *program;
  request.arguments = {QStringLiteral("--device"), QStringLiteral("tun://") + kTunName, QStringLiteral("--proxy"),
                       kSocksProxy, QStringLiteral("--loglevel"), QStringLiteral("warn")};
  try {
    attempt.process = co_await deps.starter->start(std::move(request));
  } catch (...) {
    attempt.process.reset();
  }
  if (!attempt.process) co_return TunBringUpResult::processFailed;
  // A tear-down that ran during the start found no process in State, so this bring-up must stop it
  // itself. Only after this check is the process published for a later tear-down to find.
  if (stopped()) {
    co_await undo(s, attempt);
    co_return TunBringUpResult::processFailed;
  }
  s->process = attempt.process;
  if (deps.bindToAppLife) (void)deps.bindToAppLife(attempt.process->pid());

  // An exit reported right after the start means it never ran.
  co_await clock.sleep(Millis(1));
  if (stopped()) {
    co_await undo(s, attempt);
    co_return TunBringUpResult::processFailed;
  }
  // The program has already ended, so there is nothing to stop: both references are just dropped.
  if (!attempt.process->isRunning() || attempt.process->exitCode()) {
    if (s->process == attempt.process) s->process.reset();
    attempt.process.reset();
    co_return TunBringUpResult::processFailed;
  }

  co_await clock.sleep(options.settleDelay);
  if (stopped()) {
    co_await undo(s, attempt);
    co_return TunBringUpResult::processFailed;
  }

  // The adapter usually shows up within the settle delay; the routes are tried either way.
  const Millis waitEnds = clock.monotonic() + options.adapterWait;
  for (;;) {
    const bool ready = co_await adapterExists(s);
    if (stopped()) {
      co_await undo(s, attempt);
      co_return TunBringUpResult::processFailed;
    }
    if (ready || clock.monotonic() >= waitEnds) break;
    co_await clock.sleep(options.adapterPoll);
    if (stopped()) {
      co_await undo(s, attempt);
      co_return TunBringUpResult::processFailed;
    }
  }

  const RouteTable table(deps.platform, routeParams(serverIps, *gateway));
  const std::vector<RouteCommand> commands = table.up();
  // Recorded before the first command runs, so a stop halfway through the list still runs the
  // table's removal commands.
  attempt.routesTried = table;
  for (const RouteCommand& command : commands) {
    // Resolver settings are not scoped to a network namespace: never changed on Linux.
    if (deps.platform != RoutePlatform::windows && command.exe == QLatin1String("resolvectl")) continue;
    const bool ok = co_await runRoute(s, command);
    if (stopped()) {
      co_await undo(s, attempt);
      co_return TunBringUpResult::routeFailed;
    }
    // A failed optional command is passed over. For a required one the table moves to State and
    // the attempt is emptied first, so dismantle is the one place that removes routes and process.
    if (!ok && command.required) {
      s->table = table;
      attempt = {};
      co_await dismantle(s);
      co_return TunBringUpResult::routeFailed;
    }
  }
  s->table = table;
  attempt.routesTried.reset();

  // Three tries have two gaps between them and none after the last. With zero tries the loop is
  // skipped and the result is probeFailed.
  for (int tryNumber = 1; tryNumber <= options.probeTries; ++tryNumber) {
    const bool flows = co_await probeOnce(s);
    if (stopped()) {
      co_await undo(s, attempt);
      co_return TunBringUpResult::probeFailed;
    }
    if (flows) co_return TunBringUpResult::up;
    if (tryNumber == options.probeTries) break;
    co_await clock.sleep(options.probeGap);
    if (stopped()) {
      co_await undo(s, attempt);
      co_return TunBringUpResult::probeFailed;
    }
  }
  // Emptied so that State alone holds the process and the table when dismantle takes them.
  attempt = {};
  co_await dismantle(s);
  co_return TunBringUpResult::probeFailed;
}

QCoro::Task<void> DesktopTunRouter::tearDownIn(Shared s) {
  // Advanced before the first wait: a bring-up that resumes while dismantle is running must
  // already see that it was stopped.
  ++s->generation;
  co_await dismantle(s);
  // A bring-up running beside this one undoes its own steps at its next one; the tear-down ends
  // when nothing of it is left.
  Scheduler& clock = *s->deps.scheduler;
  // The wait for other bring-ups is bounded. With the defaults it is 5000 + 3000 + 1000 + 10000 =
  // 19000 ms, looked at every 20 ms, and the tear-down returns after that even if one is still
  // running.
  const Millis giveUp = clock.monotonic() + s->options.probeLimit + s->options.stopWait + s->options.killWait +
                        s->options.commandLimit;
  while (s->bringUpsRunning > 0 && clock.monotonic() < giveUp) co_await clock.sleep(Millis(20));
}

// Each item is taken out of State before the first wait on it, so a second dismantle running
// beside this one finds it gone and does not repeat the work. With nothing held it does nothing.
QCoro::Task<void> DesktopTunRouter::dismantle(Shared s) {
  if (std::optional<RouteTable> table = std::exchange(s->table, std::nullopt)) {
    // Results are ignored: a route that is already gone must not keep the remaining commands from
    // running.
    for (const RouteCommand& command : table->down()) (void)co_await runRoute(s, command);
  }
  if (std::shared_ptr<RunningProcess> process = std::exchange(s->process, nullptr)) {
    co_await stopProcess(s, std::move(process));
  }
}

// The counterpart of dismantle for what an unfinished bring-up holds. `attempt` lives in the
// caller's coroutine frame, so the caller has to await this call.
QCoro::Task<void> DesktopTunRouter::undo(Shared s, Attempt& attempt) {
  if (std::optional<RouteTable> table = std::exchange(attempt.routesTried, std::nullopt)) {
    for (const RouteCommand& command : table->down()) (void)co_await runRoute(s, command);
  }
  if (std::shared_ptr<RunningProcess> process = std::exchange(attempt.process, nullptr)) {
    // Cleared only when it is still this process: State may already hold another bring-up's
    // process, or none.
    if (s->process == process) s->process.reset();
    co_await stopProcess(s, std::move(process));
  }
}

QCoro::Task<void> DesktopTunRouter::stopProcess(Shared s, std::shared_ptr<RunningProcess> process) {
  try {
    // A process can reach this twice, from dismantle and from undo; one that has ended needs
    // nothing more.
    if (!process->isRunning()) co_return;
    process->terminate();
    // A console program on Windows never sees the polite request; the adapter and its half
    // routes must not outlive the host routes, so it is killed after the wait.
    const bool ended = co_await process->waitForFinished(s->options.stopWait);
    if (!ended) {
      process->kill();
      (void)co_await process->waitForFinished(s->options.killWait);
    }
  } catch (...) {
  }
}

// Takes the injected probe or the platform's command. A throw, a failed command and text without a
// usable gateway all end as none.
QCoro::Task<std::optional<QString>> DesktopTunRouter::findGateway(Shared s) {
  std::optional<QString> found;
  try {
    if (s->deps.gatewayProbe) {
      found = co_await s->deps.gatewayProbe();
    } else {
      ProcessRequest request;
      request.timeLimit = s->options.commandLimit;
      const bool windows = s->deps.platform == RoutePlatform::windows;
      if (windows) {
        request.program = windowsSystemTool(s->deps.paths, QStringLiteral("route.exe"));
        request.arguments = {QStringLiteral("print"), QStringLiteral("0.0.0.0")};
      } else {
        request.program = QStringLiteral("ip");
        request.arguments = {QStringLiteral("-4"), QStringLiteral("route"), QStringLiteral("show"),
                             QStringLiteral("default")};
      }
      const ProcessResult result = co_await s->deps.runner->run(std::move(request));
      if (result.succeeded()) {
        const QString text = QString::fromLocal8Bit(result.standardOutput);
        found = windows ? gatewayDeRoutePrint(text) : gatewayDeIpRoute(text);
      }
    }
  } catch (...) {
    found.reset();
  }
  if (!found || found->trimmed().isEmpty()) co_return std::nullopt;
  // Only an address's own canonical text goes into a command line.
  co_return canonicalAddress(*found);
}

QCoro::Task<QStringList> DesktopTunRouter::resolveServerIps(Shared s, QString host) {
  // Brackets around an IPv6 literal are cut off: for 13 characters, mid(1, 11) keeps the inner 11.
  const QString bare = host.trimmed().startsWith(u'[') && host.trimmed().endsWith(u']')
                           ? host.trimmed().mid(1, host.trimmed().size() - 2)
                           : host.trimmed();
  // A literal needs no lookup, so the resolver is asked for names only.
  if (auto literal = canonicalAddress(bare)) co_return QStringList{*literal};
  QStringList found;
  try {
    found = co_await s->deps.resolveHost(bare);
  } catch (...) {
    found.clear();
  }
  QStringList out;
  for (const QString& address : found) {
    // Duplicates are compared in canonical form, so an IPv4 address and its IPv4-mapped IPv6 form
    // give one entry. The resolver's order is kept, and text that is not a plain address is
    // dropped.
    if (auto canonical = canonicalAddress(address); canonical && !out.contains(*canonical)) out << *canonical;
  }
  co_return out;
}

// Any failure reads as "not there yet", which makes the caller poll again until its deadline.
QCoro::Task<bool> DesktopTunRouter::adapterExists(Shared s) {
  try {
    if (s->deps.adapterReady) co_return co_await s->deps.adapterReady();
    if (s->deps.platform != RoutePlatform::windows) {
      co_return QFileInfo::exists(s->deps.sysClassNet + u'/' + kTunName);
    }
    ProcessRequest request;
    request.program = windowsSystemTool(s->deps.paths, QStringLiteral("netsh.exe"));
    request.arguments = {QStringLiteral("interface"), QStringLiteral("ipv4"), QStringLiteral("show"),
                         QStringLiteral("interfaces")};
    request.timeLimit = s->options.commandLimit;
    const ProcessResult result = co_await s->deps.runner->run(std::move(request));
    co_return result.succeeded() && adaptadorEnSalida(QString::fromLocal8Bit(result.standardOutput));
  } catch (...) {
    co_return false;
  }
}

QCoro::Task<bool> DesktopTunRouter::runRoute(Shared s, RouteCommand command) {
  ProcessRequest request;
  // On Windows the table's bare name gets ".exe" and goes through windowsSystemTool; elsewhere it
  // is used as it stands.
  request.program = s->deps.platform == RoutePlatform::windows
                        ? windowsSystemTool(s->deps.paths, command.exe + QStringLiteral(".exe"))
                        : command.exe;
  request.arguments = command.args;
  request.timeLimit = s->options.commandLimit;
  try {
    const ProcessResult result = co_await s->deps.runner->run(std::move(request));
    co_return result.succeeded();
  } catch (...) {
    co_return false;
  }
}

// One try only; a throw counts as no traffic, and repeating is left to bringUpIn.
QCoro::Task<bool> DesktopTunRouter::probeOnce(Shared s) {
  try {
    if (s->deps.tunProbe) co_return co_await s->deps.tunProbe();
    co_return co_await tcpConnects(s->options.probeHost, s->options.probePort, s->options.probeLimit);
  } catch (...) {
    co_return false;
  }
}

}  // namespace tarnek

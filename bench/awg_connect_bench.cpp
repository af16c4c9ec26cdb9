#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <sched.h>
#include <unistd.h>
#include <vector>

#include "bench_summary.h"
#include "core/tunnel/engines/amneziawg_engine.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "core/tunnel/engines/linux_awg_host_tools.h"
#include "core/tunnel/engines/linux_wg_quick_plugin.h"
#include "core/tunnel/engines/wireguard_plugin_engine.h"
#include "core/tunnel/wireguard_config.h"
#include "netns/netns_lab.h"
#include "side_by_side.h"
#include "support/task_probe.h"

// Time from connect() to the first HTTP answer through the tunnel, in the real-peer lab (a
// wireguard-go peer in its own namespace), for the WireGuard engine and for the AmneziaWG
// engine over the test-only stand-in for its program, each beside a bare `wg-quick up` of the
// same configuration followed by the same GET. Medians of 5, interleaved, in one run. Needs
// root; skipped with a message otherwise.
namespace {

using namespace tarnek;
using namespace tarnek::testing::netns;

constexpr int kRounds = 5;
const QString kHost = QStringLiteral("10.8.0.1");
constexpr quint16 kPort = 8080;

// This thread in the named namespace while the guard lives.
class InNamespace {
 public:
  explicit InNamespace(const QString& name) {
    home_ = ::open("/proc/self/ns/net", O_RDONLY | O_CLOEXEC);
    const int fd = ::open(QFile::encodeName(QStringLiteral("/run/netns/") + name).constData(), O_RDONLY | O_CLOEXEC);
    entered_ = home_ >= 0 && fd >= 0 && ::setns(fd, CLONE_NEWNET) == 0;
    if (fd >= 0) ::close(fd);
  }
  ~InNamespace() {
    if (entered_) ::setns(home_, CLONE_NEWNET);
    if (home_ >= 0) ::close(home_);
  }
  bool entered() const { return entered_; }

 private:
  int home_ = -1;
  bool entered_ = false;
};

bool reachable(const ConnectivityProbeTarget& target) {
  try {
    return tarnek::testing::waitFor(probeConnectivity(target), 15000);
  } catch (...) {
    return false;
  }
}

const QMap<QString, QString> kUserspace{
    {QStringLiteral("WG_QUICK_USERSPACE_IMPLEMENTATION"), QStringLiteral("wireguard-go")},
    {QStringLiteral("WG_I_PREFER_BUGGY_USERSPACE_TO_POLISHED_KMOD"), QStringLiteral("1")}};

struct Figures {
  std::vector<double> bare, wireGuard, amneziaWg;
  QString failure;
};

// The lab's probe, noting when it got an answer.
QCoro::Task<bool> probeAndNote(ConnectivityProbeTarget target, std::shared_ptr<bool> answered) {
  const bool ok = co_await probeConnectivity(target);
  if (ok) *answered = true;
  co_return ok;
}

// Runs inside the client namespace.
void measure(const QString& root, const TunnelConfig& config, Figures& f) {
  const ConnectivityProbeTarget target{kHost, kPort};
  QString why;
  LinuxWgQuickPlugin::Options po;
  po.configRoot = root;
  auto plugin = LinuxWgQuickPlugin::create(po, &why);
  LinuxAwgHostTools::Options ho;
  ho.configRoot = root;
  auto awgHost = LinuxAwgHostTools::create(ho, &why);
  if (!plugin || !awgHost) {
    f.failure = why;
    return;
  }
  // An engine whose own probe got the first answer during connect is timed to that answer, as
  // bare wg-quick is timed to its first answer; otherwise the lab asks once connect is done.
  auto answered = std::make_shared<bool>(false);
  WireGuardPluginEngine::Options wo;
  wo.probe = [target, answered] { return probeAndNote(target, answered); };
  auto wg = std::make_shared<WireGuardPluginEngine>(plugin, std::make_shared<LinuxWireGuardHostTools>(plugin), wo);
  AmneziaWgEngine::Options ao;
  ao.probe = wo.probe;
  auto awg = std::make_shared<AmneziaWgEngine>(awgHost, ao);

  TunnelConfig awgConfig = config;
  awgConfig.obfuscation = ObfuscationConfig{4, 40, 70, 0, 0, 1, 2, 3, 4};
  // What both programs hand to wg-quick: the text without DNS (and, for AmneziaWG, without the
  // nine values, which the stand-in strips).
  const QString bareFile = root + QStringLiteral("/tkbare.conf");
  writeOwnerOnlyFile(bareFile, withoutDnsLines(buildWgQuickConfig(config)).toUtf8());

  const auto timed = [&](std::shared_ptr<TunnelEngine> engine, const TunnelConfig& c) -> double {
    *answered = false;
    QElapsedTimer clock;
    clock.start();
    const Result<void> r = tarnek::testing::waitFor(engine->connect(c), 60000);
    const bool ok = r.isSuccess() && (*answered || reachable(target));
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    tarnek::testing::waitFor(engine->disconnect(), 30000);
    if (!ok && f.failure.isEmpty()) f.failure = r.isFailure() ? r.error().toString() : QStringLiteral("no answer");
    return ok ? ms : -1;
  };
  for (int i = 0; i < kRounds && f.failure.isEmpty(); ++i) {
    QElapsedTimer clock;
    clock.start();
    const ToolRun up = run({QStringLiteral("wg-quick"), QStringLiteral("up"), bareFile}, kUserspace);
    const bool ok = up.exitCode == 0 && reachable(target);
    f.bare.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    run({QStringLiteral("wg-quick"), QStringLiteral("down"), bareFile}, kUserspace);
    if (!ok) f.failure = QStringLiteral("bare wg-quick: ") + up.output;
    f.wireGuard.push_back(timed(wg, config));
    f.amneziaWg.push_back(timed(awg, awgConfig));
  }
  wg->dispose();
  awg->dispose();
  QFile::remove(bareFile);
}

// Child role, inside the client namespace (under `ip netns exec`, so /sys shows its interfaces):
// measures and prints one line of figures for the parent.
void BM_ConnectTimeClientSide(benchmark::State& state) {
  for (auto _ : state) {
    TunnelConfig config;
    config.serverAddress = QStringLiteral("10.201.0.2");
    config.serverPort = 51820;
    config.serverPublicKey = env("TARNEK_PEER_PUBLIC");
    config.privateKey = env("TARNEK_CLIENT_PRIVATE");
    config.tunnelIp = QStringLiteral("10.8.0.2/32");
    config.dns = kHost;
    config.allowedIps = QStringLiteral("10.8.0.0/24");
    config.persistentKeepalive = 25;
    Figures f;
    if (inInitialNetworkNamespace()) {
      f.failure = QStringLiteral("not in a test namespace");
    } else {
      measure(env("TARNEK_CONFIG_ROOT"), config, f);
    }
    const auto join = [](const std::vector<double>& v) {
      QStringList parts;
      for (double d : v) parts << QString::number(d, 'f', 1);
      return parts.join(u',');
    };
    std::printf("FIGURES bare=%s wg=%s awg=%s\nFAILURE %s\n", qPrintable(join(f.bare)), qPrintable(join(f.wireGuard)),
                qPrintable(join(f.amneziaWg)), qPrintable(f.failure.simplified()));
    std::fflush(stdout);
    state.SetIterationTime(0.001);
  }
}

std::vector<double> numbers(const QString& text) {
  std::vector<double> v;
  for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) v.push_back(part.toDouble());
  return v;
}

void BM_ConnectTimeInTheLab(benchmark::State& state) {
  if (const std::string why = parentSkipReason(); !why.empty()) {
    std::fprintf(stderr, "awg_connect_bench skipped: %s\n", why.c_str());
    state.SkipWithError(("skipped: " + why).c_str());
    return;
  }
  for (auto _ : state) {
    NetnsLab lab;
    lab.bringUp();
    const auto [peerPrivate, peerPublic] = wgKeyPair();
    const auto [clientPrivate, clientPublic] = wgKeyPair();
    lab.writePeerConf(peerPrivate, clientPublic, kHost + QStringLiteral("/24"), QStringLiteral("10.8.0.0/24"));
    if (lab.peerUp().exitCode != 0) {
      state.SkipWithError("the lab's peer did not come up");
      return;
    }
    // The HTTP answerer lives in this process, its socket made inside the peer namespace.
    QTcpServer http;
    {
      InNamespace peer(lab.peerNs);
      if (!peer.entered() || !http.listen(QHostAddress(kHost), kPort)) {
        state.SkipWithError("cannot serve HTTP in the peer namespace");
        return;
      }
    }
    answerNoContent(http);

    // The client side, re-run under `ip netns exec` while this loop keeps answering.
    QProcess client;
    auto e = QProcessEnvironment::systemEnvironment();
    e.insert(QString::fromLatin1(kRole), QStringLiteral("bench-client"));
    e.insert(QStringLiteral("TARNEK_CONFIG_ROOT"), lab.dir.path() + QStringLiteral("/client"));
    e.insert(QStringLiteral("TARNEK_AWG_BIN"), QStringLiteral(TARNEK_AWG_STANDIN));
    e.insert(QStringLiteral("TARNEK_AWG_STANDIN_STATE"), lab.dir.path() + QStringLiteral("/standin"));
    e.insert(QStringLiteral("TARNEK_PEER_PUBLIC"), peerPublic);
    e.insert(QStringLiteral("TARNEK_CLIENT_PRIVATE"), clientPrivate);
    client.setProcessEnvironment(e);
    const QStringList argv = lab.in(lab.clientNs, {QCoreApplication::applicationFilePath(),
                                                   QStringLiteral("--benchmark_filter=BM_ConnectTimeClientSide")});
    client.start(argv.first(), argv.mid(1));
    QElapsedTimer limit;
    limit.start();
    while (client.state() != QProcess::NotRunning && limit.elapsed() < 400'000) {
      QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 50);
    }
    if (client.state() != QProcess::NotRunning) {
      ::kill(static_cast<pid_t>(client.processId()), SIGTERM);
      client.waitForFinished(5000);
    }
    const QString out = QString::fromLocal8Bit(client.readAllStandardOutput());
    static const QRegularExpression figures(QStringLiteral("FIGURES bare=(\\S*) wg=(\\S*) awg=(\\S*)\\nFAILURE ?(.*)"));
    const auto m = figures.match(out);
    if (!m.hasMatch() || !m.captured(4).trimmed().isEmpty()) {
      state.SkipWithError(("the client side failed: " + (m.hasMatch() ? m.captured(4) : out.right(500)).toStdString()).c_str());
      return;
    }
    const double bare = bench::median(numbers(m.captured(1)));
    const double wg = bench::median(numbers(m.captured(2)));
    const double awg = bench::median(numbers(m.captured(3)));
    state.SetIterationTime(awg / 1000.0);
    state.counters["bare_wg_quick_ms"] = bare;
    state.counters["wireguard_engine_ms"] = wg;
    state.counters["wireguard_vs_bare"] = wg / bare;
    state.counters["amneziawg_engine_ms"] = awg;
    state.counters["amneziawg_vs_bare"] = awg / bare;
    std::printf("connect to first answer, median of %d: bare wg-quick %.0f ms, WireGuard engine %.0f ms (%.2fx), "
                "AmneziaWG engine %.0f ms (%.2fx); target at most 1.30x\n",
                kRounds, bare, wg, wg / bare, awg, awg / bare);
    bench::reportTarget("connect in the lab: WireGuard engine / bare wg-quick", bench::formatted("%.2fx", wg / bare),
                        "<= 1.30x", wg / bare <= 1.30);
    bench::reportTarget("connect in the lab: AmneziaWG engine / bare wg-quick", bench::formatted("%.2fx", awg / bare),
                        "<= 1.30x", awg / bare <= 1.30);
  }
}

// The parent run registers only the lab benchmark; the re-run inside the namespace only its side.
const bool kRegistered = [] {
  if (env(kRole) == QLatin1String("bench-client")) {
    benchmark::RegisterBenchmark("BM_ConnectTimeClientSide", BM_ConnectTimeClientSide)
        ->UseManualTime()
        ->Iterations(1);
  } else {
    benchmark::RegisterBenchmark("BM_ConnectTimeInTheLab", BM_ConnectTimeInTheLab)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

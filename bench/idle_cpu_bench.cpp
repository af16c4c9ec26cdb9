// CPU time of the client connected and idle against a bare Qt Quick window showing one plain
// 200 px circle pulsing the same way, in one run, both on their own Xvfb display (software
// rendering, as on a machine without a GPU). Each program is measured for 30 s with its window
// shown and 30 s with it hidden. Targets: shown, at most 1.5x the floor; hidden, under 0.5 % of
// one core.
#include <benchmark/benchmark.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <unistd.h>

#include "bench_summary.h"
#include "core/app_environment/app_environment.h"
#include "core/config/app_config.h"
#include "isolated_program.h"

namespace {

enum Program { kClient = 0, kBaseline = 1 };
enum Phase { kShown = 0, kHidden = 1 };
constexpr double kShownTarget = 1.5;
constexpr double kHiddenTargetPercent = 0.5;
constexpr int kMeasureMs = 30000;
constexpr int kSettleMs = 3000;

// Per cent of one core, by program and phase.
std::map<std::pair<int, int>, double> gPercent;

const char* nameOf(Program p) { return p == kClient ? "client" : "floor"; }

// Only a development build pointed at loopback is ever started.
std::optional<std::string> whyNotStartable() {
  if (tarnek::AppEnvironment::esProduccion()) return "client built with the production API URL: not started";
  const QHostAddress host(QUrl(tarnek::config::apiBaseUrl()).host());
  if (host.isNull() || !host.isLoopback()) return "client API URL is not on loopback: not started";
  if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) return "Xvfb is not installed";
  return std::nullopt;
}

// CPU time (user + system) of a process so far, in seconds.
std::optional<double> cpuSeconds(qint64 pid) {
  QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray line = stat.readAll();
  // Fields after the command name, which is in parentheses and may hold blanks.
  const QList<QByteArray> f = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (f.size() < 13) return std::nullopt;
  return (f[11].toDouble() + f[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// An X server of our own on the first free display number, ended (by its pid) when dropped.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    server_.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                           QStringLiteral("0"), QStringLiteral("1366x768x24"), QStringLiteral("-nolisten"),
                                           QStringLiteral("tcp")});
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired() && server_.state() != QProcess::NotRunning && !output_.contains('\n')) {
      if (server_.waitForReadyRead(100)) output_ += server_.readAllStandardOutput();
    }
  }
  ~VirtualDisplay() {
    if (server_.state() != QProcess::NotRunning) {
      server_.terminate();
      if (!server_.waitForFinished(3000)) server_.kill();
      server_.waitForFinished(3000);
    }
  }
  // ":N", or empty when the server did not come up.
  QString name() const {
    const QByteArray n = output_.trimmed();
    return n.isEmpty() ? QString() : QStringLiteral(":") + QString::fromLatin1(n);
  }

 private:
  QProcess server_;
  QByteArray output_;
};

// One measured program with its own home folders, killed (by its pid) when dropped.
class Launched {
 public:
  Launched(Program p, const QString& display) {
    const QString root = home_.path();
    QProcessEnvironment env = bench::isolatedEnvironment(root);
    env.insert("DISPLAY", display);
    env.insert("QT_QPA_PLATFORM", "xcb");
    env.insert("QT_QUICK_CONTROLS_STYLE", "Material");
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(p == kClient ? QStringLiteral(TARNEK_IDLE_CLIENT_EXE) : QStringLiteral(TARNEK_IDLE_BASELINE_EXE), {});
  }
  ~Launched() {
    if (process_.state() != QProcess::NotRunning) {
      process_.write("quit\n");
      if (!process_.waitForFinished(3000)) process_.kill();
      process_.waitForFinished(3000);
    }
  }

  // Waits for a line that starts with `word`; false when the program ended or `limitMs` passed.
  bool waitFor(const QByteArray& word, int limitMs) {
    QDeadlineTimer deadline(limitMs);
    while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
      if (process_.canReadLine() || process_.waitForReadyRead(100)) {
        while (process_.canReadLine()) {
          if (process_.readLine().startsWith(word)) return true;
        }
      }
    }
    return false;
  }
  bool command(const QByteArray& c) {
    process_.write(c + "\n");
    return waitFor("done " + c, 5000);
  }
  // Per cent of one core used over the next `ms` milliseconds.
  std::optional<double> percentOver(int ms) {
    const auto before = cpuSeconds(process_.processId());
    QThread::msleep(ms);
    const auto after = cpuSeconds(process_.processId());
    if (!before || !after) return std::nullopt;
    return (*after - *before) * 100.0 * 1000.0 / ms;
  }

 private:
  QTemporaryDir home_;
  QProcess process_;
};

void BM_IdleCpu(benchmark::State& state) {
  const auto program = Program(state.range(0));
  if (auto why = whyNotStartable()) return state.SkipWithError(why->c_str());
  for (auto _ : state) {
    VirtualDisplay display;
    if (display.name().isEmpty()) return state.SkipWithError("Xvfb did not start");
    Launched run(program, display.name());
    if (!run.waitFor("ready", 90000)) return state.SkipWithError("the program never became ready");
    QThread::msleep(kSettleMs);
    const auto shown = run.percentOver(kMeasureMs);
    if (!shown || !run.command("hide")) return state.SkipWithError("shown measurement failed");
    QThread::msleep(kSettleMs);
    const auto hidden = run.percentOver(kMeasureMs);
    if (!hidden) return state.SkipWithError("hidden measurement failed");
    gPercent[{program, kShown}] = *shown;
    gPercent[{program, kHidden}] = *hidden;
    state.counters["shown_core_pct"] = *shown;
    state.counters["hidden_core_pct"] = *hidden;
  }
}
BENCHMARK(BM_IdleCpu)->ArgName("baseline")->Arg(kClient)->Arg(kBaseline)->Iterations(1)->Unit(benchmark::kSecond);

// The figures side by side, as counters and as plain lines.
void BM_IdleCpuRatios(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (gPercent.size() != 4) return state.SkipWithError("a measurement is missing");
  const double ratio = gPercent[{kClient, kShown}] / std::max(gPercent[{kBaseline, kShown}], 0.01);
  const double hidden = gPercent[{kClient, kHidden}];
  state.counters["shown_ratio"] = ratio;
  state.counters["hidden_client_core_pct"] = hidden;
  for (Program p : {kClient, kBaseline}) {
    std::printf("idle cpu, %s: shown %.2f %% of a core, hidden %.2f %%\n", nameOf(p), gPercent[{p, kShown}],
                gPercent[{p, kHidden}]);
  }
  std::printf("idle cpu shown: client / floor = %.2f (target <= %.1f) %s\n", ratio, kShownTarget,
              ratio <= kShownTarget ? "ok" : "OVER");
  std::printf("idle cpu hidden: client %.2f %% of a core (target < %.1f %%) %s\n", hidden, kHiddenTargetPercent,
              hidden < kHiddenTargetPercent ? "ok" : "OVER");
  bench::reportTarget("idle CPU shown: client / floor", bench::formatted("%.2fx", ratio),
                      bench::formatted("<= %.1fx", kShownTarget), ratio <= kShownTarget);
  bench::reportTarget("idle CPU hidden", bench::formatted("%.2f %% of a core", hidden),
                      bench::formatted("< %.1f %%", kHiddenTargetPercent), hidden < kHiddenTargetPercent);
}
BENCHMARK(BM_IdleCpuRatios)->Iterations(1);

}  // namespace

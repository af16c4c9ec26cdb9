// Start-up cost of the client against a bare Qt Quick Controls window built in the same run:
// process start to first frame rendered, and resident memory after 5 s idle. Targets: at most
// 1.3x the floor's time and 1.3x its memory, as medians of runs in which the two take turns.
// Where the client's memory goes beyond the floor's is printed per mapping (library,
// executable, heap), so a rise points at its cause. Both are also measured for a reference, not a
// target: the floor drawing the first page's text styles and sending one HTTPS request
// (startup_reference.cpp); what the client costs beyond it is its own share.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench_summary.h"
#include "core/app_environment/app_environment.h"
#include "core/config/app_config.h"
#include "isolated_program.h"

namespace {

enum Program { kClient = 0, kBaseline = 1, kReference = 2 };
constexpr double kTimeTarget = 1.3;
constexpr double kMemoryTarget = 1.3;

std::map<int, std::vector<double>> gFirstFrameMs;
std::map<int, double> gIdleRssKib;
using MappingKib = std::map<std::string, double>;
std::map<int, MappingKib> gIdleMappings;

QString programPath(Program p) {
  switch (p) {
    case kClient:
      return QStringLiteral(TARNEK_CLIENT_EXE);
    case kBaseline:
      return QStringLiteral(TARNEK_BASELINE_EXE);
    case kReference:
      return QStringLiteral(TARNEK_REFERENCE_EXE);
  }
  return {};
}

// The reference sends its request where the client sends its own, which is on loopback.
QStringList programArguments(Program p) {
  return p == kReference ? QStringList{tarnek::config::apiBaseUrl() + QStringLiteral("/app/version")} : QStringList{};
}

// Only a development build pointed at loopback is ever started.
std::optional<std::string> whyNotStartable(Program p) {
  if (p != kClient) return std::nullopt;
  if (tarnek::AppEnvironment::esProduccion()) return "client built with the production API URL: not started";
  const QHostAddress host(QUrl(tarnek::config::apiBaseUrl()).host());
  if (host.isNull() || !host.isLoopback()) return "client API URL is not on loopback: not started";
  return std::nullopt;
}

// One started program with its own home folders, killed (by its pid) when dropped.
class Launched {
 public:
  explicit Launched(Program p) {
    const QString root = home_.path();
    QProcessEnvironment env = bench::isolatedEnvironment(root);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("QT_LOGGING_RULES", "qt.scenegraph.time.renderloop=true");
    process_.setProcessEnvironment(env);
    process_.setStandardOutputFile(QProcess::nullDevice());
    process_.setReadChannel(QProcess::StandardError);  // the render loop reports there
    clock_.start();
    process_.start(programPath(p), programArguments(p));
  }
  ~Launched() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }

  // Milliseconds from start to the render loop's first frame; absent if none within the limit.
  std::optional<double> waitForFirstFrame(int limitMs = 20000) {
    QByteArray err;
    QDeadlineTimer deadline(limitMs);
    while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
      if (process_.waitForReadyRead(50)) err += process_.readAllStandardError();
      if (err.contains("Frame rendered")) return clock_.nsecsElapsed() / 1.0e6;
    }
    return std::nullopt;
  }

  void idle(int ms) {
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired()) {
      process_.waitForReadyRead(100);
      process_.readAllStandardError();
    }
  }

  std::optional<double> residentKib() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n')) {
      if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toDouble();
    }
    return std::nullopt;
  }

  // Resident KiB per mapped file (by file name) and per kind of anonymous memory ("[heap]",
  // "[anon]", ...), summed over all of a name's mappings.
  MappingKib residentByMapping() const {
    MappingKib kib;
    QFile smaps(QStringLiteral("/proc/%1/smaps").arg(process_.processId()));
    if (!smaps.open(QIODevice::ReadOnly)) return kib;
    std::string current = "[anon]";
    for (const QByteArray& line : smaps.readAll().split('\n')) {
      const QList<QByteArray> fields = line.simplified().split(' ');
      if (fields.size() >= 5 && fields[0].contains('-') && !fields[0].endsWith(':')) {
        // A mapping's header: range, permissions, offset, device, inode, then the path if any.
        QByteArray path = fields.size() > 5 ? fields.mid(5).join(' ') : QByteArray();
        if (path.endsWith(" (deleted)")) path.chop(10);
        current = path.isEmpty()        ? std::string("[anon]")
                  : path.startsWith('/') ? QFileInfo(QString::fromUtf8(path)).fileName().toStdString()
                                         : path.toStdString();
      } else if (fields.size() >= 2 && fields[0] == "Rss:") {
        kib[current] += fields[1].toDouble();
      }
    }
    return kib;
  }

 private:
  QTemporaryDir home_;
  QProcess process_;
  QElapsedTimer clock_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The programs take turns, in an order that reverses every round, so a change in the machine's
// load during the run weighs on every side alike.
std::vector<Program> turnOrder(int64_t round) {
  std::vector<Program> programs{kClient, kBaseline, kReference};
  if (round % 2) std::reverse(programs.begin(), programs.end());
  return programs;
}

void BM_StartToFirstFrame(benchmark::State& state) {
  if (auto why = whyNotStartable(kClient)) return state.SkipWithError(why->c_str());
  int64_t round = 0;
  for (auto _ : state) {
    for (Program program : turnOrder(round)) {
      Launched run(program);
      const std::optional<double> ms = run.waitForFirstFrame();
      if (!ms) return state.SkipWithError("no first frame within 20 s");
      gFirstFrameMs[program].push_back(*ms);
    }
    ++round;
  }
  state.counters["client_ms"] = median(gFirstFrameMs[kClient]);
  state.counters["floor_ms"] = median(gFirstFrameMs[kBaseline]);
  state.counters["reference_ms"] = median(gFirstFrameMs[kReference]);
}
BENCHMARK(BM_StartToFirstFrame)->Iterations(9)->Unit(benchmark::kMillisecond);

// Resident memory after 5 s idle, three times each; the run with the median figure is the one
// whose mappings are printed.
void BM_IdleResidentMemory(benchmark::State& state) {
  if (auto why = whyNotStartable(kClient)) return state.SkipWithError(why->c_str());
  std::map<int, std::vector<std::pair<double, MappingKib>>> runs;
  int64_t round = 0;
  for (auto _ : state) {
    for (Program program : turnOrder(round)) {
      Launched run(program);
      if (!run.waitForFirstFrame()) return state.SkipWithError("no first frame within 20 s");
      run.idle(5000);
      const std::optional<double> kib = run.residentKib();
      if (!kib) return state.SkipWithError("resident size unreadable");
      runs[program].emplace_back(*kib, run.residentByMapping());
    }
    ++round;
  }
  for (auto& [program, list] : runs) {
    std::sort(list.begin(), list.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const auto& middle = list[list.size() / 2];
    gIdleRssKib[program] = middle.first;
    gIdleMappings[program] = middle.second;
  }
  state.counters["client_rss_kib"] = gIdleRssKib[kClient];
  state.counters["floor_rss_kib"] = gIdleRssKib[kBaseline];
  state.counters["reference_rss_kib"] = gIdleRssKib[kReference];
}
BENCHMARK(BM_IdleResidentMemory)->Iterations(3)->Unit(benchmark::kMillisecond);

// The mappings whose resident size differs most between the client and `other`. The programs'
// executables are one row: each is the other's counterpart.
void printMappingDifferences(Program other, const char* otherName, double threshold) {
  MappingKib client = gIdleMappings[kClient];
  MappingKib base = gIdleMappings[other];
  const auto executable = [](Program p) { return QFileInfo(programPath(p)).fileName().toStdString(); };
  client["(executable)"] += client[executable(kClient)];
  client.erase(executable(kClient));
  base["(executable)"] += base[executable(other)];
  base.erase(executable(other));
  std::vector<std::pair<double, std::string>> rows;
  for (const auto& [name, kib] : client) rows.emplace_back(kib - base[name], name);
  for (const auto& [name, kib] : base) {
    if (!client.count(name)) rows.emplace_back(-kib, name);
  }
  std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::abs(a.first) > std::abs(b.first); });
  std::printf("idle memory by mapping, where client and %s differ by %.0f KiB or more:\n", otherName, threshold);
  const std::string baseHeading = std::string(otherName) + " KiB";
  const int baseWidth = std::max(10, int(baseHeading.size()));
  std::printf("  %10s %*s %10s  %s\n", "client KiB", baseWidth, baseHeading.c_str(), "difference", "mapping");
  for (const auto& [difference, name] : rows) {
    if (std::abs(difference) < threshold) break;
    const double c = client.count(name) ? client.at(name) : 0;
    const double f = base.count(name) ? base.at(name) : 0;
    std::printf("  %10.0f %*.0f %+10.0f  %s\n", c, baseWidth, f, difference, name.c_str());
  }
}

// Ratios of the client against the floor, as counters and as a plain line each.
void BM_StartupRatios(benchmark::State& state) {
  for (auto _ : state) {
  }
  if (gFirstFrameMs[kClient].empty() || gFirstFrameMs[kBaseline].empty() || gFirstFrameMs[kReference].empty() ||
      !gIdleRssKib.count(kClient) || !gIdleRssKib.count(kBaseline) || !gIdleRssKib.count(kReference)) {
    return state.SkipWithError("a measurement is missing");
  }
  const double timeRatio = median(gFirstFrameMs[kClient]) / median(gFirstFrameMs[kBaseline]);
  const double memoryRatio = gIdleRssKib[kClient] / gIdleRssKib[kBaseline];
  state.counters["first_frame_ratio"] = timeRatio;
  state.counters["idle_rss_ratio"] = memoryRatio;
  std::printf("first frame: client %.1f ms, floor %.1f ms, ratio %.2f (target <= %.1f) %s\n",
              median(gFirstFrameMs[kClient]), median(gFirstFrameMs[kBaseline]), timeRatio, kTimeTarget,
              timeRatio <= kTimeTarget ? "ok" : "OVER");
  std::printf("idle memory: client %.0f KiB, floor %.0f KiB, ratio %.2f (target <= %.1f) %s\n",
              gIdleRssKib[kClient], gIdleRssKib[kBaseline], memoryRatio, kMemoryTarget,
              memoryRatio <= kMemoryTarget ? "ok" : "OVER");
  const double referenceMs = median(gFirstFrameMs[kReference]);
  const double referenceKib = gIdleRssKib[kReference];
  std::printf(
      "reference, the floor with the first page's text styles and one HTTPS request: first frame %.1f ms, "
      "%.2fx the floor, the client beyond it %+.1f ms; idle memory %.0f KiB, %.2fx the floor, the client "
      "beyond it %+.0f KiB\n",
      referenceMs, referenceMs / median(gFirstFrameMs[kBaseline]), median(gFirstFrameMs[kClient]) - referenceMs,
      referenceKib, referenceKib / gIdleRssKib[kBaseline], gIdleRssKib[kClient] - referenceKib);
  printMappingDifferences(kBaseline, "floor", 256);
  printMappingDifferences(kReference, "reference", 128);
  bench::reportTarget("start-up: first frame / bare window", bench::formatted("%.2fx", timeRatio),
                      bench::formatted("<= %.2fx", kTimeTarget), timeRatio <= kTimeTarget);
  bench::reportTarget("start-up: idle memory / bare window", bench::formatted("%.2fx", memoryRatio),
                      bench::formatted("<= %.2fx", kMemoryTarget), memoryRatio <= kMemoryTarget);
}
BENCHMARK(BM_StartupRatios)->Iterations(1);

}  // namespace

#pragma once

// The AmneziaWG engine over the Windows host tools in a temporary folder, on virtual time, with
// a scripted process runner and a fake probe.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <deque>
#include <map>
#include <stdexcept>
#include <vector>

#include "core/async/manual_scheduler.h"
#include "core/tunnel/engines/amneziawg_engine.h"
#include "core/tunnel/engines/windows_awg_host_tools.h"
#include "support/fake_process_runner.h"
#include "support/fake_wireguard_plugin.h"

namespace tarnek::testing {

// Answers each program (and first argument) from its own list, in order, the last answer
// repeating; unscripted runs succeed with no output. Every run is recorded.
class ScriptedRunner final : public ProcessRunner {
 public:
  struct Answer {
    ProcessResult result = FakeProcessRunner::ok();
    Millis delay{0};
    bool throws = false;
  };

  explicit ScriptedRunner(Scheduler& scheduler) : scheduler_(scheduler) {}

  void script(const QString& program, const QString& firstArg, std::vector<Answer> answers) {
    scripts_[{program, firstArg}] = std::deque<Answer>(answers.begin(), answers.end());
  }

  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    calls.push_back(request);
    if (onRun) onRun(request);
    Answer answer;
    auto it = scripts_.find({request.program, request.arguments.value(0)});
    if (it == scripts_.end()) it = scripts_.find({request.program, QString()});
    if (it != scripts_.end() && !it->second.empty()) {
      answer = it->second.front();
      if (it->second.size() > 1) it->second.pop_front();
    }
    if (answer.delay > Millis(0)) co_await scheduler_.sleep(answer.delay);
    if (answer.throws) throw std::runtime_error("the process runner failed");
    co_return answer.result;
  }

  int count(const QString& program, const QString& firstArg = {}) const {
    int n = 0;
    for (const auto& c : calls) n += c.program == program && (firstArg.isEmpty() || c.arguments.value(0) == firstArg);
    return n;
  }

  std::vector<ProcessRequest> calls;
  std::function<void(const ProcessRequest&)> onRun;

 private:
  Scheduler& scheduler_;
  std::map<std::pair<QString, QString>, std::deque<Answer>> scripts_;
};

inline ScriptedRunner::Answer answer(ProcessResult r, Millis delay = Millis(0)) { return {std::move(r), delay, false}; }
inline ScriptedRunner::Answer throwing() { return {FakeProcessRunner::ok(), Millis(0), true}; }

// A configuration with all nine obfuscation values.
inline TunnelConfig sampleAmneziaWgConfig() {
  TunnelConfig c = sampleWireGuardConfig();
  c.obfuscation = ObfuscationConfig{4, 40, 70, 0, 0, 1, 2, 3, 4};
  return c;
}

struct AwgRig {
  ManualScheduler scheduler;
  QTemporaryDir dir;
  std::shared_ptr<ScriptedRunner> runner = std::make_shared<ScriptedRunner>(scheduler);
  std::shared_ptr<WindowsAwgHostTools> host;
  std::shared_ptr<AmneziaWgEngine> engine;
  std::optional<QString> binary = QStringLiteral("C:\\Program Files\\TarnekVPN\\bin\\amneziawg.exe");
  std::deque<bool> probeAnswers;  // the last repeats; empty: the probe fails
  int probes = 0;
  int purges = 0;
  int resolves = 0;

  const QString awg = *binary;
  const QString sc = QStringLiteral("C:\\Windows\\System32\\sc.exe");
  const QString icacls = QStringLiteral("C:\\Windows\\System32\\icacls.exe");
  const QString ps = QStringLiteral("C:\\Windows\\System32\\WindowsPowerShell\\v1.0\\powershell.exe");

  AwgRig() {
    WindowsAwgHostTools::Options ho;
    ho.folder = dir.filePath(QStringLiteral("TarnekVPN"));
    ho.purgeStaleService = [this](std::shared_ptr<ProcessRunner> r) -> QCoro::Task<void> {
      // The purge runs with the engine's own runner.
      if (r == runner) ++purges;
      co_return;
    };
    host = std::make_shared<WindowsAwgHostTools>(runner, ho);
    AmneziaWgEngine::Options eo;
    eo.scheduler = &scheduler;
    eo.runner = runner;
    eo.resolveBinary = [this]() -> QCoro::Task<std::optional<QString>> {
      ++resolves;
      std::optional<QString> found = binary;  // a copy: `co_return member` may move from it
      co_return found;
    };
    eo.probe = [this]() -> QCoro::Task<bool> {
      ++probes;
      bool reached = false;
      if (!probeAnswers.empty()) {
        reached = probeAnswers.front();
        if (probeAnswers.size() > 1) probeAnswers.pop_front();
      }
      co_return reached;
    };
    engine = std::make_shared<AmneziaWgEngine>(host, eo);
    arrangeHealthy();
  }

  // The service runs and the adapter counts return traffic after the first reading.
  void arrangeHealthy() {
    runner->script(sc, QStringLiteral("query"),
                   {answer(FakeProcessRunner::ok("SERVICE_NAME: AmneziaWGTunnel$tarnekawg\r\n"
                                                 "        STATE              : 4  RUNNING\r\n"))});
    runner->script(ps, {}, {answer(FakeProcessRunner::ok("0\r\n0\r\n")), answer(FakeProcessRunner::ok("1200\r\n340\r\n"))});
  }

  // Every file below the temporary folder that contains `text`.
  QStringList filesHolding(const QString& text) const {
    QStringList found;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
      QFile f(it.next());
      if (f.open(QIODevice::ReadOnly) && f.readAll().contains(text.toUtf8())) found << f.fileName();
    }
    return found;
  }
};

}  // namespace tarnek::testing

#pragma once

#include <utility>
#include <QCoro/QCoroTask>
#include <deque>
#include <functional>
#include <vector>

#include "core/platform/process_runner.h"

namespace tarnek::testing {

// Records every run and answers from a script: first a matching rule, then the queue, then
// `fallback`. A result with started=false stands for a program that cannot be started.
class FakeProcessRunner final : public ProcessRunner {
 public:
  struct Rule {
    std::function<bool(const ProcessRequest&)> matches;
    ProcessResult result;
  };

  QCoro::Task<ProcessResult> run(ProcessRequest request) override {
    calls.push_back(request);
    for (const auto& rule : rules) {
      if (rule.matches(request)) co_return rule.result;
    }
    if (!queue.empty()) {
      ProcessResult r = queue.front();
      queue.pop_front();
      co_return r;
    }
    co_return std::as_const(fallback);
  }

  // Answers `result` for runs of `program` (exact match) whose first argument is `firstArg`
  // (any when empty).
  void on(const QString& program, const QString& firstArg, ProcessResult result) {
    rules.push_back({[program, firstArg](const ProcessRequest& r) {
                       return r.program == program && (firstArg.isEmpty() || r.arguments.value(0) == firstArg);
                     },
                     std::move(result)});
  }

  static ProcessResult ok(QByteArray out = {}) {
    ProcessResult r;
    r.started = true;
    r.exitCode = 0;
    r.standardOutput = std::move(out);
    return r;
  }
  static ProcessResult exit(int code, QByteArray err = {}) {
    ProcessResult r;
    r.started = true;
    r.exitCode = code;
    r.standardError = std::move(err);
    return r;
  }
  static ProcessResult notStarted() { return ProcessResult{}; }

  std::vector<ProcessRequest> calls;
  std::vector<Rule> rules;
  std::deque<ProcessResult> queue;
  ProcessResult fallback = ok();
};

}  // namespace tarnek::testing

/*
 * Implements a connection repository that answers from scripts instead of a server. An operation
 * logs its name with the scheduler's time, takes its answer, then sleeps for its script's delay
 * before returning it. The two connect operations also keep the request they were given, so a test
 * can compare what was asked with when it was asked.
 */
#include "support/fake_connection_repository.h"

namespace tarnek::testing {

// Without a script, both connect calls fail with INTERNAL_ERROR, while disconnect and status
// succeed.
FakeConnectionRepository::FakeConnectionRepository(Scheduler& scheduler)
    : connectScript{{}, fail("INTERNAL_ERROR", "not scripted")},
      multiScript{{}, fail("INTERNAL_ERROR", "not scripted")},
      disconnectScript{{}, Success{DisconnectResult{}}},
      statusScript{{}, Success{ConnectionStatus{true, std::nullopt}}},
      scheduler_(scheduler) {}

QCoro::Task<void> FakeConnectionRepository::wait(Millis d) {
  if (d.count() > 0) co_await scheduler_.sleep(d);
}

void FakeConnectionRepository::log(const char* what) {
  calls << QStringLiteral("%1@%2").arg(QLatin1String(what)).arg(scheduler_.monotonic().count());
}

QCoro::Task<Result<ConnectionConfig>> FakeConnectionRepository::connect(SessionRequest request) {
  log("connect");
  connectRequests.push_back(request);
  // The answer is taken before the wait, so overlapping calls get queued answers in call order,
  // and scripting a new answer during the delay does not change this one.
  Result<ConnectionConfig> r = connectScript.next();
  co_await wait(connectScript.delay);
  co_return r;
}

QCoro::Task<Result<MultiProfileConnectResponse>> FakeConnectionRepository::connectMultiProfile(SessionRequest request) {
  log("multi");
  multiRequests.push_back(request);
  Result<MultiProfileConnectResponse> r = multiScript.next();
  co_await wait(multiScript.delay);
  co_return r;
}

QCoro::Task<Result<DisconnectResult>> FakeConnectionRepository::disconnect(QString, QString) {
  log("disconnect");
  Result<DisconnectResult> r = disconnectScript.next();
  co_await wait(disconnectScript.delay);
  co_return r;
}

QCoro::Task<Result<ConnectionStatus>> FakeConnectionRepository::getStatus(std::optional<QString>) {
  log("status");
  Result<ConnectionStatus> r = statusScript.next();
  co_await wait(statusScript.delay);
  co_return r;
}

int FakeConnectionRepository::count(const QString& name) const {
  int n = 0;
  // The '@' ends the name, so "connect" matches "connect@0" but not a longer name that starts the
  // same way.
  for (const auto& c : calls) n += c.startsWith(name + QLatin1Char('@')) ? 1 : 0;
  return n;
}

}  // namespace tarnek::testing

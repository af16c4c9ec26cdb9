#pragma once

#include <QStringList>
#include <deque>
#include <vector>

#include "core/async/scheduler.h"
#include "features/connection/domain/connection_repository.h"

namespace tarnek::testing {

// Scripted ConnectionRepository: each call takes its next queued answer (or the standing one),
// after the call's delay on the scheduler, and is logged with the virtual time.
class FakeConnectionRepository final : public ConnectionRepository {
 public:
  template <class T>
  struct Script {
    std::deque<Result<T>> queue;
    Result<T> standing;
    Millis delay{0};
    Result<T> next() {
      if (queue.empty()) return standing;
      Result<T> r = queue.front();
      queue.pop_front();
      return r;
    }
  };

  explicit FakeConnectionRepository(Scheduler& scheduler);

  QCoro::Task<Result<ConnectionConfig>> connect(SessionRequest request) override;
  QCoro::Task<Result<MultiProfileConnectResponse>> connectMultiProfile(SessionRequest request) override;
  QCoro::Task<Result<DisconnectResult>> disconnect(QString connectionId, QString deviceId) override;
  QCoro::Task<Result<ConnectionStatus>> getStatus(std::optional<QString> deviceId) override;

  int count(const QString& name) const;

  Script<ConnectionConfig> connectScript;
  Script<MultiProfileConnectResponse> multiScript;
  Script<DisconnectResult> disconnectScript;
  Script<ConnectionStatus> statusScript;
  std::vector<SessionRequest> connectRequests;
  std::vector<SessionRequest> multiRequests;
  QStringList calls;  // "connect@0", "multi@0", "disconnect@0", "status@30000"

 private:
  QCoro::Task<void> wait(Millis d);
  void log(const char* what);
  Scheduler& scheduler_;
};

}  // namespace tarnek::testing

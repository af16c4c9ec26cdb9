#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/scheduler.h"

class QTcpServer;
class QTcpSocket;

namespace tarnek::desktop {

// One fixed handshake line read from a peer as its bytes arrive, in pieces of any size. Nothing
// beyond the line is taken; the first byte that differs refuses the peer for good.
class HandshakeLine {
 public:
  enum class State { Partial, Matched, Refused };

  explicit HandshakeLine(QByteArray expected) : expected_(std::move(expected)) {}

  // The most bytes still to read.
  qsizetype wanted() const { return state_ == State::Partial ? expected_.size() - received_.size() : 0; }
  State feed(const QByteArray& chunk);
  State state() const { return state_; }

 private:
  QByteArray expected_;
  QByteArray received_;
  State state_ = State::Partial;
};

// Ports and time limit of the guard.
struct SingleInstanceOptions {
  int port = 47615;
  std::vector<int> fallbackPorts{48915, 49717};
  // Limit for a later copy to connect and be acknowledged, and for a connected peer to say hello.
  Millis handshakeLimit{1000};
};

// At most one client per machine: the first copy holds a listening socket on a loopback port;
// a later copy connects, says hello, gets the acknowledgement and exits. A listener that does
// not acknowledge (another program) does not count: the next port is tried.
class SingleInstanceGuard final : public QObject {
  Q_OBJECT
 public:
  using Options = SingleInstanceOptions;

  static QByteArray hello();
  static QByteArray acknowledgement();

  SingleInstanceGuard(Scheduler& scheduler, std::function<QCoro::Task<void>()> onOtherInstance,
                      Options options = {});
  ~SingleInstanceGuard() override;

  // True: this copy is the only one (or no port could decide, and it runs without a guard);
  // false: another copy runs and has been told to come to the front.
  QCoro::Task<bool> tryAcquire();

  // The port held, absent while no guard is held.
  std::optional<int> boundPort() const;

 private:
  // true = bound here; false = our other copy acknowledged; absent = this port cannot decide.
  QCoro::Task<std::optional<bool>> intentarEn(int port);
  QCoro::Task<std::optional<bool>> askRunningCopy(int port);
  void acceptPending();
  void serve(QTcpSocket* peer);

  Scheduler& scheduler_;
  std::function<QCoro::Task<void>()> onOtherInstance_;
  Options options_;
  std::unique_ptr<QTcpServer> server_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek::desktop

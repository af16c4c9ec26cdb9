/*
 * Lets the copies of the program on one machine find each other through loopback ports.
 * tryAcquire() goes through the ports in order: it binds one and keeps the server, or asks whoever
 * holds it with a short handshake. The copy that holds the server answers such peers in serve()
 * and then runs onOtherInstance_. Both sides check the peer's line with HandshakeLine and are
 * bounded by the same time limit. The work runs on the event loop, which must be running for a
 * handshake to finish.
 */
#include "core/platform/desktop/single_instance.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <coroutine>

#include "core/async/tasks.h"

namespace tarnek::desktop {

namespace {

// One outgoing handshake: connect, send hello, read the acknowledgement, all within a limit.
struct Handshake {
  std::optional<bool> result;  // false = acknowledged by our other copy
  bool done = false;
  std::coroutine_handle<> waiter;
  HandshakeLine answer{SingleInstanceGuard::acknowledgement()};
  std::unique_ptr<QTcpSocket> socket;
  TimerHandle timer;

  // Data, error, disconnection and timeout all end here, and the first one wins. The socket's
  // signals are disconnected before abort() so that it cannot report back, and deletion is
  // deferred because this may run inside one of its signals.
  void finish(std::optional<bool> answer) {
    if (done) return;
    done = true;
    result = answer;
    timer.cancel();
    if (socket) {
      socket->disconnect();
      socket->abort();
      socket.release()->deleteLater();
    }
    // Resume on a later turn: never inside the socket's own signal handler.
    if (auto h = std::exchange(waiter, nullptr)) postToLoop([h] { h.resume(); });
  }
};

// Keeps its own copy of the function in the coroutine frame, so whatever the function captured
// lives until its task has finished.
QCoro::Task<void> runAction(std::function<QCoro::Task<void>()> action) { co_await action(); }

struct HandshakeAwaiter {
  std::shared_ptr<Handshake> state;
  // If the handshake has already ended, the coroutine does not suspend; nobody would resume it.
  bool await_ready() const noexcept { return state->done; }
  void await_suspend(std::coroutine_handle<> h) { state->waiter = h; }
  void await_resume() const noexcept {}
};

}  // namespace

HandshakeLine::State HandshakeLine::feed(const QByteArray& chunk) {
  if (state_ != State::Partial) return state_;
  // Cut to what is missing, so received_ never outgrows the line. Of the 25-byte acknowledgement,
  // a first piece "TARNEK" stays Partial with 19 bytes wanted; an "X" after it gives Refused.
  received_ += chunk.left(wanted());
  if (!expected_.startsWith(received_)) state_ = State::Refused;
  else if (received_.size() == expected_.size()) state_ = State::Matched;
  return state_;
}

QByteArray SingleInstanceGuard::hello() { return QByteArrayLiteral("TARNEKVPN-INSTANCE/1 HELLO\n"); }
QByteArray SingleInstanceGuard::acknowledgement() { return QByteArrayLiteral("TARNEKVPN-INSTANCE/1 ACK\n"); }

SingleInstanceGuard::SingleInstanceGuard(Scheduler& scheduler, std::function<QCoro::Task<void>()> onOtherInstance,
                                         Options options)
    : scheduler_(scheduler), onOtherInstance_(std::move(onOtherInstance)), options_(std::move(options)) {}

SingleInstanceGuard::~SingleInstanceGuard() { *alive_ = false; }

std::optional<int> SingleInstanceGuard::boundPort() const {
  if (!server_ || !server_->isListening()) return std::nullopt;
  return int(server_->serverPort());
}

QCoro::Task<bool> SingleInstanceGuard::tryAcquire() {
  std::vector<int> ports{options_.port};
  ports.insert(ports.end(), options_.fallbackPorts.begin(), options_.fallbackPorts.end());
  // With the default ports, if another program holds 47615 and does not acknowledge, 48915 is
  // tried; binding that one returns true.
  for (int port : ports) {
    const std::optional<bool> answer = co_await intentarEn(port);
    if (answer) co_return *answer;
  }
  co_return true;
}

QCoro::Task<std::optional<bool>> SingleInstanceGuard::intentarEn(int port) {
  // Checked before the cast to quint16, which would turn 65536 into 0, and listening on port 0
  // means any free port.
  if (port < 1 || port > 65535) co_return std::nullopt;
  auto server = std::make_unique<QTcpServer>();
  server->setMaxPendingConnections(8);
  if (server->listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) {
    connect(server.get(), &QTcpServer::newConnection, this, &SingleInstanceGuard::acceptPending);
    server_ = std::move(server);
    co_return true;
  }
  // Any bind failure: somebody holds the port. Ask whether it is our other copy.
  server.reset();
  co_return co_await askRunningCopy(port);
}

QCoro::Task<std::optional<bool>> SingleInstanceGuard::askRunningCopy(int port) {
  auto state = std::make_shared<Handshake>();
  state->socket = std::make_unique<QTcpSocket>();
  QTcpSocket* socket = state->socket.get();
  // The handlers hold weak pointers because the handshake owns the socket and the socket owns its
  // connections; strong ones would form a cycle. The waiting coroutine keeps the handshake alive.
  const std::weak_ptr<Handshake> weak = state;

  QObject::connect(socket, &QTcpSocket::connected, socket, [socket] { socket->write(hello()); });
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak, socket] {
    auto s = weak.lock();
    if (!s || s->done) return;
    const auto read = s->answer.feed(socket->read(s->answer.wanted()));
    if (read == HandshakeLine::State::Refused) s->finish(std::nullopt);
    else if (read == HandshakeLine::State::Matched) s->finish(false);
  });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, [weak] {
    if (auto s = weak.lock()) s->finish(std::nullopt);
  });
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [weak] {
    if (auto s = weak.lock()) s->finish(std::nullopt);
  });
  state->timer = scheduler_.singleShot(options_.handshakeLimit, [weak] {
    if (auto s = weak.lock()) s->finish(std::nullopt);
  });
  // Started last, when the handlers and the timer are in place, so that even an immediate failure
  // is noticed.
  socket->connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));

  HandshakeAwaiter awaiter{state};
  co_await awaiter;
  co_return state->result;
}

void SingleInstanceGuard::acceptPending() {
  // One newConnection signal may stand for several peers, so the queue is emptied each time.
  while (server_ && server_->hasPendingConnections()) {
    if (QTcpSocket* peer = server_->nextPendingConnection()) serve(peer);
  }
}

// A peer gets the handshake limit to say hello; only a correct hello is acknowledged and brings
// the window forward. The connection is closed in every case.
void SingleInstanceGuard::serve(QTcpSocket* peer) {
  struct Peer {
    HandshakeLine greeting{hello()};
    TimerHandle timer;
  };
  auto state = std::make_shared<Peer>();
  // Becomes null once the socket is deleted, so a timer that fires late finds nothing to drop.
  QPointer<QTcpSocket> guarded(peer);
  const auto drop = [guarded] {
    if (!guarded) return;
    guarded->disconnect();
    guarded->abort();
    guarded->deleteLater();
  };
  state->timer = scheduler_.singleShot(options_.handshakeLimit, drop);
  connect(peer, &QTcpSocket::disconnected, peer, [drop, state] {
    state->timer.cancel();
    drop();
  });
  // Bound to the guard, not the peer, because the handler uses the guard's members and must stop
  // with it.
  connect(peer, &QTcpSocket::readyRead, this, [this, peer, state, drop] {
    const auto read = state->greeting.feed(peer->read(state->greeting.wanted()));
    if (read == HandshakeLine::State::Refused) {
      state->timer.cancel();
      drop();
      return;
    }
    if (read != HandshakeLine::State::Matched) return;
    state->timer.cancel();
    // Removes the handlers above, so bytes after the hello cause nothing more and the action is
    // posted once per peer.
    peer->disconnect();
    peer->write(acknowledgement());
    // Close once the acknowledgement is out; abort if the peer never reads it.
    connect(peer, &QTcpSocket::disconnected, peer, &QObject::deleteLater);
    peer->disconnectFromHost();
    // If the socket is already closed, no disconnected signal will come to delete it.
    if (peer->state() == QAbstractSocket::UnconnectedState) peer->deleteLater();
    scheduler_.singleShot(options_.handshakeLimit, drop).detach();
    if (onOtherInstance_) {
      // Posted with its own copy of the action, so it runs after this handler has returned and is
      // skipped if the guard is gone by then.
      postToLoop([action = onOtherInstance_, alive = alive_] {
        if (*alive) fireAndForget(runAction(action));
      });
    }
  });
}

}  // namespace tarnek::desktop

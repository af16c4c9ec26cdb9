#include "core/platform/desktop/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <memory>
#include <vector>

#include "core/platform/desktop/loopback_ports.h"
#include "support/task_probe.h"

namespace tarnek::desktop {
namespace {

using tarnek::testing::freeLoopbackPorts;
using tarnek::testing::spinUntil;

// Shorter than the one-second default, because cases with a silent or half-finished peer have to
// wait for the limit to run out.
constexpr Millis kShortLimit{300};

// A listener that is not ours: accepts and optionally answers `reply`, never acknowledges.
class ForeignListener {
 public:
  // Throws when the port cannot be taken, so a case never goes on without its foreign listener.
  // `reply` is captured by value because the handler runs long after the constructor has returned.
  explicit ForeignListener(int port, QByteArray reply = {}) {
    if (!server_.listen(QHostAddress(QHostAddress::LocalHost), quint16(port))) throw std::runtime_error("busy");
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this, reply] {
      // One newConnection signal may stand for several pending sockets, hence the loop. The
      // sockets are kept and left open, so the guard meets a peer that stays connected and not one
      // that hangs up.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        if (!reply.isEmpty()) s->write(reply);
        peers_.push_back(s);
      }
    });
  }

 private:
  QTcpServer server_;
  // Not owned here: Qt makes each pending socket a child of `server_`, which deletes it.
  std::vector<QTcpSocket*> peers_;
};

struct Counter {
  int calls = 0;
  // The returned function holds a pointer to this counter, so the counter must outlive the guard
  // it is given to. The tests therefore declare counters before guards.
  std::function<QCoro::Task<void>()> action() {
    return [this]() -> QCoro::Task<void> {
      ++calls;
      co_return;
    };
  }
};

// The first port becomes the main one and the rest the fallbacks, in order. With a single port the
// fallback list is empty, and an empty vector makes `at(0)` throw.
SingleInstanceGuard::Options optionsFor(const std::vector<int>& ports) {
  return {.port = ports.at(0),
          .fallbackPorts = std::vector<int>(ports.begin() + 1, ports.end()),
          .handshakeLimit = kShortLimit};
}

// Literal values on purpose: two copies can meet only on a port that both of them try, so a change
// to these defaults has to show up here.
TEST(SingleInstanceGuardTest, DefaultsAreTheThreeLoopbackPortsAndOneSecond) {
  const SingleInstanceGuard::Options defaults;
  EXPECT_EQ(defaults.port, 47615);
  EXPECT_EQ(defaults.fallbackPorts, (std::vector<int>{48915, 49717}));
  EXPECT_EQ(defaults.handshakeLimit, Millis(1000));
}

TEST(SingleInstanceGuardTest, SecondCopyIsAcknowledgedAndTheFirstComesToTheFront) {
  const auto ports = freeLoopbackPorts(3);
  Counter first, second;
  SingleInstanceGuard a(Scheduler::system(), first.action(), optionsFor(ports));
  SingleInstanceGuard b(Scheduler::system(), second.action(), optionsFor(ports));

  // `a` must hold the port before `b` tries, otherwise there is nobody to acknowledge `b`.
  EXPECT_TRUE(tarnek::testing::waitFor(a.tryAcquire()));
  EXPECT_EQ(a.boundPort(), ports[0]);

  EXPECT_FALSE(tarnek::testing::waitFor(b.tryAcquire()));
  EXPECT_EQ(b.boundPort(), std::nullopt);
  // The false result in `b` does not prove that the action in `a` has already run, so the event
  // loop is spun until the count moves.
  spinUntil([&] { return first.calls == 1; });
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);

  // A third start signals again.
  SingleInstanceGuard c(Scheduler::system(), {}, optionsFor(ports));
  EXPECT_FALSE(tarnek::testing::waitFor(c.tryAcquire()));
  spinUntil([&] { return first.calls == 2; });
  EXPECT_EQ(first.calls, 2);
}

TEST(SingleInstanceGuardTest, ListenersThatAreNotOursMoveTheGuardToTheNextPort) {
  struct Case {
    const char* name;
    QByteArray reply;
  } cases[] = {
      {"silent listener", {}},
      {"answers something else", QByteArrayLiteral("SSH-2.0-OpenSSH\r\n")},
      {"answers a truncated acknowledgement", SingleInstanceGuard::acknowledgement().left(5)},
  };
  // Fresh ports and a fresh listener per case keep one reply from affecting the next. The
  // five-byte case shows that a mere prefix of the acknowledgement does not count as a running
  // copy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ports = freeLoopbackPorts(3);
    ForeignListener foreign(ports[0], c.reply);
    SingleInstanceGuard guard(Scheduler::system(), {}, optionsFor(ports));
    EXPECT_TRUE(tarnek::testing::waitFor(guard.tryAcquire()));
    EXPECT_EQ(guard.boundPort(), ports[1]);
  }
}

TEST(SingleInstanceGuardTest, PortBoundButNotListeningIsUndecided) {
  const auto ports = freeLoopbackPorts(3);
  // Bound without listening: our bind fails and a connect is refused.
  QTcpSocket holder;
  ASSERT_TRUE(holder.bind(QHostAddress(QHostAddress::LocalHost), quint16(ports[0])));
  SingleInstanceGuard guard(Scheduler::system(), {}, optionsFor(ports));
  EXPECT_TRUE(tarnek::testing::waitFor(guard.tryAcquire()));
  EXPECT_EQ(guard.boundPort(), ports[1]);
}

TEST(SingleInstanceGuardTest, AllPortsUndecidedRunsWithoutAGuard) {
  const auto ports = freeLoopbackPorts(3);
  ForeignListener f0(ports[0]), f1(ports[1]), f2(ports[2]);
  SingleInstanceGuard guard(Scheduler::system(), {}, optionsFor(ports));
  EXPECT_TRUE(tarnek::testing::waitFor(guard.tryAcquire()));
  // True from `tryAcquire` means that this copy may run, not that it holds a port. With three
  // silent listeners no port is left to bind, so `boundPort` stays empty.
  EXPECT_EQ(guard.boundPort(), std::nullopt);
}

TEST(SingleInstanceGuardTest, InvalidPortsAreSkipped) {
  const auto ports = freeLoopbackPorts(1);
  // Neither 0 nor 70000 is a usable port number. Cut down to 16 bits, 70000 would become 4464, so
  // the range has to be checked before any conversion.
  SingleInstanceGuard guard(Scheduler::system(), {}, {.port = 0, .fallbackPorts = {70000, ports[0]}});
  EXPECT_TRUE(tarnek::testing::waitFor(guard.tryAcquire()));
  EXPECT_EQ(guard.boundPort(), ports[0]);
}

// Connects to the guard, sends `bytes`, and reports what came back once the guard closed.
QByteArray exchange(int port, const QByteArray& bytes, bool& closed) {
  QTcpSocket peer;
  QByteArray received;
  closed = false;
  // Both handlers are connected before the connection starts, so no early data or close is missed.
  // They capture locals by reference, which works because `peer` is declared in the same function
  // and does not outlive the call.
  QObject::connect(&peer, &QTcpSocket::readyRead, &peer, [&] { received += peer.readAll(); });
  QObject::connect(&peer, &QTcpSocket::disconnected, &peer, [&] { closed = true; });
  peer.connectToHost(QHostAddress(QHostAddress::LocalHost), quint16(port));
  spinUntil([&] { return peer.state() == QAbstractSocket::ConnectedState; });
  if (!bytes.isEmpty()) peer.write(bytes);
  // If the wait ends before the guard hangs up, `closed` stays false and the caller's check on it
  // fails.
  spinUntil([&] { return closed; });
  return received;
}

TEST(SingleInstanceGuardTest, OnlyACorrectHelloIsAcknowledgedAndEveryConnectionIsClosed) {
  const struct {
    const char* name;
    QByteArray sent;
    bool acknowledged;
  } cases[] = {
      {"hello", SingleInstanceGuard::hello(), true},
      {"nothing (closed after the limit)", {}, false},
      {"wrong bytes", QByteArrayLiteral("GET / HTTP/1.1\r\n\r\n"), false},
      {"half a hello (closed after the limit)", SingleInstanceGuard::hello().left(8), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto ports = freeLoopbackPorts(1);
    Counter running;
    SingleInstanceGuard guard(Scheduler::system(), running.action(), optionsFor(ports));
    ASSERT_TRUE(tarnek::testing::waitFor(guard.tryAcquire()));

    bool closed = false;
    const QByteArray answer = exchange(ports[0], c.sent, closed);
    EXPECT_TRUE(closed);
    EXPECT_EQ(answer, c.acknowledged ? SingleInstanceGuard::acknowledgement() : QByteArray());
    // The second argument bounds the wait. An expected call gets up to 3000, while for a refused
    // peer the condition should never hold, so the whole wait is spent and is kept to 100.
    spinUntil([&] { return running.calls > 0; }, c.acknowledged ? 3000 : 100);
    EXPECT_EQ(running.calls, c.acknowledged ? 1 : 0);
  }
}

TEST(SingleInstanceGuardTest, AFailingActionIsIgnoredAndTheGuardKeepsServing) {
  const auto ports = freeLoopbackPorts(1);
  int calls = 0;
  SingleInstanceGuard guard(
      Scheduler::system(),
      [&calls]() -> QCoro::Task<void> {
        ++calls;
        // The unreachable `co_return` after this makes the lambda a coroutine. Without it the
        // exception would leave the plain call instead of travelling through the task.
        throw std::runtime_error("window gone");
        co_return;
      },
      optionsFor(ports));
  ASSERT_TRUE(tarnek::testing::waitFor(guard.tryAcquire()));
  // The second round is the real check: it succeeds only if the exception from the first left the
  // guard listening and answering.
  for (int i = 1; i <= 2; ++i) {
    SingleInstanceGuard next(Scheduler::system(), {}, optionsFor(ports));
    EXPECT_FALSE(tarnek::testing::waitFor(next.tryAcquire()));
    spinUntil([&] { return calls == i; });
    EXPECT_EQ(calls, i);
  }
}


// The handshake reader, piece by piece: `wanted` never reaches past the line, so a peer's extra
// bytes stay unread, and one wrong byte refuses the peer whatever follows.
struct LineCase {
  const char* name;
  std::vector<QByteArray> pieces;
  HandshakeLine::State expected;
  qsizetype taken;  // bytes the reader took in all
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }

class HandshakeLineTable : public ::testing::TestWithParam<LineCase> {};

TEST_P(HandshakeLineTable, Decides) {
  const LineCase& c = GetParam();
  HandshakeLine line(SingleInstanceGuard::hello());
  qsizetype taken = 0;
  for (const QByteArray& piece : c.pieces) {
    // Plays the part of a socket read that asks for no more than `wanted()`. A piece of hello plus
    // "more" is cut to the hello, so `taken` ends at the hello's length.
    const QByteArray given = piece.left(line.wanted());
    taken += given.size();
    line.feed(given);
  }
  EXPECT_EQ(line.state(), c.expected);
  EXPECT_EQ(taken, c.taken);
}

const QByteArray kHello = SingleInstanceGuard::hello();

// `taken` shows when the reader stops asking. A wrong first byte still costs the full length,
// since the piece was cut before any byte was judged. In "refusedForGood" the first 11 bytes are
// taken and the correct hello after them adds 0, so a refused reader must want nothing more.
INSTANTIATE_TEST_SUITE_P(
    Pieces, HandshakeLineTable,
    ::testing::Values(LineCase{"whole", {kHello}, HandshakeLine::State::Matched, kHello.size()},
                      LineCase{"byteByByte", [] {
                                 std::vector<QByteArray> bytes;
                                 // Matches only if the reader keeps its position from one `feed`
                                 // to the next.
                                 for (char b : kHello) bytes.push_back(QByteArray(1, b));
                                 return bytes;
                               }(),
                               HandshakeLine::State::Matched, kHello.size()},
                      LineCase{"emptyPiecesFirst", {{}, {}, kHello}, HandshakeLine::State::Matched, kHello.size()},
                      LineCase{"extraBytesStayUnread", {kHello + "more"}, HandshakeLine::State::Matched, kHello.size()},
                      LineCase{"prefixOnly", {kHello.left(9)}, HandshakeLine::State::Partial, 9},
                      LineCase{"wrongFirstByte", {"X" + kHello.mid(1)}, HandshakeLine::State::Refused, kHello.size()},
                      LineCase{"refusedForGood", {"TARNEKVPN-X", kHello}, HandshakeLine::State::Refused, 11},
                      LineCase{"acknowledgementIsNoHello", {SingleInstanceGuard::acknowledgement()},
                               HandshakeLine::State::Refused, SingleInstanceGuard::acknowledgement().size()}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tarnek::desktop

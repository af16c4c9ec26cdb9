// The real socket probes against loopback servers in this process. Each probe ends inside one of
// its socket's signals; the socket must outlive that emit (run under valgrind or ASan to see it).

#include <gtest/gtest.h>

#include <QTcpServer>
#include <QTcpSocket>

#include "core/async/scheduler.h"
#include "core/tunnel/engines/connectivity_probe.h"
#include "features/connection/domain/transport_health_monitor.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;

namespace {

enum class Peer { answers204, closesAtOnce, answersGarbage, nobodyListens };

struct Case {
  const char* name;
  Peer peer;
  ProbeOutcome tcp;
  bool http;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// A loopback server that treats each connection as `peer` says.
class LoopbackPeer {
 public:
  explicit LoopbackPeer(Peer peer) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost));
    port_ = server_.serverPort();
    if (peer == Peer::nobodyListens) {
      server_.close();  // the port was just free: nothing answers there now
      return;
    }
    QObject::connect(&server_, &QTcpServer::newConnection, [this, peer] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        if (peer == Peer::closesAtOnce) {
          s->disconnectFromHost();
          continue;
        }
        QObject::connect(s, &QTcpSocket::readyRead, s, [s, peer] {
          if (!s->readAll().contains("\r\n\r\n")) return;
          s->write(peer == Peer::answers204 ? "HTTP/1.1 204 No Content\r\nContent-Length: 0\r\n\r\n" : "nope\r\n\r\n");
          s->disconnectFromHost();
        });
      }
    });
  }
  quint16 port() const { return port_; }

 private:
  QTcpServer server_;
  quint16 port_ = 0;
};

class SocketProbes : public ::testing::TestWithParam<Case> {};

}  // namespace

TEST_P(SocketProbes, EndWithTheSocketStillAlive) {
  const Case& c = GetParam();
  LoopbackPeer peer(c.peer);
  const TcpProbe tcp = qtTcpProbe(Scheduler::system());
  EXPECT_EQ(tt::waitFor(tcp(QStringLiteral("127.0.0.1"), peer.port(), Millis(3000)), 10000), c.tcp);
  const ConnectivityProbeTarget target{QStringLiteral("127.0.0.1"), peer.port(), Millis(1000)};
  EXPECT_EQ(tt::waitFor(probeConnectivity(target), 15000), c.http);
  // Several in a row, as the health monitor does while connected.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(tt::waitFor(tcp(QStringLiteral("127.0.0.1"), peer.port(), Millis(3000)), 10000), c.tcp);
}

INSTANTIATE_TEST_SUITE_P(Peers, SocketProbes,
                         ::testing::Values(Case{"answers 204", Peer::answers204, ProbeOutcome::connected, true},
                                           Case{"closes at once", Peer::closesAtOnce, ProbeOutcome::connected, false},
                                           Case{"answers garbage", Peer::answersGarbage, ProbeOutcome::connected, false},
                                           Case{"nobody listens", Peer::nobodyListens, ProbeOutcome::socketError, false}),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n) if (ch == ' ') ch = '_';
                           return n;
                         });

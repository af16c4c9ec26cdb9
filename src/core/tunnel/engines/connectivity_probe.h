#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <chrono>

namespace tarnek {

// Plain HTTP GET of http://<host>:<port>/generate_204: 3 s to connect, 3 s to send, 3 s for the
// response head; the body is read to its end and ignored. Any complete response counts.
struct ConnectivityProbeTarget {
  QString host = QStringLiteral("connectivitycheck.gstatic.com");
  quint16 port = 80;
  std::chrono::milliseconds stepLimit{3000};
};

QCoro::Task<bool> probeConnectivity(ConnectivityProbeTarget target);

// A TCP connection to host:port opens within `limit`; it is closed at once.
QCoro::Task<bool> tcpConnects(QString host, quint16 port, std::chrono::milliseconds limit);

}  // namespace tarnek

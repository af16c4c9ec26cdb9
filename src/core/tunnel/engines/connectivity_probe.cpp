/*
 * Answers two questions over a short-lived QTcpSocket: does an HTTP server send a full response
 * head, and does a TCP port open. The first runs connect, send and read as one sequence in a
 * helper that only borrows the socket; its caller owns the socket and aborts it afterwards. The
 * time limit bounds one wait, not the whole sequence.
 */
#include "core/tunnel/engines/connectivity_probe.h"

#include <QCoro/QCoroAbstractSocket>
#include <QTcpSocket>
#include <memory>

#include "core/async/event_loop.h"

namespace tarnek {

namespace {

QCoro::Task<bool> exchange(QTcpSocket* socket, const ConnectivityProbeTarget& target) {
  const int limit = static_cast<int>(target.stepLimit.count());
  bool connected = false;
  {
    auto wrapped = qCoro(socket);
    connected = co_await wrapped.connectToHost(target.host, target.port, QIODevice::ReadWrite,
                                               QAbstractSocket::AnyIPProtocol, target.stepLimit);
  }
  if (!connected) co_return false;
  const QByteArray request = "GET /generate_204 HTTP/1.1\r\nHost: " + target.host.toUtf8() +
                             "\r\nUser-Agent: TarnekVPN\r\nConnection: close\r\n\r\n";
  socket->write(request);
  while (socket->bytesToWrite() > 0) {
    auto wrapped = qCoro(socket);
    const auto written = co_await wrapped.waitForBytesWritten(limit);
    if (!written) co_return false;
  }
  QByteArray head;
  while (!head.contains("\r\n\r\n")) {
    // Checked before each read, so one read may carry the head past 64 KiB; it is refused only
    // while its blank line is still missing.
    if (head.size() > 64 * 1024) co_return false;
    // Buffered bytes are taken before the connection state matters: a response followed at once by
    // the peer's close is still read.
    if (socket->bytesAvailable() == 0) {
      if (socket->state() != QAbstractSocket::ConnectedState) break;
      auto wrapped = qCoro(socket);
      if (!co_await wrapped.waitForReadyRead(limit) && socket->bytesAvailable() == 0) break;
    }
    head += socket->readAll();
  }
  co_return head.startsWith("HTTP/") && head.contains("\r\n\r\n");
}

}  // namespace

QCoro::Task<bool> probeConnectivity(ConnectivityProbeTarget target) {
  auto socket = std::make_unique<QTcpSocket>();
  const bool complete = co_await exchange(socket.get(), target);
  // The exchange may have ended inside one of the socket's own signals: close it on a later turn.
  co_await yieldToEventLoop();
  socket->abort();
  co_return complete;
}

QCoro::Task<bool> tcpConnects(QString host, quint16 port, std::chrono::milliseconds limit) {
  auto socket = std::make_unique<QTcpSocket>();
  bool connected = false;
  {
    auto wrapped = qCoro(socket.get());
    connected = co_await wrapped.connectToHost(host, port, QIODevice::ReadWrite, QAbstractSocket::AnyIPProtocol, limit);
  }
  socket->abort();
  co_return connected;
}

}  // namespace tarnek

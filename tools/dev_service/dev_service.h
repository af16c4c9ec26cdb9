#pragma once

#include <QHostAddress>
#include <QObject>
#include <QUrl>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/scheduler.h"
#include "core/json/json.h"
#include "core/network/api_client.h"
#include "core/network/http_types.h"
#include "core/network/qt_http_transport.h"
#include "dev_service/dev_state.h"

class QHttpServerRequest;
class QTcpSocket;

namespace tarnek::dev {

// One request as it arrived: method, path below /v1, raw query, headers, raw body bytes.
struct DevRequest {
  QByteArray method;
  QString path;
  QByteArray rawQuery;
  bool hasQuery = false;  // a "?" was sent, even with nothing after it
  http::HeaderList headers;
  QByteArray body;
  QMap<QString, QString> params;  // ":name" segments of the matched route

  std::optional<QByteArray> header(const QByteArray& name) const { return http::headerValue(headers, name); }
  std::optional<json::Json> json() const { return json::parse(body); }
  // The token of an "Authorization: Bearer …" header.
  std::optional<QString> bearer() const;
};

// One answer: a response after `delay`, or a dropped connection, or no answer at all.
struct DevResponse {
  int status = 200;
  QByteArray body;
  http::HeaderList headers;
  Millis delay{0};
  bool drop = false;  // close the connection without a response
  bool hang = false;  // keep the connection open and never answer
  bool unsized = false;  // no Content-Length: the body ends when the connection closes

  // {"data": payload}
  static DevResponse data(const json::Json& payload, int status = 200);
  // {"error": {"code", "message", …extra members}}
  static DevResponse error(int status, const QString& code, const QString& message,
                           const json::Json& extra = json::Json::object());
  static DevResponse raw(int status, QByteArray body, QByteArray contentType = "application/json");
  static DevResponse dropped() { return DevResponse{0, {}, {}, Millis(0), true, false}; }
  static DevResponse noAnswer() { return DevResponse{0, {}, {}, Millis(0), false, true}; }
};

QString devCertificateDir();

struct DevServiceOptions {
  QHostAddress address = QHostAddress::LocalHost;
  quint16 port = 0;  // 0: any free port
  QString certificateFile = devCertificateDir() + QStringLiteral("/server.pem");
  QString keyFile = devCertificateDir() + QStringLiteral("/server.key");
  std::optional<json::Json> seed;  // default: the seed file beside the sources
  bool registerDefaultRoutes = true;
};

// The stand-in of the service's REST API over HTTPS on loopback. Route families register
// themselves with addRoute (see routes/); tests script answers per route and read the record.
class DevService {
 public:
  using Handler = std::function<DevResponse(const DevRequest&, DevState&)>;

  using Options = DevServiceOptions;

  // Folder of the certificates the build made (ca.pem, server.pem, other_ca.pem, …).
  static QString defaultCertificateDir();
  static QString defaultSeedFile();

  explicit DevService(Options options = {}, Scheduler& scheduler = Scheduler::system());
  ~DevService();
  DevService(const DevService&) = delete;
  DevService& operator=(const DevService&) = delete;

  // Starts listening; false with `error` set when the certificate or the port fails.
  bool start(QString* error = nullptr);
  quint16 port() const { return port_; }
  // https://127.0.0.1:<port>/v1
  QUrl baseUrl() const;
  // REST options for a client of this stand-in: its base URL, over TLS pinned to the test CA,
  // with `limits` on each request.
  ApiClientOptions clientOptions(http::TransportLimits limits = {}) const;

  // Routes under /v1; a pattern segment ":name" matches one segment and lands in params.
  void addRoute(const QByteArray& method, const QString& pattern, Handler handler);
  // The next `times` requests to method+path (times < 0: all of them) get `answer` instead of
  // the route's own; several scripts for one route are used in order.
  void script(const QByteArray& method, const QString& path, DevResponse answer, int times = 1);
  void clearScripts() { scripts_.clear(); }

  const std::vector<DevRequest>& requests() const { return requests_; }
  std::vector<DevRequest> requestsTo(const QByteArray& method, const QString& path) const;
  void clearRequests() { requests_.clear(); }

  DevState& state() { return state_; }

 private:
  class Server;
  struct Route {
    QByteArray method;
    QStringList segments;
    Handler handler;
  };
  struct Script {
    QByteArray method;
    QString path;
    DevResponse answer;
    int remaining;
  };

  void handle(const QHttpServerRequest& request, QTcpSocket* socket);
  DevResponse answerFor(DevRequest& request);

  Options options_;
  Scheduler& scheduler_;
  std::unique_ptr<Server> server_;
  quint16 port_ = 0;
  DevState state_;
  std::vector<Route> routes_;
  std::deque<Script> scripts_;
  std::vector<DevRequest> requests_;
  std::vector<TimerHandle> pendingTimers_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tarnek::dev

/*
 * Runs an HTTPS server that answers API calls from in-memory state, for use by a client under
 * development. handle() turns each Qt request into a DevRequest, and answerFor() picks a scripted
 * answer first, then a registered route, then a 404. The request is recorded before its answer is
 * written, which may happen at once, after a delay or not at all. Routes and scripts are tried in
 * insertion order. start() has to succeed before baseUrl() and clientOptions() describe a
 * reachable server.
 */
#include "dev_service/dev_service.h"

#include "core/network/qt_http_transport.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTcpSocket>

#include "dev_service/routes/routes.h"

namespace tarnek::dev {

// The match is case-sensitive. "Bearer abc" gives "abc", a missing header or another scheme gives
// nullopt, and "Bearer " with nothing behind it gives an empty string rather than nullopt.
std::optional<QString> DevRequest::bearer() const {
  const QByteArray value = header("Authorization").value_or(QByteArray());
  if (!value.startsWith("Bearer ")) return std::nullopt;
  return QString::fromLatin1(value.mid(7));
}

DevResponse DevResponse::data(const json::Json& payload, int status) {
  json::Json body = json::Json::object();
  body["data"] = payload;
  return raw(status, json::dumpBytes(body));
}

DevResponse DevResponse::error(int status, const QString& code, const QString& message, const json::Json& extra) {
  json::Json error = json::Json::object();
  error["code"] = code.toStdString();
  error["message"] = message.toStdString();
  // Extra fields are merged last, so a "code" or "message" key in extra replaces the argument.
  // Anything but a JSON object is ignored.
  if (extra.is_object()) {
    for (const auto& [key, value] : extra.items()) error[key] = value;
  }
  json::Json body = json::Json::object();
  body["error"] = error;
  return raw(status, json::dumpBytes(body));
}

DevResponse DevResponse::raw(int status, QByteArray body, QByteArray contentType) {
  DevResponse r;
  r.status = status;
  r.body = std::move(body);
  if (!contentType.isEmpty()) r.headers.append({"Content-Type", std::move(contentType)});
  return r;
}

// Adapter that passes Qt's virtual callback on to the owning service. It returns true for each
// request, so Qt treats them all as handled and unknown paths get their 404 from the service.
class DevService::Server final : public QAbstractHttpServer {
 public:
  explicit Server(DevService& owner) : owner_(owner) {}

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    owner_.handle(request, socket);
    return true;
  }
  void missingHandler(const QHttpServerRequest&, QTcpSocket*) override {}

 public:
  // makeResponder() is protected in the base class; this opens it to DevService::handle().
  static QHttpServerResponder responderFor(const QHttpServerRequest& request, QTcpSocket* socket) {
    return makeResponder(request, socket);
  }

 private:
  DevService& owner_;
};

QString devCertificateDir() { return QStringLiteral(TARNEK_DEV_CERT_DIR); }
QString DevService::defaultCertificateDir() { return devCertificateDir(); }
QString DevService::defaultSeedFile() { return QStringLiteral(TARNEK_DEV_SEED_FILE); }

DevService::DevService(Options options, Scheduler& scheduler) : options_(std::move(options)), scheduler_(scheduler) {
  // A seed in the options wins over the default file. If neither yields one, the state starts from
  // an empty object.
  const auto seed = options_.seed ? options_.seed : DevState::readSeedFile(defaultSeedFile());
  state_ = DevState::fromSeed(seed.value_or(json::Json::object()));
  if (options_.registerDefaultRoutes) registerAllRoutes(*this);
}

DevService::~DevService() { *alive_ = false; }

bool DevService::start(QString* error) {
  auto readAll = [](const QString& path) {
    QFile f(path);
    // A file that can't be opened reads as empty, which gives a null certificate or key and ends
    // in the error branch below.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  const QSslCertificate certificate(readAll(options_.certificateFile), QSsl::Pem);
  QSslKey key(readAll(options_.keyFile), QSsl::Ec, QSsl::Pem);
  // QSslKey must be told the algorithm, so the file is parsed as EC first and as RSA if that
  // fails.
  if (key.isNull()) key = QSslKey(readAll(options_.keyFile), QSsl::Rsa, QSsl::Pem);
  if (certificate.isNull() || key.isNull()) {
    if (error) *error = QStringLiteral("cannot read certificate %1 or key %2").arg(options_.certificateFile, options_.keyFile);
    return false;
  }
  server_ = std::make_unique<Server>(*this);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(certificate);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);
  // TLS has to be set up before listen() so that accepted connections use it.
  server_->sslSetup(tls);
  // With a requested port of 0 the system picks a free one, so port_ holds the actual port. A
  // result of 0 means failure.
  port_ = server_->listen(options_.address, options_.port);
  if (port_ == 0) {
    if (error) *error = QStringLiteral("cannot listen on %1:%2").arg(options_.address.toString()).arg(options_.port);
    server_.reset();
    return false;
  }
  return true;
}

QUrl DevService::baseUrl() const {
  return QUrl(QStringLiteral("https://%1:%2/v1").arg(options_.address.toString()).arg(port_));
}

ApiClientOptions DevService::clientOptions(http::TransportLimits limits) const {
  ApiClientOptions options;
  options.baseUrl = baseUrl();
  // The CA path comes from the default directory and does not follow options_.certificateFile.
  const QString ca = defaultCertificateDir() + QStringLiteral("/ca.pem");
  options.transport = std::make_shared<http::QtHttpTransport>(
      http::PinnedRoots([ca] { return http::pinnedRootsFromFile(ca); }), limits);
  return options;
}

void DevService::addRoute(const QByteArray& method, const QString& pattern, Handler handler) {
  routes_.push_back(Route{method, pattern.split(QLatin1Char('/'), Qt::SkipEmptyParts), std::move(handler)});
}

// The path is compared exactly, without the "/v1" prefix or the query. A positive times is a use
// count; zero or less keeps the script for good, hiding later ones for the same method and path.
void DevService::script(const QByteArray& method, const QString& path, DevResponse answer, int times) {
  scripts_.push_back(Script{method, path, std::move(answer), times});
}

std::vector<DevRequest> DevService::requestsTo(const QByteArray& method, const QString& path) const {
  std::vector<DevRequest> out;
  for (const auto& r : requests_) {
    if (r.method == method && r.path == path) out.push_back(r);
  }
  return out;
}

DevResponse DevService::answerFor(DevRequest& request) {
  for (auto it = scripts_.begin(); it != scripts_.end(); ++it) {
    if (it->method != request.method || it->path != request.path) continue;
    // Copied first because erase() below invalidates the iterator. With times 2, the first call
    // leaves 1 and the second reaches 0 and removes the script.
    DevResponse answer = it->answer;
    if (it->remaining > 0 && --it->remaining == 0) scripts_.erase(it);
    return answer;
  }
  const QStringList segments = request.path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const auto& route : routes_) {
    if (route.method != request.method || route.segments.size() != segments.size()) continue;
    QMap<QString, QString> params;
    bool match = true;
    for (qsizetype i = 0; i < segments.size() && match; ++i) {
      // A ":" segment matches any text: "/orders/:id" against "/orders/42" sets id to "42". The
      // first fitting route wins, so register literal patterns before parameter ones. Values stay
      // percent-encoded, as in the path.
      if (route.segments[i].startsWith(QLatin1Char(':'))) params.insert(route.segments[i].mid(1), segments[i]);
      else match = route.segments[i] == segments[i];
    }
    if (!match) continue;
    request.params = params;
    return route.handler(request, state_);
  }
  return DevResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Ruta no encontrada."));
}

void DevService::handle(const QHttpServerRequest& request, QTcpSocket* socket) {
  static const QMap<QHttpServerRequest::Method, QByteArray> kMethods = {
      {QHttpServerRequest::Method::Get, "GET"},       {QHttpServerRequest::Method::Post, "POST"},
      {QHttpServerRequest::Method::Put, "PUT"},       {QHttpServerRequest::Method::Patch, "PATCH"},
      {QHttpServerRequest::Method::Delete, "DELETE"}, {QHttpServerRequest::Method::Head, "HEAD"},
      {QHttpServerRequest::Method::Options, "OPTIONS"}};
  DevRequest recorded;
  recorded.method = kMethods.value(request.method(), "UNKNOWN");
  QString path = request.url().path(QUrl::FullyEncoded);
  // Dropping three characters keeps the slash, so "/v1/me" is recorded as "/me", while
  // "/checkout/x" stays unchanged.
  recorded.path = path.startsWith(QLatin1String("/v1/")) ? path.mid(3) : path;
  recorded.rawQuery = request.url().query(QUrl::FullyEncoded).toLatin1();
  recorded.hasQuery = request.url().hasQuery();
  for (const auto& [name, value] : request.headers()) recorded.headers.append({name, value});
  recorded.body = request.body();

  // Besides the API, the stand-in serves its own checkout pages and downloads.
  DevResponse answer = path.startsWith(QLatin1String("/v1/")) || path.startsWith(QLatin1String("/checkout/")) ||
                               path.startsWith(QLatin1String("/downloads/"))
                           ? answerFor(recorded)
                           : DevResponse::error(404, QStringLiteral("NOT_FOUND"), QStringLiteral("Ruta no encontrada."));
  // Recording after answerFor() keeps the route parameters, and doing it before writing includes
  // requests that are dropped or left hanging.
  requests_.push_back(recorded);

  // The responder can only be moved, so a shared pointer lets the write callback be copied and run
  // later.
  auto responder = std::make_shared<QHttpServerResponder>(Server::responderFor(request, socket));
  // The client may disconnect during a delay; the guard then turns null and the write is skipped.
  QPointer<QTcpSocket> guard(socket);
  auto write = [responder, guard, answer] {
    if (!guard) return;
    if (answer.drop) {
      guard->abort();
      return;
    }
    responder->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(answer.status));
    for (const auto& [name, value] : answer.headers) responder->writeHeader(name, value);
    // Without a Content-Length, closing the connection is what marks the end of the body.
    if (answer.unsized) {
      responder->writeHeader("Connection", "close");
      responder->writeBody(answer.body);
      guard->disconnectFromHost();
      return;
    }
    responder->writeHeader("Content-Length", QByteArray::number(answer.body.size()));
    responder->writeBody(answer.body);
  };
  // Hanging takes precedence over both delay and drop.
  if (answer.hang) {
    // Keeps the responder (and so the connection) until the service goes away.
    QObject::connect(socket, &QObject::destroyed, socket, [responder] {});
    return;
  }
  if (answer.delay > Millis(0)) {
    // Clears out inactive handles before adding one, so the list does not grow with every delayed
    // answer.
    std::erase_if(pendingTimers_, [](const TimerHandle& t) { return !t.active(); });
    pendingTimers_.push_back(scheduler_.singleShot(answer.delay, write));
  } else {
    write();
  }
}

}  // namespace tarnek::dev

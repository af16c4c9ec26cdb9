#include "core/network/qt_http_transport.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QCoro/QCoroNetworkReply>

#include "core/network/no_cookie_jar.h"

namespace tarnek::http {

namespace {

enum class Phase { Connect, Send, Receive };

ErrorKind timeoutOf(Phase phase) {
  return phase == Phase::Connect ? ErrorKind::ConnectTimeout
         : phase == Phase::Send  ? ErrorKind::SendTimeout
                                 : ErrorKind::ReceiveTimeout;
}

// `mayHaveGoneOut`: some of the request may have been written (the connection was up).
ErrorKind kindOf(QNetworkReply::NetworkError error, bool mayHaveGoneOut) {
  switch (error) {
    case QNetworkReply::OperationCanceledError: return ErrorKind::Cancelled;
    case QNetworkReply::TimeoutError: return ErrorKind::ReceiveTimeout;
    // Always before any byte of the request: no connection was made.
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
      return ErrorKind::ConnectionError;
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyTimeoutError:
      return mayHaveGoneOut ? ErrorKind::ConnectionLost : ErrorKind::ConnectionError;
    default: return ErrorKind::Unknown;
  }
}

}  // namespace

QtHttpTransport::QtHttpTransport(PinnedRoots roots, TransportLimits limits, Scheduler& scheduler)
    : roots_(std::move(roots)), limits_(limits), scheduler_(scheduler), manager_(std::make_unique<QNetworkAccessManager>()) {
  manager_->setCookieJar(new NoCookieJar(manager_.get()));
  manager_->setCache(nullptr);
  manager_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  manager_->setAutoDeleteReplies(false);
}

QtHttpTransport::~QtHttpTransport() { *alive_ = false; }

QCoro::Task<TransportResult> QtHttpTransport::send(TransportRequest request) {
  auto roots = roots_.certificates();
  if (roots.isFailure()) co_return TransportResult::failed(ErrorKind::Unknown, roots.error().message());

  QNetworkRequest req(request.url);
  for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setCaCertificates(roots.value());
  tls.setPeerVerifyMode(QSslSocket::VerifyPeer);
  req.setSslConfiguration(tls);
  req.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
  req.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  req.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  req.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

  QNetworkReply* raw = nullptr;
  const QByteArray& m = request.method;
  if (m == "GET" && !request.hasBody) raw = manager_->get(req);
  else if (m == "DELETE" && !request.hasBody) raw = manager_->deleteResource(req);
  else if (m == "POST") raw = manager_->post(req, request.body);
  else if (m == "PUT") raw = manager_->put(req, request.body);
  else raw = manager_->sendCustomRequest(req, m, request.body);
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> reply(raw, [](QNetworkReply* r) { r->deleteLater(); });

  // Phase limits: each phase has its own inactivity limit; progress restarts it. The overall
  // deadline runs from the start whatever the progress.
  struct Watch {
    Phase phase = Phase::Connect;
    // Some of the request may have been written. Over TLS nothing is written before the
    // handshake completes; over plain HTTP the moment the connection is up is not reported.
    bool mayHaveGoneOut = false;
    // A new connection was started for this request. Without one the request went out on a
    // connection kept from earlier, at once and with no handshake to wait for.
    bool connecting = false;
    std::optional<ErrorKind> failed;
    bool certificateRejected = false;
    QByteArray body;
    TimerHandle timer;
    TimerHandle deadline;
  };
  auto watch = std::make_shared<Watch>();
  watch->mayHaveGoneOut = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
  QPointer<QNetworkReply> guard(raw);
  auto fail = [watch, guard](ErrorKind kind) {
    if (!guard || guard->isFinished() || watch->failed) return;
    watch->failed = kind;
    guard->abort();
  };
  auto arm = [this, watch, fail](Phase phase) {
    watch->phase = phase;
    if (phase != Phase::Connect) watch->mayHaveGoneOut = true;
    const Millis limit = phase == Phase::Connect ? limits_.connect : phase == Phase::Send ? limits_.send : limits_.receive;
    watch->timer = scheduler_.singleShot(limit, [watch, fail] { fail(timeoutOf(watch->phase)); });
  };
  const qint64 maxBody = limits_.maxBodyBytes;
  // Reads what has arrived into our own buffer, so the size limit bounds what is held.
  auto drain = [watch, guard, fail, maxBody] {
    if (!guard || watch->failed) return;
    watch->body += guard->read(std::max<qint64>(0, maxBody - watch->body.size() + 1));
    if (watch->body.size() > maxBody) fail(ErrorKind::OversizedResponse);
  };
  arm(Phase::Connect);
  watch->deadline = scheduler_.singleShot(limits_.total, [watch, fail] { fail(timeoutOf(watch->phase)); });
  QObject::connect(raw, &QNetworkReply::socketStartedConnecting, raw, [watch] { watch->connecting = true; });
  QObject::connect(raw, &QNetworkReply::encrypted, raw, [arm] { arm(Phase::Send); });
  QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [arm, watch](qint64, qint64) {
    if (watch->phase != Phase::Receive) arm(Phase::Send);
  });
  QObject::connect(raw, &QNetworkReply::requestSent, raw, [arm] { arm(Phase::Receive); });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [arm, guard, fail, maxBody] {
    arm(Phase::Receive);
    const QVariant declared = guard ? guard->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    if (declared.isValid() && declared.toLongLong() > maxBody) fail(ErrorKind::OversizedResponse);
  });
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [arm](qint64, qint64) { arm(Phase::Receive); });
  QObject::connect(raw, &QNetworkReply::readyRead, raw, drain);
  QObject::connect(raw, &QNetworkReply::sslErrors, raw, [watch](const QList<QSslError>&) { watch->certificateRejected = true; });

  auto alive = alive_;
  co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
  watch->timer.cancel();
  watch->deadline.cancel();
  if (!*alive) co_return TransportResult::failed(ErrorKind::Cancelled, QStringLiteral("transport closed"));

  if (!watch->failed) drain();
  if (watch->failed) {
    const QString what = errorKindName(*watch->failed);
    co_return TransportResult::failed(*watch->failed, *watch->failed == ErrorKind::OversizedResponse
                                                          ? QStringLiteral("response body over the size limit")
                                                          : QStringLiteral("%1 exceeded").arg(what));
  }
  if (watch->certificateRejected) {
    co_return TransportResult::failed(ErrorKind::BadCertificate, reply->errorString());
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() > 0) {
    HttpResponse response;
    response.statusCode = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs()) response.headers.append({pair.first, pair.second});
    response.body = std::move(watch->body);
    co_return TransportResult::ok(std::move(response));
  }
  co_return TransportResult::failed(kindOf(reply->error(), watch->mayHaveGoneOut || !watch->connecting),
                                    reply->errorString());
}

}  // namespace tarnek::http

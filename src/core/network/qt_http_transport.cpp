#include "core/network/qt_http_transport.h"

#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QCoro/QCoroNetworkReply>

namespace tarnek::http {

namespace {

// Keeps and sends no cookies.
class NoCookieJar final : public QNetworkCookieJar {
 public:
  using QNetworkCookieJar::QNetworkCookieJar;
  QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
  bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

enum class Phase { Connect, Send, Receive };

ErrorKind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::OperationCanceledError: return ErrorKind::Cancelled;
    case QNetworkReply::TimeoutError: return ErrorKind::ReceiveTimeout;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return ErrorKind::ConnectionError;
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

  // Phase limits: each phase has its own inactivity limit; progress restarts it.
  struct Watch {
    Phase phase = Phase::Connect;
    std::optional<ErrorKind> timedOut;
    bool certificateRejected = false;
    TimerHandle timer;
  };
  auto watch = std::make_shared<Watch>();
  QPointer<QNetworkReply> guard(raw);
  auto arm = [this, watch, guard](Phase phase) {
    watch->phase = phase;
    const Millis limit = phase == Phase::Connect ? limits_.connect : phase == Phase::Send ? limits_.send : limits_.receive;
    watch->timer = scheduler_.singleShot(limit, [watch, guard] {
      if (!guard || guard->isFinished()) return;
      watch->timedOut = watch->phase == Phase::Connect ? ErrorKind::ConnectTimeout
                        : watch->phase == Phase::Send  ? ErrorKind::SendTimeout
                                                       : ErrorKind::ReceiveTimeout;
      guard->abort();
    });
  };
  arm(Phase::Connect);
  QObject::connect(raw, &QNetworkReply::encrypted, raw, [arm] { arm(Phase::Send); });
  QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [arm, watch](qint64, qint64) {
    if (watch->phase != Phase::Receive) arm(Phase::Send);
  });
  QObject::connect(raw, &QNetworkReply::requestSent, raw, [arm] { arm(Phase::Receive); });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [arm] { arm(Phase::Receive); });
  QObject::connect(raw, &QNetworkReply::downloadProgress, raw, [arm](qint64, qint64) { arm(Phase::Receive); });
  QObject::connect(raw, &QNetworkReply::sslErrors, raw, [watch](const QList<QSslError>&) { watch->certificateRejected = true; });

  auto alive = alive_;
  co_await qCoro(raw).waitForFinished(std::chrono::milliseconds(-1));
  watch->timer.cancel();
  if (!*alive) co_return TransportResult::failed(ErrorKind::Cancelled, QStringLiteral("transport closed"));

  if (watch->timedOut) {
    co_return TransportResult::failed(*watch->timedOut, QStringLiteral("%1 exceeded").arg(errorKindName(*watch->timedOut)));
  }
  if (watch->certificateRejected) {
    co_return TransportResult::failed(ErrorKind::BadCertificate, reply->errorString());
  }
  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (status.isValid() && status.toInt() > 0) {
    HttpResponse response;
    response.statusCode = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs()) response.headers.append({pair.first, pair.second});
    response.body = reply->readAll();
    co_return TransportResult::ok(std::move(response));
  }
  co_return TransportResult::failed(kindOf(reply->error()), reply->errorString());
}

}  // namespace tarnek::http

#include "core/network/qt_http_transport.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSslConfiguration>
#include <QSslSocket>

#include "core/async/event_loop.h"
#include "core/network/http1_response_parser.h"
#include "core/network/no_cookie_jar.h"

namespace tarnek::http {

enum class Phase { Connect, Send, Receive };

namespace {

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

// The phase clocks of the requests in flight, all on one timer. The timer is set for the
// earliest deadline and left running when a request ends, so a request costs no timer of its
// own; when it comes due early for what has happened since, it is set again for what is left,
// and it stops once no request is in flight.
class QtHttpTransport::PhaseTimer : public std::enable_shared_from_this<PhaseTimer> {
 public:
  class Clock;

  explicit PhaseTimer(Scheduler& scheduler) : scheduler_(scheduler) {}

  Millis now() const { return scheduler_.monotonic(); }

  void add(Clock* clock);
  void remove(Clock* clock) { std::erase(running_, clock); }
  // `due` moved earlier than the timer is set for.
  void dueAt(Millis due) {
    if (!timer_.active() || due < armedFor_) arm(due);
  }

 private:
  void arm(Millis due) {
    armedFor_ = due;
    std::weak_ptr<PhaseTimer> weak = weak_from_this();
    timer_ = scheduler_.singleShot(due - now(), [weak] {
      if (auto self = weak.lock()) self->onTimer();
    });
  }
  void onTimer();

  Scheduler& scheduler_;
  std::vector<Clock*> running_;
  Millis armedFor_{0};
  TimerHandle timer_;
};

// The phase limits of one request (each an inactivity limit, restarted by progress) and its
// overall deadline. Progress only notes the time.
class QtHttpTransport::PhaseTimer::Clock {
 public:
  Clock(TransportLimits limits, std::shared_ptr<PhaseTimer> timer, std::function<void(Phase)> expired)
      : limits_(limits), timer_(std::move(timer)), expired_(std::move(expired)) {}
  ~Clock() { stop(); }
  Clock(const Clock&) = delete;
  Clock& operator=(const Clock&) = delete;

  void start() {
    startedAt_ = lastProgress_ = timer_->now();
    running_ = true;
    timer_->add(this);
  }
  // Entering a phase counts as progress in it.
  void enter(Phase phase) {
    phase_ = phase;
    lastProgress_ = timer_->now();
    if (running_) timer_->dueAt(due());
  }
  void stop() {
    if (!std::exchange(running_, false)) return;
    timer_->remove(this);
  }
  Phase phase() const { return phase_; }
  Millis due() const { return std::min(startedAt_ + limits_.total, lastProgress_ + limitOf(phase_)); }

  // Called by the timer once the deadline has passed; the clock is stopped first.
  void expire() {
    stop();
    auto expired = expired_;  // the callback may end the request and this clock with it
    expired(phase_);
  }

 private:
  Millis limitOf(Phase phase) const {
    return phase == Phase::Connect ? limits_.connect : phase == Phase::Send ? limits_.send : limits_.receive;
  }

  TransportLimits limits_;
  std::shared_ptr<PhaseTimer> timer_;
  std::function<void(Phase)> expired_;
  Phase phase_ = Phase::Connect;
  bool running_ = false;
  Millis startedAt_{0}, lastProgress_{0};
};

void QtHttpTransport::PhaseTimer::add(Clock* clock) {
  running_.push_back(clock);
  dueAt(clock->due());
}

void QtHttpTransport::PhaseTimer::onTimer() {
  auto keep = shared_from_this();
  const Millis at = now();
  std::vector<Clock*> expired;
  for (Clock* c : running_)
    if (c->due() <= at) expired.push_back(c);
  // An expiry may end other requests: each is looked up again before it expires.
  for (Clock* c : expired)
    if (std::find(running_.begin(), running_.end(), c) != running_.end()) c->expire();
  if (running_.empty()) return;
  Millis next = running_.front()->due();
  for (Clock* c : running_) next = std::min(next, c->due());
  arm(next);
}

namespace {

using PhaseClock = QtHttpTransport::PhaseTimer::Clock;

// One request on a connection of our own. Qt's HTTP layer sends a request again by itself when
// the connection closes before any byte of the answer; for POST and PATCH that could carry out
// the request twice, so they travel here and are sent once, whatever becomes of the connection.
struct Exchange {
  explicit Exchange(qint64 maxBody) : parser(maxBody) {}
  ~Exchange() { release(); }

  void release() {
    if (clock) clock->stop();
    if (QTcpSocket* s = socket.data()) {
      socket = nullptr;
      QObject::disconnect(s, nullptr, nullptr, nullptr);
      s->abort();
      s->deleteLater();
    }
  }
  void finish(TransportResult result) {
    if (outcome) return;
    outcome = std::move(result);
    release();
    if (auto h = std::exchange(waiter, nullptr)) postToLoop([h] { h.resume(); });
  }
  void failWith(ErrorKind kind, QString message) { finish(TransportResult::failed(kind, std::move(message))); }
  // A phase limit or the overall deadline ran out: the time-out of the phase it hit.
  void timedOut(Phase phase) {
    const ErrorKind kind = timeoutOf(phase);
    failWith(kind, QStringLiteral("%1 exceeded").arg(errorKindName(kind)));
  }

  QPointer<QTcpSocket> socket;
  Http1ResponseParser parser;
  bool wroteAny = false;  // some of the request may have gone out
  bool certificateRejected = false;
  QByteArray requestBytes;
  std::optional<TransportResult> outcome;
  std::coroutine_handle<> waiter;
  std::shared_ptr<PhaseClock> clock;
};

bool sendableHeader(const QByteArray& name, const QByteArray& value) {
  if (name.isEmpty()) return false;
  for (char c : name)
    if (static_cast<unsigned char>(c) <= 0x20 || c == ':' || c == 0x7f) return false;
  for (char c : value)
    if (c == '\r' || c == '\n' || c == '\0') return false;
  return true;
}

// The request's bytes, or nullopt when a header cannot be written as it stands.
std::optional<QByteArray> encodeRequest(const TransportRequest& request) {
  const QUrl& url = request.url;
  QByteArray target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment);
  if (target.isEmpty()) target = "/";
  QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
  if (host.contains(':')) host = '[' + host + ']';
  const bool tls = url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  if (url.port() != -1 && url.port() != (tls ? 443 : 80)) host += ':' + QByteArray::number(url.port());

  QByteArray out = request.method + ' ' + target + " HTTP/1.1\r\nHost: " + host + "\r\n";
  auto ours = [](const QByteArray& name) {  // written below, whatever the caller set
    for (const char* own : {"Host", "Content-Length", "Connection", "Transfer-Encoding"})
      if (name.compare(own, Qt::CaseInsensitive) == 0) return true;
    return false;
  };
  for (const auto& [name, value] : request.headers) {
    if (!sendableHeader(name, value)) return std::nullopt;
    if (!ours(name)) out += name + ": " + value + "\r\n";
  }
  out += "Content-Length: " + QByteArray::number(request.body.size()) + "\r\n\r\n";
  out += request.body;
  return out;
}

QString originOf(const QUrl& url, bool tls) {
  return QStringLiteral("%1://%2:%3").arg(tls ? QStringLiteral("https") : QStringLiteral("http"),
                                          url.host(QUrl::FullyEncoded).toLower())
      .arg(url.port(tls ? 443 : 80));
}

}  // namespace

// Connections whose last answer left them open, kept a moment for the next POST or PATCH to
// the same origin: the calls of one step (a connect's two) then share one handshake. One that
// closes or speaks while idle is dropped; one older than kMaxIdle is never used again, so a
// connection made before the routes changed (a tunnel coming up) is not trusted for long.
class QtHttpTransport::IdleConnections {
 public:
  static constexpr Millis kMaxIdle{1000};
  static constexpr std::size_t kMaxKept = 4;

  explicit IdleConnections(Scheduler& scheduler) : scheduler_(scheduler) {}
  ~IdleConnections() { clear(); }

  // An open connection to `origin` idle for less than kMaxIdle, now the caller's; or null.
  QTcpSocket* take(const QString& origin) {
    QTcpSocket* found = nullptr;
    const Millis now = scheduler_.monotonic();
    for (auto it = idle_.begin(); it != idle_.end();) {
      QTcpSocket* s = it->socket.data();
      const bool fresh = s && now - it->since < kMaxIdle && s->state() == QAbstractSocket::ConnectedState &&
                         s->bytesAvailable() == 0 && s->bytesToWrite() == 0;
      if (!fresh) {
        discard(s);
        it = idle_.erase(it);
      } else if (!found && it->origin == origin) {
        found = s;
        QObject::disconnect(s, nullptr, nullptr, nullptr);
        it = idle_.erase(it);
      } else {
        ++it;
      }
    }
    return found;
  }

  void put(const QString& origin, QTcpSocket* s) {
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    QPointer<QTcpSocket> guard(s);
    auto drop = [this, guard] {
      std::erase_if(idle_, [&](const Idle& i) { return i.socket == guard; });
      discard(guard.data());
    };
    // Nothing is expected while idle: a byte or a close ends the connection's use.
    QObject::connect(s, &QTcpSocket::readyRead, s, drop);
    QObject::connect(s, &QTcpSocket::disconnected, s, drop);
    QObject::connect(s, &QTcpSocket::errorOccurred, s, drop);
    idle_.push_back({origin, guard, scheduler_.monotonic()});
    while (idle_.size() > kMaxKept) {
      discard(idle_.front().socket.data());
      idle_.erase(idle_.begin());
    }
  }

  void clear() {
    for (const Idle& i : idle_) discard(i.socket.data());
    idle_.clear();
  }

 private:
  struct Idle {
    QString origin;
    QPointer<QTcpSocket> socket;
    Millis since;
  };
  static void discard(QTcpSocket* s) {
    if (!s) return;
    QObject::disconnect(s, nullptr, nullptr, nullptr);
    s->abort();
    s->deleteLater();
  }

  Scheduler& scheduler_;
  std::vector<Idle> idle_;
};

namespace {

// Resumes the request in the reply's own `finished`, without the turn of the event loop that a
// queued resume costs. What runs on from there may end the transport while the reply is still
// emitting: its manager (the reply's parent) is then parked, and deleted on a later turn once
// every such resume has returned.
struct FinishedAwaiter {
  QNetworkReply* reply;
  std::shared_ptr<QtHttpTransport::Resumes> resumes;
  QMetaObject::Connection connection;

  bool await_ready() const noexcept { return reply->isFinished(); }
  void await_suspend(std::coroutine_handle<> h) {
    connection = QObject::connect(reply, &QNetworkReply::finished, reply, [this, h] {
      QObject::disconnect(connection);
      const std::shared_ptr<QtHttpTransport::Resumes> state = resumes;  // this awaiter ends with the resume
      ++state->underWay;
      h.resume();
      if (--state->underWay == 0 && state->parked) state->parked.release()->deleteLater();
    });
  }
  void await_resume() const noexcept {}
};

QCoro::Task<TransportResult> sendOnce(TransportRequest request, QSslConfiguration tlsConfig, TransportLimits limits,
                                      std::shared_ptr<QtHttpTransport::PhaseTimer> phaseTimer, QObject* owner,
                                      std::shared_ptr<QtHttpTransport::IdleConnections> idle) {
  const auto bytes = encodeRequest(request);
  if (!bytes) co_return TransportResult::failed(ErrorKind::Unknown, QStringLiteral("a request header holds a line break"));
  const bool tls = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0;
  const QString origin = originOf(request.url, tls);

  auto ex = std::make_shared<Exchange>(limits.maxBodyBytes);
  ex->requestBytes = *bytes;
  std::weak_ptr<Exchange> weak = ex;
  QTcpSocket* socket = idle->take(origin);
  const bool reused = socket != nullptr;
  if (!socket) {
    socket = tls ? new QSslSocket(owner) : new QTcpSocket(owner);
    socket->setReadBufferSize(64 * 1024);
  }
  ex->socket = socket;
  ex->clock = std::make_shared<PhaseClock>(limits, std::move(phaseTimer), [weak](Phase phase) {
    if (auto e = weak.lock()) e->timedOut(phase);
  });

  auto writeRequest = [weak] {
    auto e = weak.lock();
    if (!e || e->outcome || !e->socket) return;
    e->clock->enter(Phase::Send);
    e->wroteAny = true;
    e->socket->write(e->requestBytes);
  };
  auto take = [weak, idle, origin] {
    auto e = weak.lock();
    if (!e || e->outcome || !e->socket) return;
    const auto state = e->parser.feed(e->socket->readAll());
    if (state == Http1ResponseParser::State::Complete) {
      if (e->parser.leavesConnectionOpen()) {
        QTcpSocket* s = e->socket.data();
        e->socket = nullptr;
        idle->put(origin, s);
      }
      e->finish(TransportResult::ok(e->parser.takeResponse()));
    } else if (state == Http1ResponseParser::State::Failed) {
      e->failWith(e->parser.errorKind(), e->parser.errorMessage());
    }
  };
  auto closed = [weak, take](QAbstractSocket::SocketError error) {
    auto e = weak.lock();
    if (!e || e->outcome || !e->socket) return;
    const QString why = e->socket->errorString();
    if (e->certificateRejected) return e->failWith(ErrorKind::BadCertificate, why);
    if (!e->wroteAny) return e->failWith(ErrorKind::ConnectionError, why);
    take();
    if (e->outcome) return;
    if (error == QAbstractSocket::RemoteHostClosedError &&
        e->parser.finishAtClose() == Http1ResponseParser::State::Complete) {
      return e->finish(TransportResult::ok(e->parser.takeResponse()));
    }
    e->failWith(ErrorKind::ConnectionLost, e->parser.state() == Http1ResponseParser::State::Failed ? e->parser.errorMessage() : why);
  };

  if (tls && !reused) {
    auto* ssl = static_cast<QSslSocket*>(socket);
    ssl->setSslConfiguration(tlsConfig);
    QObject::connect(ssl, &QSslSocket::sslErrors, ssl, [weak](const QList<QSslError>&) {
      if (auto e = weak.lock()) e->certificateRejected = true;
    });
    QObject::connect(ssl, &QSslSocket::encrypted, ssl, writeRequest);
  } else if (!reused) {
    QObject::connect(socket, &QTcpSocket::connected, socket, writeRequest);
  }
  QObject::connect(socket, &QTcpSocket::bytesWritten, socket, [weak](qint64) {
    auto e = weak.lock();
    if (!e || e->outcome || !e->socket) return;
    e->clock->enter(e->socket->bytesToWrite() > 0 ? Phase::Send : Phase::Receive);
  });
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [weak, take] {
    if (auto e = weak.lock(); e && !e->outcome) e->clock->enter(Phase::Receive);
    take();
  });
  QObject::connect(socket, &QTcpSocket::errorOccurred, socket, closed);
  QObject::connect(socket, &QTcpSocket::disconnected, socket, [closed] { closed(QAbstractSocket::RemoteHostClosedError); });
  QObject::connect(socket, &QObject::destroyed, [weak] {
    if (auto e = weak.lock()) e->failWith(ErrorKind::Cancelled, QStringLiteral("transport closed"));
  });

  ex->clock->start();
  if (reused) {
    writeRequest();
  } else {
    const QString host = request.url.host();
    const quint16 port = quint16(request.url.port(tls ? 443 : 80));
    if (tls) static_cast<QSslSocket*>(socket)->connectToHostEncrypted(host, port);
    else socket->connectToHost(host, port);
  }

  struct Awaiter {
    std::shared_ptr<Exchange> e;
    bool await_ready() const noexcept { return e->outcome.has_value(); }
    void await_suspend(std::coroutine_handle<> h) { e->waiter = h; }
    void await_resume() const noexcept {}
  };
  Awaiter awaiter{ex};
  co_await awaiter;
  co_return std::move(*ex->outcome);
}

}  // namespace

QtHttpTransport::QtHttpTransport(PinnedRoots roots, TransportLimits limits, Scheduler& scheduler)
    : roots_(std::move(roots)),
      limits_(limits),
      manager_(std::make_unique<QNetworkAccessManager>()),
      sockets_(std::make_unique<QObject>()),
      idle_(std::make_shared<IdleConnections>(scheduler)),
      phaseTimer_(std::make_shared<PhaseTimer>(scheduler)) {
  manager_->setCookieJar(new NoCookieJar(manager_.get()));
  manager_->setCache(nullptr);
  manager_->setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
  manager_->setAutoDeleteReplies(false);
}

QtHttpTransport::~QtHttpTransport() {
  *alive_ = false;
  idle_->clear();
  // Ended by what a reply's `finished` resumed: that reply is still emitting (see
  // FinishedAwaiter).
  if (resumes_->underWay > 0) resumes_->parked = std::move(manager_);
}

void QtHttpTransport::closeIdleConnections() { idle_->clear(); }

Result<const QtHttpTransport::TlsConfigs*> QtHttpTransport::tlsConfigs() {
  if (tls_) return Success{static_cast<const TlsConfigs*>(&*tls_)};
  auto roots = roots_.certificates();
  if (roots.isFailure()) return Failure{roots.error()};
  QSslConfiguration pinned = QSslConfiguration::defaultConfiguration();
  pinned.setCaCertificates(roots.value());
  pinned.setPeerVerifyMode(QSslSocket::VerifyPeer);
  QSslConfiguration own = pinned;
  own.setAllowedNextProtocols({QSslConfiguration::NextProtocolHttp1_1});
  QNetworkRequest request;
  request.setSslConfiguration(pinned);
  // The manager has no cache, so every answer comes from the network and none is kept. (Asking
  // for AlwaysNetwork as well would only add no-cache headers to every request.)
  request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
  request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
  tls_ = TlsConfigs{pinned, own, request};
  return Success{static_cast<const TlsConfigs*>(&*tls_)};
}

void QtHttpTransport::retire(QNetworkReply* reply) {
  retired_.push_back(reply);
  while (retired_.size() > kMaxRetired) {
    if (QNetworkReply* oldest = retired_.front().data()) oldest->deleteLater();
    retired_.erase(retired_.begin());
  }
}

QCoro::Task<TransportResult> QtHttpTransport::send(TransportRequest request) {
  // No reply is inside its own `finished` now, so those done with can go at once (a deferred
  // delete would cost every request a turn of the event loop).
  if (resumes_->underWay == 0) {
    for (const QPointer<QNetworkReply>& done : std::exchange(retired_, {})) delete done.data();
  }
  auto configs = tlsConfigs();
  if (configs.isFailure()) co_return TransportResult::failed(ErrorKind::Unknown, configs.error().message());
  if (request.method == "POST" || request.method == "PATCH") {
    auto alive = alive_;
    auto result = co_await sendOnce(std::move(request), configs.value()->ownConnection, limits_, phaseTimer_,
                                    sockets_.get(), idle_);
    if (!*alive) co_return TransportResult::failed(ErrorKind::Cancelled, QStringLiteral("transport closed"));
    co_return result;
  }

  QNetworkRequest req = configs.value()->request;
  req.setUrl(request.url);
  for (const auto& [name, value] : request.headers) req.setRawHeader(name, value);

  QNetworkReply* raw = nullptr;
  const QByteArray& m = request.method;
  if (m == "GET" && !request.hasBody) raw = manager_->get(req);
  else if (m == "DELETE" && !request.hasBody) raw = manager_->deleteResource(req);
  else if (m == "POST") raw = manager_->post(req, request.body);
  else if (m == "PUT") raw = manager_->put(req, request.body);
  else raw = manager_->sendCustomRequest(req, m, request.body);
  // The reply is done with when this ends, most often inside its own `finished`.
  struct Retire {
    QtHttpTransport* transport;
    std::shared_ptr<bool> alive;
    QNetworkReply* reply;
    ~Retire() {
      if (*alive) transport->retire(reply);
      else reply->deleteLater();
    }
    QNetworkReply* operator->() const { return reply; }
  };
  const Retire reply{this, alive_, raw};

  struct Watch {
    // Some of the request may have been written. Over TLS nothing is written before the
    // handshake completes; over plain HTTP the moment the connection is up is not reported.
    bool mayHaveGoneOut = false;
    // A new connection was started for this request. Without one the request went out on a
    // connection kept from earlier, at once and with no handshake to wait for.
    bool connecting = false;
    std::optional<ErrorKind> failed;
    bool certificateRejected = false;
    QByteArray body;
    std::shared_ptr<PhaseClock> clock;
  };
  auto watch = std::make_shared<Watch>();
  watch->mayHaveGoneOut = request.url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) != 0;
  QPointer<QNetworkReply> guard(raw);
  auto fail = [watch, guard](ErrorKind kind) {
    if (!guard || guard->isFinished() || watch->failed) return;
    watch->failed = kind;
    guard->abort();
  };
  std::weak_ptr<Watch> weakWatch = watch;
  watch->clock = std::make_shared<PhaseClock>(limits_, phaseTimer_, [weakWatch, guard](Phase phase) {
    auto w = weakWatch.lock();
    if (!w || !guard || guard->isFinished() || w->failed) return;
    w->failed = timeoutOf(phase);
    guard->abort();
  });
  auto arm = [watch](Phase phase) {
    if (phase != Phase::Connect) watch->mayHaveGoneOut = true;
    watch->clock->enter(phase);
  };
  const qint64 maxBody = limits_.maxBodyBytes;
  // Reads what has arrived into our own buffer, so the size limit bounds what is held.
  auto drain = [watch, guard, fail, maxBody] {
    if (!guard || watch->failed) return;
    // Never more than has arrived: read(n) sets aside n bytes whatever is there.
    const qint64 room = std::max<qint64>(0, maxBody - watch->body.size() + 1);
    watch->body += guard->read(std::min(guard->bytesAvailable(), room));
    if (watch->body.size() > maxBody) fail(ErrorKind::OversizedResponse);
  };
  watch->clock->start();
  QObject::connect(raw, &QNetworkReply::socketStartedConnecting, raw, [watch] { watch->connecting = true; });
  QObject::connect(raw, &QNetworkReply::encrypted, raw, [arm] { arm(Phase::Send); });
  if (request.hasBody) {
    QObject::connect(raw, &QNetworkReply::uploadProgress, raw, [arm, watch](qint64, qint64) {
      if (watch->clock->phase() != Phase::Receive) arm(Phase::Send);
    });
  }
  QObject::connect(raw, &QNetworkReply::requestSent, raw, [arm] { arm(Phase::Receive); });
  QObject::connect(raw, &QNetworkReply::metaDataChanged, raw, [arm, guard, fail, maxBody] {
    arm(Phase::Receive);
    const QVariant declared = guard ? guard->header(QNetworkRequest::ContentLengthHeader) : QVariant();
    if (declared.isValid() && declared.toLongLong() > maxBody) fail(ErrorKind::OversizedResponse);
  });
  // Every piece of the body comes with readyRead, so it alone notes progress while receiving.
  QObject::connect(raw, &QNetworkReply::readyRead, raw, [arm, drain] {
    arm(Phase::Receive);
    drain();
  });
  QObject::connect(raw, &QNetworkReply::sslErrors, raw, [watch](const QList<QSslError>&) { watch->certificateRejected = true; });

  auto alive = alive_;
  FinishedAwaiter finished{raw, resumes_, {}};
  co_await finished;
  watch->clock->stop();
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

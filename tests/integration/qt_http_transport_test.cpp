#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <ostream>
#include <set>

#include "core/network/api_client.h"
#include "core/network/qt_http_transport.h"
#include "dev_service/dev_service.h"
#include "support/memory_kv_box.h"
#include "support/memory_secure_store.h"
#include "support/scaled_scheduler.h"
#include "support/task_probe.h"
#include "support/time_scale.h"

namespace tarnek::testing {
namespace {

using dev::DevResponse;
using dev::DevService;
using http::ErrorKind;

http::PinnedRoots testRoots() {
  const QString ca = DevService::defaultCertificateDir() + QStringLiteral("/ca.pem");
  return http::PinnedRoots([ca] { return http::pinnedRootsFromFile(ca); });
}

// Short limits so each case ends within a second of real time (in the normal build).
http::TransportLimits shortLimits() {
  http::TransportLimits limits;
  limits.connect = scaled(Millis(300));
  limits.send = scaled(Millis(300));
  limits.receive = scaled(Millis(300));
  limits.total = scaled(Millis(700));
  limits.maxBodyBytes = 64 * 1024;
  return limits;
}

http::TransportRequest post(const QUrl& url) {
  return http::TransportRequest{"POST", url, {{"Content-Type", "application/json"}}, R"({"n":1})", true};
}

// A plain HTTP listener that answers every request with `head` and then writes `body` in
// pieces of `piece` bytes, one every `every` (all at once when `every` is 0).
class RawHttpServer {
 public:
  RawHttpServer(QByteArray head, QByteArray body, int piece = 0, Millis every = Millis(0))
      : head_(std::move(head)), body_(std::move(body)), piece_(piece), every_(every) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] {
          s->readAll();
          if (!s->property("answered").toBool()) answer(s);
        });
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/x").arg(server_.serverPort())); }
  qint64 bodyBytesWritten() const { return written_; }

 private:
  void answer(QTcpSocket* s) {
    s->setProperty("answered", true);
    s->write(head_);
    if (every_.count() == 0) {
      s->write(body_);
      written_ += body_.size();
      s->disconnectFromHost();
      return;
    }
    auto* timer = new QTimer(s);
    QObject::connect(timer, &QTimer::timeout, s, [this, s] {
      const qint64 at = s->property("at").toLongLong();
      if (at >= body_.size()) return;
      s->write(body_.mid(at, piece_));
      s->setProperty("at", at + piece_);
      written_ += piece_;
    });
    timer->start(int(every_.count()));
  }

  QTcpServer server_;
  QByteArray head_, body_;
  int piece_;
  Millis every_;
  qint64 written_ = 0;
};

// A plain HTTP listener that reads whole requests (head and Content-Length body) off each
// connection, however many a connection carries, and answers each with `answer`; a request
// numbered in `dropAt` (from 1, over all connections) is read and its connection aborted
// unanswered. Counts connections and requests.
class KeepAliveServer {
 public:
  explicit KeepAliveServer(QByteArray answer, std::set<int> dropAt = {}) : answer_(std::move(answer)), dropAt_(std::move(dropAt)) {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        ++connections_;
        QObject::connect(s, &QTcpSocket::readyRead, s, [this, s] { read(s); });
        QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/v1/x").arg(server_.serverPort())); }
  int connections() const { return connections_; }
  int requests() const { return requests_; }

 private:
  void read(QTcpSocket* s) {
    QByteArray pending = s->property("pending").toByteArray() + s->readAll();
    for (;;) {
      const qsizetype end = pending.indexOf("\r\n\r\n");
      if (end < 0) break;
      qint64 length = 0;
      for (const QByteArray& line : pending.left(end).split('\n'))
        if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toLongLong();
      if (pending.size() < end + 4 + length) break;
      pending.remove(0, end + 4 + length);
      if (dropAt_.contains(++requests_)) {
        s->abort();
        return;
      }
      s->write(answer_);
    }
    s->setProperty("pending", pending);
  }

  QTcpServer server_;
  QByteArray answer_;
  std::set<int> dropAt_;
  int connections_ = 0;
  int requests_ = 0;
};

// A clock that stands still but for the jumps the test makes, so an idle age is exactly what the
// test set however slow the run (timers still run on real time).
class JumpingClock final : public Scheduler {
 public:
  TimerHandle singleShot(Millis delay, std::function<void()> fn) override {
    return Scheduler::system().singleShot(delay, std::move(fn));
  }
  TimerHandle periodic(Millis interval, std::function<void()> fn) override {
    return Scheduler::system().periodic(interval, std::move(fn));
  }
  QDateTime nowUtc() const override { return Scheduler::system().nowUtc().addMSecs(jump.count()); }
  Millis monotonic() const override { return start_ + jump; }
  Millis jump{0};

 private:
  Millis start_ = Scheduler::system().monotonic();
};

void runEventsFor(Millis span) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < span.count()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

QUrl refusedUrl() {
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  const quint16 port = probe.serverPort();
  probe.close();
  return QUrl(QStringLiteral("https://127.0.0.1:%1/v1/x").arg(port));
}

class QtHttpTransportTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service.start()); }
  http::TransportResult send(http::TransportRequest request, http::TransportLimits limits = shortLimits()) {
    http::QtHttpTransport transport(testRoots(), limits);
    return tarnek::testing::waitFor(transport.send(std::move(request)), 10000);
  }
  QUrl at(const QString& path) const { return QUrl(service.baseUrl().toString() + path); }

  DevService service;
};

// The failure kinds the retry rule depends on: what never reached the service, and what may have.
TEST_F(QtHttpTransportTest, TellsUnsentFailuresFromThoseAfterSending) {
  // Refused: nothing listens.
  auto refused = send(post(refusedUrl()));
  EXPECT_FALSE(refused.response);
  EXPECT_EQ(refused.errorKind, ErrorKind::ConnectionError) << refused.errorMessage.toStdString();

  // Accepted but the TLS handshake never completes: nothing of the request was written.
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  std::vector<QTcpSocket*> accepted;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (silent.hasPendingConnections()) accepted.push_back(silent.nextPendingConnection());
  });
  auto mute = send(post(QUrl(QStringLiteral("https://127.0.0.1:%1/v1/x").arg(silent.serverPort()))));
  EXPECT_EQ(mute.errorKind, ErrorKind::ConnectTimeout);
  EXPECT_FALSE(accepted.empty());

  // The service read the request, then the connection dropped.
  service.script("POST", "/drop", DevResponse::dropped(), -1);
  auto dropped = send(post(at("/drop")));
  EXPECT_FALSE(dropped.response);
  EXPECT_EQ(dropped.errorKind, ErrorKind::ConnectionLost) << dropped.errorMessage.toStdString();
  EXPECT_EQ(service.requestsTo("POST", "/drop").size(), 1u) << "a POST goes out once, never again below us";

  // The service read the request and never answered.
  service.script("POST", "/hang", DevResponse::noAnswer(), -1);
  auto hung = send(post(at("/hang")));
  EXPECT_EQ(hung.errorKind, ErrorKind::ReceiveTimeout);
  EXPECT_EQ(service.requestsTo("POST", "/hang").size(), 1u);
}

TEST_F(QtHttpTransportTest, BodiesPastTheSizeLimitFail) {
  const qint64 limit = shortLimits().maxBodyBytes;
  service.script("GET", "/fits", DevResponse::raw(200, QByteArray(limit, 'x')));
  service.script("GET", "/big", DevResponse::raw(200, QByteArray(limit + 1, 'x')));
  auto fits = send(http::TransportRequest{"GET", at("/fits"), {}, {}, false});
  ASSERT_TRUE(fits.response);
  EXPECT_EQ(fits.response->body.size(), limit);
  auto big = send(http::TransportRequest{"GET", at("/big"), {}, {}, false});
  EXPECT_FALSE(big.response);
  EXPECT_EQ(big.errorKind, ErrorKind::OversizedResponse);

  // Declared too long: refused before the body comes.
  RawHttpServer declared("HTTP/1.1 200 OK\r\nContent-Length: 104857600\r\n\r\n", "x");
  EXPECT_EQ(send(http::TransportRequest{"GET", declared.url(), {}, {}, false}).errorKind, ErrorKind::OversizedResponse);
  // No length at all, the body ends with the connection: counted as it arrives.
  RawHttpServer unbounded("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", QByteArray(4 * limit, 'x'));
  EXPECT_EQ(send(http::TransportRequest{"GET", unbounded.url(), {}, {}, false}).errorKind,
            ErrorKind::OversizedResponse);
}

// POST and PATCH travel on a connection of their own: every way an answer can end is read.
TEST_F(QtHttpTransportTest, OwnConnectionReadsEveryBodyForm) {
  struct Form {
    const char* name;
    QByteArray head, body, expected;
  };
  const Form forms[] = {
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n", "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n", "abcde"},
      {"length", "HTTP/1.1 201 Created\r\nContent-Length: 4\r\n\r\n", "wxyz", "wxyz"},
      {"to the close", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n", "until close", "until close"},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.name);
    RawHttpServer server(form.head, form.body);
    for (const char* method : {"POST", "PATCH"}) {
      http::TransportRequest request = post(server.url());
      request.method = method;
      auto result = send(request);
      ASSERT_TRUE(result.response) << result.errorMessage.toStdString();
      EXPECT_EQ(result.response->body, form.expected);
    }
  }

  // Over TLS against the stand-in, with its status and headers.
  service.script("PATCH", "/thing", DevResponse::data({{"ok", true}}));
  http::TransportRequest patch = post(at("/thing"));
  patch.method = "PATCH";
  auto answered = send(patch);
  ASSERT_TRUE(answered.response) << answered.errorMessage.toStdString();
  EXPECT_EQ(answered.response->statusCode, 200);
  EXPECT_TRUE(answered.response->body.contains("\"ok\":true"));
  ASSERT_EQ(service.requestsTo("PATCH", "/thing").size(), 1u);
  EXPECT_EQ(service.requestsTo("PATCH", "/thing").at(0).body, QByteArray(R"({"n":1})"));

  // A header that would break the request line apart is never written.
  RawHttpServer never("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", {});
  http::TransportRequest split = post(never.url());
  split.headers.append({QByteArray("X-Note"), QByteArray("a\r\nInjected: 1")});
  EXPECT_FALSE(send(split).response);
}

// Every byte restarts the receive limit, so only the overall deadline ends a trickle.
TEST_F(QtHttpTransportTest, TrickleEndsAtTheOverallDeadline) {
  RawHttpServer trickle("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n\r\n", QByteArray(1000, 'x'), 1, Millis(50));
  QElapsedTimer clock;
  clock.start();
  auto result = send(http::TransportRequest{"GET", trickle.url(), {}, {}, false});
  EXPECT_FALSE(result.response);
  EXPECT_EQ(result.errorKind, ErrorKind::ReceiveTimeout);
  EXPECT_GE(clock.elapsed(), scaledMs(600));
  EXPECT_LT(clock.elapsed(), scaledMs(3000));
  EXPECT_GT(trickle.bodyBytesWritten(), 6) << "the receive limit alone would have let it go on";
}

// Every request in flight keeps its own limits, counted from its own start, though all share
// one timer; one that ends early, or ended before, changes nothing for the others.
TEST_F(QtHttpTransportTest, RequestsInFlightEachKeepTheirOwnLimits) {
  service.script("GET", "/quick", DevResponse::data({{"ok", true}}), -1);
  service.script("GET", "/hang", DevResponse::noAnswer(), -1);
  const http::TransportLimits limits = shortLimits();
  http::QtHttpTransport transport(testRoots(), limits);
  auto get = [&](const QString& path) { return http::TransportRequest{"GET", at(path), {}, {}, false}; };
  ASSERT_TRUE(tarnek::testing::waitFor(transport.send(get("/quick")), 10000).response);

  QElapsedTimer clock;
  clock.start();
  auto first = observe(transport.send(get("/hang")));
  runEventsFor(scaled(Millis(150)));
  const qint64 secondStart = clock.elapsed();
  auto second = observe(transport.send(get("/hang")));
  auto quick = tarnek::testing::waitFor(transport.send(get("/quick")), 10000);
  EXPECT_TRUE(quick.response) << quick.errorMessage.toStdString();

  std::optional<qint64> firstEnd, secondEnd;
  while (!(firstEnd && secondEnd) && clock.elapsed() < scaledMs(5000)) {
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    if (first->done && !firstEnd) firstEnd = clock.elapsed();
    if (second->done && !secondEnd) secondEnd = clock.elapsed();
  }
  ASSERT_TRUE(firstEnd && secondEnd) << "a hanging request never timed out";
  EXPECT_EQ(first->get().errorKind, ErrorKind::ReceiveTimeout);
  EXPECT_EQ(second->get().errorKind, ErrorKind::ReceiveTimeout);
  // Both clocks count whole milliseconds from different starts: one of tolerance.
  EXPECT_GE(*firstEnd + 1, limits.receive.count());
  EXPECT_GE(*secondEnd - secondStart + 1, limits.receive.count());
  EXPECT_LT(*firstEnd, *secondEnd);
  EXPECT_LT(*secondEnd - secondStart, limits.total.count() + scaledMs(1000));
}

// What an answer resumes may end the transport it came through (a sign-out tearing the client
// down) while the reply is still delivering it; the manager then goes on a later turn.
TEST_F(QtHttpTransportTest, AnswerMayEndTheTransportItCameThrough) {
  service.script("GET", "/quick", DevResponse::data({{"ok", true}}), -1);
  auto transport = std::make_unique<http::QtHttpTransport>(testRoots());
  QPointer<QNetworkAccessManager> manager = &transport->manager();
  auto status = tarnek::testing::waitFor(
      [](std::unique_ptr<http::QtHttpTransport>& t, QUrl url) -> QCoro::Task<int> {
        http::TransportRequest request{"GET", std::move(url), {}, {}, false};
        auto result = co_await t->send(std::move(request));
        t.reset();
        co_return result.response ? result.response->statusCode : 0;
      }(transport, at("/quick")),
      10000);
  EXPECT_EQ(status, 200);
  EXPECT_FALSE(transport);
  runEventsFor(Millis(50));
  EXPECT_TRUE(manager.isNull()) << "the manager was never deleted";
}

// Replies are kept a while after their requests end, never piled up: a chain of requests, each
// sent from the answer to the one before, holds a bounded few, and the next request sent from
// the event loop clears them.
TEST_F(QtHttpTransportTest, RepliesDoneWithDoNotPileUp) {
  service.script("GET", "/quick", DevResponse::data({{"ok", true}}), -1);
  http::QtHttpTransport transport(testRoots());
  auto replies = [&] { return transport.manager().findChildren<QNetworkReply*>().size(); };
  auto most = tarnek::testing::waitFor(
      [](http::QtHttpTransport& t, QUrl url, std::function<qsizetype()> count) -> QCoro::Task<qsizetype> {
        qsizetype held = 0;
        for (int i = 0; i < 20; ++i) {
          http::TransportRequest request{"GET", url, {}, {}, false};
          auto result = co_await t.send(std::move(request));
          if (!result.response) co_return -1;
          held = std::max(held, count());
        }
        co_return held;
      }(transport, at("/quick"), replies),
      20000);
  EXPECT_GT(most, 0);
  EXPECT_LE(most, qsizetype(10));
  runEventsFor(Millis(50));
  ASSERT_TRUE(tarnek::testing::waitFor(transport.send(http::TransportRequest{"GET", at("/quick"), {}, {}, false}), 10000).response);
  runEventsFor(Millis(50));
  EXPECT_LE(replies(), qsizetype(1)) << "only the last one waits for the next request";
}

// Nothing is served from a cache or revalidated: each GET reaches the service as it stands.
TEST_F(QtHttpTransportTest, AnswersAreNeverTakenFromACache) {
  for (int n : {1, 2}) {
    DevResponse cacheable = DevResponse::data({{"n", n}});
    cacheable.headers = {{"Cache-Control", "public, max-age=3600"}, {"ETag", "\"v1\""},
                         {"Last-Modified", "Mon, 01 Jan 2024 00:00:00 GMT"}};
    service.script("GET", "/cacheable", cacheable);
  }
  http::QtHttpTransport transport(testRoots(), shortLimits());
  for (int n : {1, 2}) {
    auto result = tarnek::testing::waitFor(transport.send(http::TransportRequest{"GET", at("/cacheable"), {}, {}, false}), 10000);
    ASSERT_TRUE(result.response) << result.errorMessage.toStdString();
    EXPECT_TRUE(result.response->body.contains(QByteArray("\"n\":") + QByteArray::number(n))) << result.response->body.toStdString();
  }
  const auto seen = service.requestsTo("GET", "/cacheable");
  ASSERT_EQ(seen.size(), 2u);
  for (const auto& request : seen) {
    EXPECT_FALSE(request.header("If-None-Match")) << "revalidated from a cache";
    EXPECT_FALSE(request.header("If-Modified-Since")) << "revalidated from a cache";
  }
}

// A POST that the service carries out but answers too late is not sent again.
TEST_F(QtHttpTransportTest, PostAppliedButAnsweredLateIsAppliedOnce) {
  int applied = 0;
  service.addRoute("POST", "/test/apply-then-stall", [&applied](const dev::DevRequest&, dev::DevState&) {
    ++applied;
    DevResponse late = DevResponse::data({{"ok", true}});
    late.delay = scaled(Millis(1500));
    return late;
  });
  ScaledScheduler fast{100};
  MemorySecureStore store;
  MemoryKeyValueBox settings;
  SessionExpiryNotifier expiry;
  ApiClientOptions options;
  options.baseUrl = service.baseUrl();
  options.transport = std::make_shared<http::QtHttpTransport>(testRoots(), shortLimits());
  options.scheduler = &fast;
  options.connectivity = [] { return std::optional<QStringList>(QStringList{QStringLiteral("ethernet")}); };
  options.settings = &settings;
  ApiClient api(store, &expiry, std::move(options));

  auto result = tarnek::testing::waitFor(api.post(QStringLiteral("/test/apply-then-stall"), [](const json::Json& j) { return j; },
                                 json::Json{{"amount", 10}}));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "TIMEOUT");
  // Give a replay (10 ms away on the fast scheduler) every chance to show up.
  bool settled = false;
  QTimer::singleShot(200, [&settled] { settled = true; });
  while (!settled) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
  EXPECT_EQ(applied, 1);
  EXPECT_EQ(service.requestsTo("POST", "/test/apply-then-stall").size(), 1u);
}

// Two POSTs in a row share a connection only when the first answer left it open; the second
// still goes out once.
struct ReuseCase {
  const char* name;
  QByteArray answer;
  int connections;  // for the two POSTs
};
void PrintTo(const ReuseCase& c, std::ostream* os) { *os << c.name; }

class PostConnectionReuse : public ::testing::TestWithParam<ReuseCase> {};

TEST_P(PostConnectionReuse, FollowsWhatTheAnswerLeft) {
  const ReuseCase& c = GetParam();
  KeepAliveServer server(c.answer);
  http::QtHttpTransport transport(testRoots(), shortLimits());
  for (int i = 0; i < 2; ++i) {
    auto result = tarnek::testing::waitFor(transport.send(post(server.url())), 10000);
    ASSERT_TRUE(result.response) << i << ": " << result.errorMessage.toStdString();
    EXPECT_EQ(result.response->body, "ok");
  }
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(server.connections(), c.connections);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PostConnectionReuse,
    ::testing::Values(ReuseCase{"length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", 1},
                      ReuseCase{"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nok\r\n0\r\n\r\n", 1},
                      ReuseCase{"close asked", "HTTP/1.1 200 OK\r\nConnection: close\r\nContent-Length: 2\r\n\r\nok", 2},
                      ReuseCase{"HTTP/1.0", "HTTP/1.0 200 OK\r\nContent-Length: 2\r\n\r\nok", 2},
                      ReuseCase{"bytes after the answer", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nokEXTRA", 2}));

// A kept connection that drops after taking the request: the POST fails as possibly carried
// out and is not sent again, on that connection or a new one.
TEST_F(QtHttpTransportTest, PostOnAKeptConnectionThatDropsIsNotSentAgain) {
  KeepAliveServer server("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", {2});
  http::QtHttpTransport transport(testRoots(), shortLimits());
  ASSERT_TRUE(tarnek::testing::waitFor(transport.send(post(server.url())), 10000).response);
  auto dropped = tarnek::testing::waitFor(transport.send(post(server.url())), 10000);
  EXPECT_FALSE(dropped.response);
  EXPECT_EQ(dropped.errorKind, ErrorKind::ConnectionLost) << dropped.errorMessage.toStdString();
  runEventsFor(Millis(50));
  EXPECT_EQ(server.requests(), 2);
  EXPECT_EQ(server.connections(), 1);

  // The next one opens a connection of its own.
  ASSERT_TRUE(tarnek::testing::waitFor(transport.send(post(server.url())), 10000).response);
  EXPECT_EQ(server.connections(), 2);
}

// A kept connection is given up when it has been idle a second, when the routes may have
// changed, when the server closes it, and when the next request goes elsewhere.
TEST_F(QtHttpTransportTest, KeptConnectionIsGivenUpWhenItMayNoLongerBeSound) {
  const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
  JumpingClock clock;
  KeepAliveServer server(ok);
  http::QtHttpTransport transport(testRoots(), shortLimits(), clock);
  auto send = [&](const QUrl& url) { return tarnek::testing::waitFor(transport.send(post(url)), 10000); };

  ASSERT_TRUE(send(server.url()).response);
  clock.jump += Millis(999);
  ASSERT_TRUE(send(server.url()).response);
  EXPECT_EQ(server.connections(), 1) << "within the second";
  clock.jump += Millis(1000);
  ASSERT_TRUE(send(server.url()).response);
  EXPECT_EQ(server.connections(), 2) << "idle a second";

  transport.closeIdleConnections();
  ASSERT_TRUE(send(server.url()).response);
  EXPECT_EQ(server.connections(), 3) << "closed when the routes changed";

  KeepAliveServer other(ok);
  ASSERT_TRUE(send(other.url()).response);
  EXPECT_EQ(other.connections(), 1);
  ASSERT_TRUE(send(server.url()).response);
  EXPECT_EQ(server.connections(), 3) << "each origin keeps its own";

  // The server ends it while idle: the next request does not fall into the closed connection.
  RawHttpServer closing("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n", "ok");
  ASSERT_TRUE(send(closing.url()).response);
  runEventsFor(Millis(50));
  auto again = send(closing.url());
  EXPECT_TRUE(again.response) << again.errorMessage.toStdString();
}

// Over TLS: POSTs in a row to the pinned service each arrive once, and a connection kept to it
// never carries a request to another server, whose certificate is checked on its own.
TEST_F(QtHttpTransportTest, KeptTlsConnectionServesOnlyItsOwnPinnedServer) {
  DevService::Options otherOptions;
  otherOptions.certificateFile = DevService::defaultCertificateDir() + QStringLiteral("/other_server.pem");
  otherOptions.keyFile = DevService::defaultCertificateDir() + QStringLiteral("/other_server.key");
  DevService other(otherOptions);
  ASSERT_TRUE(other.start());
  service.script("POST", "/thing", DevResponse::data({{"ok", true}}), -1);
  other.script("POST", "/thing", DevResponse::data({{"ok", true}}), -1);

  http::QtHttpTransport transport(testRoots(), shortLimits());
  auto send = [&](const QUrl& url) { return tarnek::testing::waitFor(transport.send(post(url)), 10000); };
  for (int i = 0; i < 3; ++i) {
    auto result = send(at("/thing"));
    ASSERT_TRUE(result.response) << result.errorMessage.toStdString();
    EXPECT_EQ(result.response->statusCode, 200);
  }
  EXPECT_EQ(service.requestsTo("POST", "/thing").size(), 3u);

  // Same host, another port, a certificate from a CA that is not pinned.
  auto refused = send(QUrl(other.baseUrl().toString() + "/thing"));
  EXPECT_FALSE(refused.response);
  EXPECT_EQ(refused.errorKind, ErrorKind::BadCertificate) << refused.errorMessage.toStdString();
  EXPECT_TRUE(other.requestsTo("POST", "/thing").empty());
  EXPECT_TRUE(send(at("/thing")).response);
}

}  // namespace
}  // namespace tarnek::testing

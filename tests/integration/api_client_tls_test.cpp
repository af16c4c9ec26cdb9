#include <gtest/gtest.h>

#include <QTcpServer>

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

http::PinnedRoots pinnedTo(const QString& caFile) {
  // The file path is captured by value because the loader may run after this function has
  // returned.
  return http::PinnedRoots([caFile] { return http::pinnedRootsFromFile(caFile); });
}

// The REST client against the in-process stand-in over real TLS on 127.0.0.1.
class ApiClientTlsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The service must be running before makeClient is called, since baseUrl() is read here to
    // address it.
    QString error;
    ASSERT_TRUE(service.start(&error)) << error.toStdString();
    client = makeClient(service.baseUrl(), DevService::defaultCertificateDir() + "/ca.pem");
  }

  std::unique_ptr<ApiClient> makeClient(const QUrl& base, const QString& caFile, http::TransportLimits limits = {}) {
    // The options hold pointers to the fixture's scheduler and settings, and the client gets its
    // store and notifier, so a client must not outlive the fixture. Tests keep extra clients in
    // local variables, which are gone before that.
    ApiClientOptions options;
    options.baseUrl = base;
    options.transport = std::make_shared<http::QtHttpTransport>(pinnedTo(caFile), limits);
    options.scheduler = &fast;
    // Reports a fixed wired connection, so the result does not depend on the network state of the
    // machine running the test.
    options.connectivity = [] { return std::optional<QStringList>(QStringList{"ethernet"}); };
    options.settings = &settings;
    return std::make_unique<ApiClient>(store, &expiry, std::move(options));
  }

  // Passes the JSON through for tests that care about the outcome or the request and not about a
  // parsed value.
  static json::Json identity(const json::Json& j) { return j; }

  ScaledScheduler fast{100};
  DevService service;
  MemorySecureStore store;
  MemoryKeyValueBox settings;
  SessionExpiryNotifier expiry;
  // Declared last and therefore destroyed first, while the scheduler, store, settings and notifier
  // it was given still exist.
  std::unique_ptr<ApiClient> client;
};

TEST_F(ApiClientTlsTest, PinnedTestRootSucceedsWithTheServiceHeaders) {
  settings.values["locale"] = "en_US";
  store.entries["access_token"] = "tok";
  service.script("GET", "/servers", DevResponse::data(json::Json::array({{{"id", "s1"}}, {{"id", "s2"}}})));
  // getList runs the lambda on each element of the array, so the result is one id per server in
  // reply order.
  auto result = tarnek::testing::waitFor(client->getList(QStringLiteral("/servers"),
                                        [](const json::Json& j) { return json::text(j, "id").value_or(""); },
                                        {{"sort", "load"}, {"q", "a+b c"}}));
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  EXPECT_EQ(result.value(), (std::vector<QString>{"s1", "s2"}));
  ASSERT_EQ(service.requests().size(), 1u);
  const auto& r = service.requests()[0];
  // The plus sign must go out as %2B, because a bare + in a query is often read as a space. The
  // space itself becomes %20.
  EXPECT_EQ(r.rawQuery, "sort=load&q=a%2Bb%20c");
  // The stored locale en_US is reduced to its language part.
  EXPECT_EQ(r.header("X-Tarnek-Lang"), QByteArray("en"));
  EXPECT_EQ(r.header("Accept"), QByteArray("application/json"));
  EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok"));
  // Comparing with nullopt demands that the header is absent; an empty Cookie header would fail.
  EXPECT_EQ(r.header("Cookie"), std::nullopt);
}

TEST_F(ApiClientTlsTest, RawBodyBytesKeepMemberOrder) {
  service.script("POST", "/connect", DevResponse::data({{"ok", true}}));
  // The members are added in an order that is not alphabetical. Sorting them would put "a" first
  // and change the bytes expected below.
  json::Json body = json::Json::object();
  body["public_key"] = "k=";
  body["country_code"] = "CO";
  body["a"] = 1.5;
  body["name"] = "añ \"q\"";
  ASSERT_TRUE(tarnek::testing::waitFor(client->post(QStringLiteral("/connect"), identity, body)).isSuccess());
  EXPECT_EQ(service.requestsTo("POST", "/connect").at(0).body,
            QByteArray(R"({"public_key":"k=","country_code":"CO","a":1.5,"name":"añ \"q\""})"));
}

TEST_F(ApiClientTlsTest, RealRefreshRenewsAnExpiredSessionAndReplays) {
  // This token is not one the service issued. The refresh token is the working credential here, so
  // success means that the client traded it for a new pair.
  store.entries["access_token"] = "expired.token.value";
  store.entries["refresh_token"] = "seed-refresh-demo";
  auto result = tarnek::testing::waitFor(client->get(QStringLiteral("/users/me"),
                                    [](const json::Json& j) { return json::text(j, "email").value_or(""); }));
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  EXPECT_EQ(result.value(), "demo@tarnek.test");
  EXPECT_NE(store.entries["refresh_token"], "seed-refresh-demo");
  const QStringList parts = store.entries["access_token"].split('.');
  // The token must have three parts, header, payload and signature, before parts[1] is read.
  ASSERT_EQ(parts.size(), 3);
  const auto payload = json::parse(QByteArray::fromBase64(parts[1].toLatin1(), QByteArray::Base64UrlEncoding));
  ASSERT_TRUE(payload.has_value());
  // A missing exp becomes 0 and fails. The 30 seconds ask for a token with real life left, not one
  // about to run out.
  EXPECT_GT(json::integer(*payload, "exp").value_or(0), QDateTime::currentSecsSinceEpoch() + 30);

  // The rotated token is no longer accepted: the service rejects it and the client forgets both.
  int events = 0;
  auto sub = expiry.addListener([&events] { ++events; });
  store.entries["refresh_token"] = "seed-refresh-demo";
  store.entries["access_token"] = "expired.token.value";
  auto second = tarnek::testing::waitFor(client->get(QStringLiteral("/users/me"), identity));
  ASSERT_TRUE(second.isFailure());
  EXPECT_EQ(second.error().code(), "UNAUTHORIZED");
  // The whole store has to be empty, so neither token may stay behind after the refused refresh.
  EXPECT_TRUE(store.entries.isEmpty());
  EXPECT_EQ(events, 1);
}

TEST_F(ApiClientTlsTest, CertificateFromAnotherValidCaFails) {
  DevService::Options options;
  // A certificate and key issued by a different authority than the ca.pem the first client below
  // is pinned to.
  options.certificateFile = DevService::defaultCertificateDir() + "/other_server.pem";
  options.keyFile = DevService::defaultCertificateDir() + "/other_server.key";
  DevService other(options);
  ASSERT_TRUE(other.start());
  // -1 takes the place of a count, so that the reply is still there for the pinned client further
  // down.
  other.script("GET", "/users/me", DevResponse::data({{"id", "x"}}), -1);
  auto unpinned = makeClient(other.baseUrl(), DevService::defaultCertificateDir() + "/ca.pem");
  auto result = tarnek::testing::waitFor(unpinned->get(QStringLiteral("/users/me"), identity));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "NETWORK_ERROR");
  other.script("POST", "/connect", DevResponse::data({{"ok", true}}), -1);
  auto posted = tarnek::testing::waitFor(unpinned->post(QStringLiteral("/connect"), identity, json::Json{{"n", 1}}));
  ASSERT_TRUE(posted.isFailure());
  EXPECT_EQ(posted.error().code(), "NETWORK_ERROR");
  // The handshake fails before any HTTP is sent, so the server has no request on record, neither
  // the GET nor the POST.
  EXPECT_TRUE(other.requests().empty());

  // The same server is trusted by a client pinned to its own CA: the certificate is valid.
  auto pinned = makeClient(other.baseUrl(), DevService::defaultCertificateDir() + "/other_ca.pem");
  EXPECT_TRUE(tarnek::testing::waitFor(pinned->get(QStringLiteral("/users/me"), identity)).isSuccess());
  EXPECT_TRUE(tarnek::testing::waitFor(pinned->post(QStringLiteral("/connect"), identity, json::Json{{"n", 1}})).isSuccess());
}

TEST_F(ApiClientTlsTest, ServerThatNeverAnswersTimesOut) {
  // Short limits keep the waits brief, and scaled() stretches or shrinks them along with the other
  // test times.
  const http::TransportLimits shortLimits{scaled(Millis(300)), scaled(Millis(300)), scaled(Millis(300))};
  // A listener that accepts and never speaks: the TLS handshake never completes.
  QTcpServer silent;
  // Port 0 lets the system pick a free one, which serverPort() then reports.
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  // Plain pointers are enough: the sockets are children of the server and are deleted with it.
  std::vector<QTcpSocket*> accepted;
  QObject::connect(&silent, &QTcpServer::newConnection, [&] {
    while (silent.hasPendingConnections()) accepted.push_back(silent.nextPendingConnection());
  });
  auto mute = makeClient(QUrl(QStringLiteral("https://127.0.0.1:%1/v1").arg(silent.serverPort())),
                         DevService::defaultCertificateDir() + "/ca.pem", shortLimits);
  auto result = tarnek::testing::waitFor(mute->get(QStringLiteral("/users/me"), identity));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "TIMEOUT");
  EXPECT_FALSE(accepted.empty()) << "the connection was accepted";

  // The stand-in accepts the request and never answers it.
  service.script("GET", "/slow", DevResponse::noAnswer(), -1);
  auto slow = makeClient(service.baseUrl(), DevService::defaultCertificateDir() + "/ca.pem", shortLimits);
  auto late = tarnek::testing::waitFor(slow->get(QStringLiteral("/slow"), identity));
  ASSERT_TRUE(late.isFailure());
  EXPECT_EQ(late.error().code(), "TIMEOUT");
  // One GET reached the server four times: the first try and three repeats, each of them
  // unanswered.
  EXPECT_EQ(service.requestsTo("GET", "/slow").size(), 4u);
}

TEST_F(ApiClientTlsTest, MultipartKeepsItsBoundaryAndIsRebuiltOnReplay) {
  // Refused with 401, refreshed, replayed: a replay that is always safe, even for a POST.
  store.entries["access_token"] = "expired.token.value";
  store.entries["refresh_token"] = "seed-refresh-demo";
  service.script("POST", "/manual-payments/upload-proof",
                 DevResponse::error(401, QStringLiteral("UNAUTHORIZED"), QStringLiteral("expired")), 1);
  service.script("POST", "/manual-payments/upload-proof", DevResponse::data({{"url", "https://cdn.test/p.png"}}), 1);
  QByteArray bytes(4096, '\0');
  // The cast keeps the low eight bits, so 36 gives 252 and 37 gives 259 - 256 = 3. As 7 is odd,
  // every 256 bytes hold all byte values, zero and line breaks included, which a text-like
  // treatment of the file would damage.
  for (int i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  http::MultipartForm form;
  form.parts.push_back({"file", QStringLiteral("comprobante.png"), "image/png", bytes});
  auto result = tarnek::testing::waitFor(client->postMultipart(QStringLiteral("/manual-payments/upload-proof"), form,
                                              [](const json::Json& j) { return json::text(j, "url").value_or(""); }));
  ASSERT_TRUE(result.isSuccess()) << result.error().toString().toStdString();
  EXPECT_EQ(result.value(), "https://cdn.test/p.png");
  const auto sends = service.requestsTo("POST", "/manual-payments/upload-proof");
  ASSERT_EQ(sends.size(), 2u);
  for (const auto& s : sends) {
    // A missing header becomes an empty value and fails the check below with a readable message.
    const QByteArray type = s.header("Content-Type").value_or("");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.constData();
    // The boundary is cut from this request's own header and the form is encoded again with it.
    // Each send is therefore held to the boundary it announced, whether or not the replay used a
    // new one.
    EXPECT_EQ(s.body, form.encode(type.mid(type.indexOf('=') + 1)).first) << "the whole form, byte for byte";
  }
}

}  // namespace
}  // namespace tarnek::testing

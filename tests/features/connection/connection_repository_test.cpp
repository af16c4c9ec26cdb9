/*
 * Runs the connection repository against a scripted transport and checks both directions: the
 * exact request it sends and the record or error it makes of the answer. A test scripts an answer
 * for a method and path, runs the repository's task to its end, then looks at the result and the
 * recorded request. Payloads arrive under "data" and service errors under "error". A service's own
 * error code is passed on, while a 200 reply that cannot be read becomes INTERNAL_ERROR.
 */
#include <gtest/gtest.h>

#include "core/network/api_client_fixture.h"
#include "features/connection/data/connection_repository_impl.h"

using namespace tarnek;
using tarnek::testing::FakeAnswer;

namespace {

class ConnectionRepositoryTest : public tarnek::testing::ApiClientTest {
 protected:
  // The body runs after keys and repo are built, so these entries are there for the first call,
  // not during construction.
  ConnectionRepositoryTest() {
    store.entries["access_token"] = "h.e30.s";
    store.entries["tarnek_wg_session_private_key"] = "c2Dbm4xwpe8jgsf4YUQnWQqwoQ3jFq1eoWZqzd8kYSU=";
  }
  // Has to stay above repo, which is given a reference to it; members are built in the order they
  // are declared.
  PlatformSecureKeyStorage keys{store};
  ConnectionRepositoryImpl repo{*client, keys};

  // port is pasted in as raw JSON: the default gives the number 51820, while an argument with its
  // own quotes gives a string, which the reader refuses.
  static QByteArray connectReply(const char* port = "51820") {
    return QByteArray(R"({"data":{"server":{"name":"Madrid 1","country":"ES","ip":"203.0.113.9","port":)") + port +
           R"(,"public_key":"pk"},"client":{"tunnel_ip":"10.8.0.2/32","dns":"10.8.0.1","allowed_ips":"0.0.0.0/0"},)"
           R"("connection_id":"c-1"}})";
  }
};

TEST_F(ConnectionRepositoryTest, SessionBodiesKeepTheirOrderAndLeaveOutAbsentPreferences) {
  transport->script("POST", "/connect", {FakeAnswer::json(200, connectReply())});
  auto config = run(repo.connect(SessionRequest{"dev-1", "pub"}));
  ASSERT_TRUE(config.isSuccess());
  ASSERT_EQ(transport->sentTo("POST", "/connect").size(), 1u);
  EXPECT_EQ(transport->sentTo("POST", "/connect")[0].body,
            R"({"device_id":"dev-1","public_key":"pub","connection_profile":"auto"})");
  EXPECT_EQ(config.value().tunnelIp, "10.8.0.2");
  EXPECT_EQ(config.value().tunnelConfig.tunnelIp, "10.8.0.2/32");
  // The reply holds no private key; the config gets the one kept in the store.
  EXPECT_EQ(config.value().tunnelConfig.privateKey, store.entries["tarnek_wg_session_private_key"]);

  // An empty profiles list is still a readable reply, so the call reports success.
  transport->script("POST", "/connect/multi-profile",
                    {FakeAnswer::json(200, R"({"data":{"profiles":[],"connection_id":"c-2"}})")});
  auto multi = run(repo.connectMultiProfile(SessionRequest{"dev-1", "pub", QString("ES"), QString("srv-9")}));
  ASSERT_TRUE(multi.isSuccess());
  EXPECT_EQ(transport->sentTo("POST", "/connect/multi-profile")[0].body,
            R"({"device_id":"dev-1","public_key":"pub","preferred_country":"ES","preferred_server_id":"srv-9",)"
            R"("connection_profile":"auto"})");
}

TEST_F(ConnectionRepositoryTest, UnreadableRepliesAndServiceCodes) {
  // The status is 200, so this failure comes from reading the body. The message is the general
  // server text and says nothing about the port.
  transport->script("POST", "/connect", {FakeAnswer::json(200, connectReply("\"51820\""))});
  auto bad = run(repo.connect(SessionRequest{"dev-1", "pub"}));
  ASSERT_TRUE(bad.isFailure());
  EXPECT_EQ(bad.error().code(), "INTERNAL_ERROR");
  EXPECT_EQ(bad.error().message(), "Error del servidor. Intenta más tarde.");

  transport->script("POST", "/connect/multi-profile",
                    {FakeAnswer::json(404, R"({"error":{"code":"DEVICE_NOT_FOUND","message":"Dispositivo no encontrado"}})")});
  auto missing = run(repo.connectMultiProfile(SessionRequest{"dev-x", "pub"}));
  ASSERT_TRUE(missing.isFailure());
  EXPECT_EQ(missing.error().code(), "DEVICE_NOT_FOUND");

  transport->script("POST", "/disconnect", {FakeAnswer::json(200, R"({"data":{"session":{"bytes_sent":"many"}}})")});
  EXPECT_EQ(run(repo.disconnect("c-1", "dev-1")).error().code(), "INTERNAL_ERROR");
  // The request is recorded even though its reply could not be read, so the body can still be
  // checked.
  EXPECT_EQ(transport->sentTo("POST", "/disconnect")[0].body, R"({"device_id":"dev-1","connection_id":"c-1"})");
}

TEST_F(ConnectionRepositoryTest, StatusQuery) {
  // This one scripted answer serves both queries below, with and without a device id.
  transport->script("GET", "/connection/status", {FakeAnswer::json(200, R"({"data":{"connected":true}})")});
  ASSERT_TRUE(run(repo.getStatus(std::nullopt)).value().connected);
  EXPECT_FALSE(transport->sent.back().url.hasQuery()) << "no '?' without a device id";
  EXPECT_EQ(transport->sent.back().url.toString(QUrl::FullyEncoded), "https://api.test/v1/connection/status");

  ASSERT_TRUE(run(repo.getStatus(QString("a b&c+d"))).isSuccess());
  // A raw & would start another parameter, and a raw + is often decoded as a space, so both are
  // percent-encoded along with the space.
  EXPECT_EQ(transport->sent.back().url.query(QUrl::FullyEncoded), "device_id=a%20b%26c%2Bd");

  transport->script("GET", "/connection/status", {FakeAnswer::json(200, R"({"data":{"connected":"yes"}})")});
  EXPECT_EQ(run(repo.getStatus(QString("d"))).error().code(), "INTERNAL_ERROR");
}

}  // namespace

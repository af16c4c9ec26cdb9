#include <ostream>

#include "core/network/api_client_fixture.h"

namespace tarnek::testing {
namespace {

using http::ErrorKind;

const QByteArray kRefreshOk = R"({"data":{"access_token":"new-access","refresh_token":"new-refresh"}})";

struct Outcome {
  const char* name;
  FakeAnswer answer;
  QString code;  // what the caller finally gets
};

const std::vector<Outcome> kFailures = {
    {"connect refused", FakeAnswer::failure(ErrorKind::ConnectionError), "NETWORK_ERROR"},
    {"connect timeout", FakeAnswer::failure(ErrorKind::ConnectTimeout), "TIMEOUT"},
    {"send timeout", FakeAnswer::failure(ErrorKind::SendTimeout), "TIMEOUT"},
    {"receive timeout", FakeAnswer::failure(ErrorKind::ReceiveTimeout), "TIMEOUT"},
    {"reset after send", FakeAnswer::failure(ErrorKind::ConnectionLost), "NETWORK_ERROR"},
    {"500", FakeAnswer::json(500, ""), "INTERNAL_ERROR"},
    {"503", FakeAnswer::json(503, ""), "INTERNAL_ERROR"},
    {"401", FakeAnswer::json(401, ""), "UNAUTHORIZED"},
};

struct Case {
  QByteArray method;
  QString path;
  Outcome failure;
  int sends;  // attempts of the request itself (the refresh not counted)
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.method.constData() << ' ' << c.path.toStdString() << " × " << c.failure.name;
}

// Attempts for each failure kind, in kFailures' order.
using Sends = std::array<int, 8>;
// GET, PUT, DELETE: every transient failure is retried three times; a 401 is refreshed and
// replayed once (the replay is answered 401 again and not refreshed a second time).
constexpr Sends kReplayable{4, 4, 4, 4, 4, 4, 4, 2};
// POST, PATCH: retried only when the request never reached the service.
constexpr Sends kOnlyUnsent{4, 4, 1, 1, 1, 1, 1, 2};
// The refresh is a POST that keeps every retry; a 401 on it is final.
constexpr Sends kRefresh{4, 4, 4, 4, 4, 4, 4, 1};

std::vector<Case> cases() {
  std::vector<Case> out;
  const std::vector<std::tuple<QByteArray, QString, Sends>> rows = {
      {"GET", "/items", kReplayable},         {"PUT", "/items", kReplayable},
      {"DELETE", "/items", kReplayable},      {"POST", "/items", kOnlyUnsent},
      {"PATCH", "/items", kOnlyUnsent},       {"POST", "/auth/refresh", kRefresh},
  };
  for (const auto& [method, path, sends] : rows) {
    for (std::size_t i = 0; i < kFailures.size(); ++i) out.push_back({method, path, kFailures[i], sends[i]});
  }
  return out;
}

class RetryRuleTest : public ApiClientTest, public ::testing::WithParamInterface<Case> {
 protected:
  RetryRuleTest() {
    store.entries["access_token"] = "old-access";
    store.entries["refresh_token"] = "old-refresh";
  }

  QCoro::Task<Result<void>> call(const Case& c) {
    const json::Json body{{"n", 1}};
    auto drop = [](auto result) -> Result<void> {
      if (result.isFailure()) return Failure{result.error()};
      return Success{};
    };
    if (c.path == http::AuthInterceptor::kRefreshPath) co_return drop(co_await client->refreshSession());
    if (c.method == "GET") co_return drop(co_await client->get(c.path, identity));
    if (c.method == "PUT") co_return drop(co_await client->put(c.path, body, identity));
    if (c.method == "DELETE") co_return co_await client->del(c.path);
    if (c.method == "POST") co_return drop(co_await client->post(c.path, identity, body));
    co_return drop(co_await client->patch(c.path, body, identity));
  }
};

TEST_P(RetryRuleTest, SendsAndFinalError) {
  const Case& c = GetParam();
  transport->script(c.method, c.path, {c.failure.answer});
  if (c.path != http::AuthInterceptor::kRefreshPath) {
    transport->script("POST", "/auth/refresh", {FakeAnswer::json(200, kRefreshOk)});
  }
  auto result = run(call(c));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), c.failure.code);
  EXPECT_EQ(transport->count(c.method, c.path), c.sends);
  if (c.path != http::AuthInterceptor::kRefreshPath) {
    EXPECT_EQ(transport->count("POST", "/auth/refresh"), c.failure.code == "UNAUTHORIZED" ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(MethodByFailure, RetryRuleTest, ::testing::ValuesIn(cases()));

// The waits stay 1 s, 2 s and 4 s for a request that may be replayed, and a POST that never got
// through succeeds on the replay.
TEST_F(ApiClientTest, PostThatNeverReachedTheServiceSucceedsOnItsReplay) {
  transport->script("POST", "/vouchers/redeem",
                    {FakeAnswer::failure(ErrorKind::ConnectionError), FakeAnswer::failure(ErrorKind::ConnectTimeout),
                     FakeAnswer::json(200, R"({"data":{"ok":true}})")});
  auto probe = observe(client->post(QStringLiteral("/vouchers/redeem"), identity, json::Json{{"code", "A"}}));
  scheduler.runPending();
  EXPECT_EQ(transport->count("POST", "/vouchers/redeem"), 1);
  scheduler.advance(Millis(999));
  EXPECT_EQ(transport->count("POST", "/vouchers/redeem"), 1);
  scheduler.advance(Millis(1));
  EXPECT_EQ(transport->count("POST", "/vouchers/redeem"), 2);
  scheduler.advance(Millis(2000));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isSuccess());
  EXPECT_EQ(transport->count("POST", "/vouchers/redeem"), 3);
}

}  // namespace
}  // namespace tarnek::testing

/*
 * Checks how requests get their bearer token and how the session is renewed when one is answered
 * 401. The old token is refused, a POST to /auth/refresh trades the refresh token for a new pair,
 * the pair goes into the store, and the request is sent once more. Requests refused at the same
 * time share one refresh. A refresh that is itself answered 401 ends the session, but only while
 * the store still holds the token that was sent; other failures leave the stored pair alone.
 */
#include "core/network/api_client_fixture.h"

namespace tarnek::testing {
namespace {

// A usable refresh answer needs both tokens; expires_in matters just to the test that compares the
// whole data object.
const QByteArray kRefreshOk = R"({"data":{"access_token":"new-access","refresh_token":"new-refresh","expires_in":900}})";

// Starts each test with an old token pair and a route that accepts only the new one. This happens
// in the constructor, so the base class must have made its transport by the end of its own
// construction: SetUp would run too late.
class AuthInterceptorTest : public ApiClientTest {
 protected:
  AuthInterceptorTest() {
    store.entries["access_token"] = "old-access";
    store.entries["refresh_token"] = "old-refresh";
    // A protected route: 401 unless it carries the new token.
    transport->handle("GET", "/me", [](const http::TransportRequest& r) {
      return bearer(r) == "Bearer new-access" ? FakeAnswer::json(200, R"({"data":{"id":"u1"}})")
                                              : FakeAnswer::json(401, "");
    });
  }
  QByteArray refreshBody(std::size_t i = 0) const { return transport->sentTo("POST", "/auth/refresh").at(i).body; }
};

TEST_F(AuthInterceptorTest, ConcurrentUnauthorizedRequestsShareOneRefresh) {
  // Holding the answer back for 500 ms opens a window in which three refused requests and two
  // direct calls all meet the same running refresh.
  transport->script("POST", "/auth/refresh", {FakeAnswer{200, kRefreshOk, {}, std::nullopt, Millis(500)}});
  std::vector<std::shared_ptr<const http::RefreshOutcome>> outcomes;
  auto& auth = client->authInterceptor();
  auto a = observe(client->get(QStringLiteral("/me"), identity));
  auto b = observe(client->get(QStringLiteral("/me"), identity));
  auto c = observe(client->get(QStringLiteral("/me"), identity));
  // Sends the three requests, delivers their 401 answers and starts the refresh, all before the
  // clock moves.
  scheduler.runPending();
  EXPECT_TRUE(auth.refreshInFlight());
  // A caller of refreshSession during the refresh joins it too.
  auto joined = observe(auth.refreshSession());
  auto joined2 = observe(auth.refreshSession());
  scheduler.advance(Millis(500));
  for (auto* p : {&a, &b, &c}) {
    ASSERT_TRUE((*p)->done);
    ASSERT_TRUE((*p)->get().isSuccess());
  }
  EXPECT_EQ(transport->count("POST", "/auth/refresh"), 1);
  EXPECT_EQ(refreshBody(), QByteArray(R"({"refresh_token":"old-refresh"})"));
  // The refresh proves itself by the token in its body and carries no Authorization header.
  EXPECT_EQ(http::headerValue(transport->sentTo("POST", "/auth/refresh")[0].headers, "Authorization"), std::nullopt);
  ASSERT_TRUE(joined->done && joined2->done);
  // Equal pointers show that the callers who joined receive the same outcome, not copies of it.
  EXPECT_EQ(joined->get().get(), joined2->get().get()) << "one outcome object";
  const auto sends = transport->sentTo("GET", "/me");
  // Three refused sends and three replays. The replays wait for the refresh, so the first three
  // carry the old token and the last three the new one.
  ASSERT_EQ(sends.size(), 6u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(bearer(sends[i]), "Bearer old-access");
  for (std::size_t i = 3; i < 6; ++i) EXPECT_EQ(bearer(sends[i]), "Bearer new-access");
  EXPECT_EQ(store.entries["access_token"], "new-access");
  EXPECT_EQ(store.entries["refresh_token"], "new-refresh");
  EXPECT_FALSE(auth.refreshInFlight());
  EXPECT_EQ(expiredEvents, 0);
}

TEST_F(AuthInterceptorTest, ReplayAnswered401IsNotRefreshedAgain) {
  // Replaces the fixture's route with one that refuses any token, so the replay is answered 401 as
  // well.
  transport->handle("GET", "/me", [](const http::TransportRequest&) { return FakeAnswer::json(401, ""); });
  transport->script("POST", "/auth/refresh", {FakeAnswer::json(200, kRefreshOk)});
  auto result = run(client->get(QStringLiteral("/me"), identity));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "UNAUTHORIZED");
  EXPECT_EQ(transport->count("POST", "/auth/refresh"), 1);
  // The first send and one replay. Without this limit, refresh and replay would follow each other
  // for as long as the service answers 401.
  EXPECT_EQ(transport->count("GET", "/me"), 2);
}

// The refresh is retried on 503 although it is a POST, with the same waits of 1, 2 and 4 seconds
// as a GET.
TEST_F(AuthInterceptorTest, RefreshRetriedOnServerErrorsThenSucceeds) {
  transport->script("POST", "/auth/refresh",
                    {FakeAnswer::json(503, ""), FakeAnswer::json(503, ""), FakeAnswer::json(503, ""), FakeAnswer::json(200, kRefreshOk)});
  auto probe = observe(client->get(QStringLiteral("/me"), identity));
  scheduler.runPending();
  const std::vector<std::pair<Millis, int>> steps = {{Millis(999), 1}, {Millis(1), 2}, {Millis(1999), 2},
                                                     {Millis(1), 3}, {Millis(3999), 3}, {Millis(1), 4}};
  for (const auto& [step, refreshes] : steps) {
    // The refused request stays open for as long as its refresh is still being retried.
    EXPECT_FALSE(probe->done);
    scheduler.advance(step);
    EXPECT_EQ(transport->count("POST", "/auth/refresh"), refreshes) << "at " << scheduler.elapsed().count();
  }
  ASSERT_TRUE(probe->done);
  EXPECT_TRUE(probe->get().isSuccess());
  EXPECT_EQ(scheduler.elapsed(), Millis(7000));
  // The retries of the refresh do not send the request again; it goes out once before and once
  // after.
  EXPECT_EQ(transport->count("GET", "/me"), 2);
}

// A rejection concerns the refresh token that was sent. If a new sign-in has changed the store in
// the meantime, forgetting the tokens would end the new session, so the stored token must be
// compared with the sent one first.
TEST_F(AuthInterceptorTest, RejectedRefreshForgetsTokensOnlyWhenStillCurrent) {
  struct Case {
    const char* name;
    bool signInMeanwhile;
  };
  for (const Case& c : {Case{"still current", false}, Case{"signed in again meanwhile", true}}) {
    SCOPED_TRACE(c.name);
    store.entries["access_token"] = "old-access";
    store.entries["refresh_token"] = "old-refresh";
    store.log.clear();
    expiredEvents = 0;
    const bool meanwhile = c.signInMeanwhile;
    // The handler changes the store after the old token has been sent and before its rejection is
    // read, which is just when a second sign-in would matter.
    transport->handle("POST", "/auth/refresh", [this, meanwhile](const http::TransportRequest&) {
      if (meanwhile) {
        store.entries["access_token"] = "fresh-access";
        store.entries["refresh_token"] = "fresh-refresh";
      }
      return FakeAnswer::json(401, R"({"error":{"code":"INVALID_REFRESH_TOKEN","message":"Token inválido"}})");
    });
    auto result = run(client->get(QStringLiteral("/me"), identity));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), "UNAUTHORIZED") << "the request's own 401 mapping";
    if (meanwhile) {
      EXPECT_EQ(store.entries.value("refresh_token"), "fresh-refresh");
      EXPECT_EQ(store.entries.value("access_token"), "fresh-access");
      EXPECT_FALSE(store.log.contains("remove:access_token") || store.log.contains("remove:refresh_token"));
      EXPECT_EQ(expiredEvents, 0);
    } else {
      EXPECT_TRUE(store.entries.isEmpty());
      // Both tokens are removed, the access token first.
      EXPECT_EQ(store.log.filter("remove:"), (QStringList{"remove:access_token", "remove:refresh_token"}));
      EXPECT_EQ(expiredEvents, 1);
    }
  }
}

// Apart from a 401, no failure proves that the refresh token is dead, so the stored pair must
// survive and no expiry event may be raised. That covers answers that arrive with status 200 but
// are unusable. The request then reports its own 401.
TEST_F(AuthInterceptorTest, OtherRefreshFailuresKeepTheTokens) {
  const std::vector<std::pair<const char*, FakeAnswer>> cases = {
      {"server error after retries", FakeAnswer::json(500, "")},
      {"network", FakeAnswer::failure(http::ErrorKind::ConnectionError)},
      {"forbidden", FakeAnswer::json(403, "")},
      {"no data", FakeAnswer::json(200, R"({"ok":true})")},
      {"refresh token missing", FakeAnswer::json(200, R"({"data":{"access_token":"a"}})")},
      {"access token not text", FakeAnswer::json(200, R"({"data":{"access_token":5,"refresh_token":"r"}})")},
      // A token becomes a header line: one that could end the line or add another is unusable.
      {"access token with CR LF",
       FakeAnswer::json(200, R"({"data":{"access_token":"a\r\nX-Evil: 1","refresh_token":"r"}})")},
      {"refresh token with LF", FakeAnswer::json(200, R"({"data":{"access_token":"a","refresh_token":"r\n"}})")},
      {"access token with NUL", FakeAnswer::json(200, R"({"data":{"access_token":"a\u0000b","refresh_token":"r"}})")},
      {"access token with DEL", FakeAnswer::json(200, R"({"data":{"access_token":"a\u007f","refresh_token":"r"}})")},
      {"access token with a C1 control", FakeAnswer::json(200, R"({"data":{"access_token":"a\u0085","refresh_token":"r"}})")},
      {"access token with TAB", FakeAnswer::json(200, R"({"data":{"access_token":"a\tb","refresh_token":"r"}})")},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    transport->script("POST", "/auth/refresh", {answer});
    store.log.clear();
    auto result = run(client->get(QStringLiteral("/me"), identity));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), "UNAUTHORIZED");
    EXPECT_EQ(store.entries.value("access_token"), "old-access");
    EXPECT_EQ(store.entries.value("refresh_token"), "old-refresh");
    // Nothing may be half stored either: an answer with access token "a" and no refresh token must
    // not cause a write.
    EXPECT_TRUE(store.log.filter("write:").isEmpty() && store.log.filter("remove:").isEmpty());
    EXPECT_EQ(expiredEvents, 0);
    // sent keeps growing over the rows, so each pass checks the requests of the earlier rows
    // again.
    for (const auto& sent : transport->sent) {
      EXPECT_FALSE(bearer(sent).contains('\n') || bearer(sent).contains('\r')) << bearer(sent).constData();
    }
  }
}

// A stored token that cannot stand in a header line is left out and the request goes without it.
// The scripted route asks for no token, so the call still succeeds.
TEST_F(AuthInterceptorTest, StoredTokenWithALineBreakIsNeverSent) {
  store.entries["access_token"] = "a\r\nX-Evil: 1";
  transport->script("GET", "/items", {FakeAnswer::json(200, R"({"data":{}})")});
  ASSERT_TRUE(run(client->get(QStringLiteral("/items"), identity)).isSuccess());
  EXPECT_EQ(bearer(transport->sentTo("GET", "/items").at(0)), QByteArray());
}

// The store holds a token pair throughout, so an empty bearer comes from the path and not from a
// missing token. A 401 on these paths must go straight back to the caller; refreshing on a refused
// refresh would loop.
TEST_F(AuthInterceptorTest, SignInPathsCarryNoBearerAndAreNeverRefreshed) {
  for (const char* path : {"/auth/login", "/auth/login-with-code", "/auth/register", "/auth/refresh"}) {
    SCOPED_TRACE(path);
    transport->script("POST", path, {FakeAnswer::json(401, "")});
    auto result = run(client->post(QString::fromLatin1(path), identity, json::Json::object()));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(bearer(transport->sent.back()), QByteArray());
  }
  // The last row posts to this path itself. A refresh set off by any row would make the count
  // higher.
  EXPECT_EQ(transport->count("POST", "/auth/refresh"), 1) << "only the direct call";
  EXPECT_EQ(store.entries.value("refresh_token"), "old-refresh");
}

TEST_F(AuthInterceptorTest, RefreshSessionAnswersTheWholeDataObject) {
  transport->script("POST", "/auth/refresh", {FakeAnswer::json(200, kRefreshOk)});
  auto result = run(client->refreshSession());
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(result.value().dump(), R"({"access_token":"new-access","refresh_token":"new-refresh","expires_in":900})");
  // The tokens are written one after the other, the access token first.
  EXPECT_EQ(store.log.filter("write:"), (QStringList{"write:access_token", "write:refresh_token"}));
}

// With no refresh token stored, the refresh fails inside the very call that starts it. The slot
// for the running refresh must end up empty even then, or later calls would join one that is
// already over.
TEST_F(AuthInterceptorTest, RefreshSessionWithoutTokenAndSynchronousFinishClearsTheSlot) {
  store.entries.remove("refresh_token");
  auto& auth = client->authInterceptor();
  auto first = observe(client->refreshSession());
  EXPECT_TRUE(first->done) << "the in-memory store answers at once";
  ASSERT_TRUE(first->get().isFailure());
  EXPECT_EQ(first->get().error().code(), "UNAUTHORIZED");
  EXPECT_EQ(first->get().error().message(), "Sesión expirada. Inicia sesión de nuevo.");
  EXPECT_FALSE(auth.refreshInFlight());
  store.entries["refresh_token"] = "old-refresh";
  transport->script("POST", "/auth/refresh", {FakeAnswer::json(200, kRefreshOk)});
  EXPECT_TRUE(run(client->refreshSession()).isSuccess()) << "a new refresh runs";
  // The first attempt sent nothing, having no token to send.
  EXPECT_EQ(transport->count("POST", "/auth/refresh"), 1);
}

// Called directly, refreshSession reports the refresh's own error. A request whose refresh fails
// reports UNAUTHORIZED for its own 401 instead. The expiry event is raised here as well.
TEST_F(AuthInterceptorTest, RefreshSessionMapsTheRefreshError) {
  transport->script("POST", "/auth/refresh", {FakeAnswer::json(401, R"({"error":{"code":"INVALID_REFRESH_TOKEN"}})")});
  auto result = run(client->refreshSession());
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "INVALID_REFRESH_TOKEN");
  EXPECT_EQ(expiredEvents, 1);
}

// A 401 must lead to a refresh even when it answers a retry. Call 1 times out, call 2 is the retry
// with the old token and gets 401, call 3 is the replay with the new token.
TEST_F(AuthInterceptorTest, TimedOutRequestAnswered401OnRetryIsRefreshed) {
  int calls = 0;
  transport->handle("GET", "/me", [&calls](const http::TransportRequest& r) {
    if (++calls == 1) return FakeAnswer::failure(http::ErrorKind::ReceiveTimeout);
    return bearer(r) == "Bearer new-access" ? FakeAnswer::json(200, R"({"data":{}})") : FakeAnswer::json(401, "");
  });
  transport->script("POST", "/auth/refresh", {FakeAnswer::json(200, kRefreshOk)});
  EXPECT_TRUE(run(client->get(QStringLiteral("/me"), identity)).isSuccess());
  EXPECT_EQ(calls, 3);
  EXPECT_EQ(transport->count("POST", "/auth/refresh"), 1);
}

}  // namespace
}  // namespace tarnek::testing

/*
 * Drives an ApiClient from call to result against a scripted transport and a hand-advanced
 * scheduler, checking both what goes out and how each answer becomes a value or an error. A test
 * scripts answers for a method and path, passes the client's call to run, then looks at the result
 * and at the requests recorded in transport->sent. Store, settings and connectivity are plain
 * fixture members that a test changes before the call. Where the moment of a send matters, observe
 * takes the place of run and the test advances the scheduler itself.
 */
#include "core/network/api_path.h"
#include "core/network/api_client_fixture.h"

namespace tarnek::testing {
namespace {

using http::ErrorKind;

// One scripted answer and the error the caller must end up with once retries are over.
struct ErrorCase {
  const char* name;
  FakeAnswer answer;
  QString code;
  QString message;
  // 1 means the failure is final at once; 4 is the first send plus three retries.
  int attempts;  // sends of GET /items, retries included
};

// Without a usable error object in the body, code and message come from the status or the
// transport failure: an empty 403 gives FORBIDDEN. With an error object the status no longer
// counts. Its code and message are used, and one that is missing, blank or not text becomes
// UNKNOWN or "Error desconocido", so a 400 with code 7 reports UNKNOWN. A service error does not
// stop retries either: the 503 with MAINTENANCE is still sent four times.
TEST_F(ApiClientTest, MapsEveryFailureToItsCode) {
  const std::vector<ErrorCase> cases = {
      {"teapot", FakeAnswer::json(418, ""), "INTERNAL_ERROR", "Error del servidor. Intenta más tarde.", 1},
      {"forbidden", FakeAnswer::json(403, ""), "FORBIDDEN", "Acceso denegado.", 1},
      {"not found, not retried", FakeAnswer::json(404, ""), "NOT_FOUND",
       "No encontramos lo que buscabas. Puede que ya no exista.", 1},
      {"rate limited", FakeAnswer::json(429, "<html>"), "RATE_LIMITED", "Demasiados intentos. Espera un momento.", 1},
      {"500 four times", FakeAnswer::json(500, ""), "INTERNAL_ERROR", "Error del servidor. Intenta más tarde.", 4},
      {"503 with service error", FakeAnswer::json(503, R"({"error":{"code":"MAINTENANCE","message":"m"}})"),
       "MAINTENANCE", "m", 4},
      {"401 without refresh token", FakeAnswer::json(401, ""), "UNAUTHORIZED", "Sesión expirada. Inicia sesión de nuevo.", 1},
      {"401 with service error", FakeAnswer::json(401, R"({"error":{"code":"TOKEN_EXPIRED"}})"), "TOKEN_EXPIRED",
       "Error desconocido", 1},
      {"error not an object", FakeAnswer::json(403, R"({"error":"boom"})"), "FORBIDDEN", "Acceso denegado.", 1},
      {"error code not text", FakeAnswer::json(400, R"({"error":{"code":7,"message":["x"]}})"), "UNKNOWN",
       "Error desconocido", 1},
      {"error code and message blank", FakeAnswer::json(419, R"({"error":{"code":"","message":" ","details":{"max":2}}})"),
       "UNKNOWN", "Error desconocido", 1},
      {"blank message beside a code", FakeAnswer::json(400, R"({"error":{"code":"X","message":""}})"), "X",
       "Error desconocido", 1},
      {"connect timeout", FakeAnswer::failure(ErrorKind::ConnectTimeout), "TIMEOUT", "La conexión tardó demasiado.", 4},
      {"receive timeout", FakeAnswer::failure(ErrorKind::ReceiveTimeout), "TIMEOUT", "La conexión tardó demasiado.", 4},
      {"connection error", FakeAnswer::failure(ErrorKind::ConnectionError), "NETWORK_ERROR",
       "Error de conexión. Verifica tu internet.", 4},
      {"connection lost", FakeAnswer::failure(ErrorKind::ConnectionLost), "NETWORK_ERROR",
       "Error de conexión. Verifica tu internet.", 4},
      {"oversized answer, not retried", FakeAnswer::failure(ErrorKind::OversizedResponse), "INTERNAL_ERROR",
       "Error del servidor. Intenta más tarde.", 1},
      {"bad certificate, not retried", FakeAnswer::failure(ErrorKind::BadCertificate), "NETWORK_ERROR",
       "Error de conexión. Verifica tu internet.", 1},
      {"cancelled", FakeAnswer::failure(ErrorKind::Cancelled), "NETWORK_ERROR", "Error de conexión. Verifica tu internet.", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The send counts below are exact and every row uses the same path, so nothing may carry over
    // from the row before.
    rebuild();
    // One scripted answer is enough for a row with four sends, because the transport goes on
    // repeating the last answer of a script.
    transport->script("GET", "/items", {c.answer});
    auto result = run(client->get(QStringLiteral("/items"), identity));
    // An ASSERT leaves the whole test, so error() is not read from a success, but the rows after a
    // failing one do not run.
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), c.code);
    EXPECT_EQ(result.error().message(), c.message);
    EXPECT_EQ(transport->count("GET", "/items"), c.attempts);
  }
}

// Copying or dumping a value recurses once per level: a reply nested this deep would overflow
// the stack if it were ever built. It is refused while parsing, before and after sign-in alike.
TEST_F(ApiClientTest, DeeplyNestedRepliesAreUnreadableNotACrash) {
  constexpr int kLevels = 100000;
  // The brackets balance, which makes this 200000 bytes of well-formed JSON: in the first two rows
  // nothing but the depth can cause the refusal.
  const QByteArray deep = QByteArray(kLevels, '[') + QByteArray(kLevels, ']');
  const std::vector<std::pair<const char*, FakeAnswer>> cases = {
      {"200 data", FakeAnswer::json(200, R"({"data":{"a":)" + deep + "}}")},
      {"422 error details", FakeAnswer::json(422, R"({"error":{"code":"X","details":{"a":)" + deep + "}}}")},
      {"unclosed", FakeAnswer::json(200, QByteArray(kLevels, '{'))},
  };
  for (const auto& [name, answer] : cases) {
    SCOPED_TRACE(name);
    transport->script("GET", "/deep", {answer});
    auto result = run(client->get(QStringLiteral("/deep"), identity));
    ASSERT_TRUE(result.isFailure());
    // This holds for the 422 row too, although its error object carries code X: nothing is taken
    // from a body that was refused, so neither that code nor the details reach the caller.
    EXPECT_EQ(result.error().code(), "INTERNAL_ERROR");
    EXPECT_FALSE(result.error().details().has_value());
  }
}

// Optional parts of a service error are filtered entry by entry, and a bad entry does not spoil
// the rest. The 42 in validation is dropped because it is not an object. In params just the
// numbers survive, so min 8, name "text" and flag true leave {min: 8.0}; the params of a
// validation entry are cut down the same way.
TEST_F(ApiClientTest, ServiceErrorKeepsValidNestedDetailsOnly) {
  transport->script("POST", "/auth/register", {FakeAnswer::json(422, R"({"error":{
      "code":"VALIDATION_ERROR",
      "details":{"hint":"x"},
      "validation":[{"field":"email","code":"INVALID","params":{"max":3,"label":"no"}}, 42],
      "params":{"min":8,"name":"text","flag":true}}})")});
  auto result = run(client->post(QStringLiteral("/auth/register"), identity, json::Json{{"email", "a"}}));
  ASSERT_TRUE(result.isFailure());
  const AppError& e = result.error();
  EXPECT_EQ(e.code(), "VALIDATION_ERROR");
  // The error object has no message, and the generic text stands in for it.
  EXPECT_EQ(e.message(), "Error desconocido");
  ASSERT_EQ(e.validation().size(), 1);
  EXPECT_EQ(e.validation()[0].field, "email");
  EXPECT_EQ(e.validation()[0].params, (QMap<QString, double>{{"max", 3.0}}));
  EXPECT_EQ(e.params(), (QMap<QString, double>{{"min", 8.0}}));
  ASSERT_TRUE(e.details().has_value());
  // Unlike params, details is passed on as JSON with its text values kept.
  EXPECT_EQ(e.details()->dump(), R"({"hint":"x"})");
}

// A stored token and a password in the body serve as marker words. The text form of the error must
// contain neither, whatever else it says about the failed call.
TEST_F(ApiClientTest, ErrorTextsNeverCarryTheRequest) {
  store.entries["access_token"] = "secret-access";
  transport->script("POST", "/auth/login", {FakeAnswer::json(500, "")});
  auto result = run(client->post(QStringLiteral("/auth/login"), identity, json::Json{{"password", "hunter2"}}));
  ASSERT_TRUE(result.isFailure());
  EXPECT_FALSE(result.error().toString().contains("hunter2"));
  EXPECT_FALSE(result.error().toString().contains("secret-access"));
}

struct UnwrapCase {
  const char* name;
  QByteArray body;
  // When false, the call must fail with INTERNAL_ERROR and value is not looked at.
  bool ok;
  std::string value;  // compact JSON the reader received
};

// A reader given to get can count on receiving an object: a missing data member, data of another
// type or an empty body all arrive as {} and the call succeeds. The call fails before the reader
// matters when the body does not parse or its top level is not an object, as with [1]. Readers
// therefore have to cope with absent members themselves.
TEST_F(ApiClientTest, GetUnwrapsTheDataObject) {
  const std::vector<UnwrapCase> cases = {
      {"object", R"({"data":{"id":1,"a":2}})", true, R"({"id":1,"a":2})"},
      {"array read as empty object", R"({"data":[1,2]})", true, "{}"},
      {"no data member", R"({"ok":true})", true, "{}"},
      {"empty body", "", true, "{}"},
      {"body not JSON", "<html>", false, ""},
      {"body a JSON array", "[1]", false, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Scripting the same method and path again must replace the previous row's answer, which would
    // otherwise go on being repeated.
    transport->script("GET", "/thing", {FakeAnswer::json(200, c.body)});
    // The reader returns the dump of what it was handed, so the comparison covers member order as
    // well: id stays ahead of a.
    auto result = run(client->get(QStringLiteral("/thing"), [](const json::Json& j) { return j.dump(); }));
    ASSERT_EQ(result.isSuccess(), c.ok);
    if (c.ok) EXPECT_EQ(result.value(), c.value);
    else EXPECT_EQ(result.error().code(), "INTERNAL_ERROR");
  }
}

// getList is stricter than get about the type of data. Missing or null data is an empty list, but
// an object there is a failure. One bad element fails the whole call and no partial list comes
// back: ids 1 and "x" give an error, not {1}.
TEST_F(ApiClientTest, GetListReadsEachElementInOrder) {
  // Returning nullopt is how a reader refuses an element; json::integer does so here for the text
  // "x".
  auto readId = [](const json::Json& j) -> std::optional<std::int64_t> { return json::integer(j, "id"); };
  // An expected value of nullopt stands for a failed call, which keeps it apart from a successful
  // empty list.
  const std::vector<std::tuple<const char*, QByteArray, std::optional<std::vector<std::int64_t>>>> cases = {
      {"array", R"({"data":[{"id":3},{"id":1},{"id":2}]})", std::vector<std::int64_t>{3, 1, 2}},
      {"no data", R"({})", std::vector<std::int64_t>{}},
      {"null data", R"({"data":null})", std::vector<std::int64_t>{}},
      {"data an object", R"({"data":{"id":1}})", std::nullopt},
      {"element not an object", R"({"data":[{"id":1},5]})", std::nullopt},
      {"reader refuses an element", R"({"data":[{"id":1},{"id":"x"}]})", std::nullopt},
  };
  for (const auto& [name, body, expected] : cases) {
    SCOPED_TRACE(name);
    transport->script("GET", "/servers", {FakeAnswer::json(200, body)});
    auto result = run(client->getList(QStringLiteral("/servers"), readId, {{"sort", "load"}}));
    ASSERT_EQ(result.isSuccess(), expected.has_value());
    if (expected) EXPECT_EQ(result.value(), *expected);
    else EXPECT_EQ(result.error().code(), "INTERNAL_ERROR");
  }
}

// The answer is a valid 200, so the exception from the reader is the sole cause of the failure.
// The client has to catch it and turn it into a result, since callers look at the result and do
// not expect a throw.
TEST_F(ApiClientTest, ThrowingReaderIsInternalError) {
  transport->script("GET", "/me", {FakeAnswer::json(200, R"({"data":{}})")});
  auto result = run(client->get(QStringLiteral("/me"), [](const json::Json&) -> int { throw std::runtime_error("bad"); }));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "INTERNAL_ERROR");
}

// del takes no reader and judges these answers by status alone. A 200 whose body is not JSON would
// fail in get, yet it counts as success here.
TEST_F(ApiClientTest, DeleteIgnoresTheBody) {
  transport->script("DELETE", "/devices/abc", {FakeAnswer::json(204, "")});
  EXPECT_TRUE(run(client->del(QStringLiteral("/devices/abc"))).isSuccess());
  transport->script("DELETE", "/devices/abc", {FakeAnswer::json(200, "not json")});
  EXPECT_TRUE(run(client->del(QStringLiteral("/devices/abc"))).isSuccess());
}

TEST_F(ApiClientTest, SendsJsonHeadersBodyAndEncodedQuery) {
  store.entries["access_token"] = "tok";
  transport->script("PATCH", "/users/me", {FakeAnswer::json(200, R"({"data":{}})")});
  // z is added before a on purpose: the body must go out in insertion order, not sorted by name.
  json::Json body = json::Json::object();
  body["z"] = 1;
  body["a"] = "ñ";
  ASSERT_TRUE(run(client->patch(QStringLiteral("/users/me"), body, identity)).isSuccess());
  transport->script("GET", "/search", {FakeAnswer::json(200, R"({"data":{}})")});
  // The value holds characters with a meaning of their own in a query. A bare & would end the
  // value, and a bare + is read as a space by many servers, so they must leave as %26 and %2B.
  ASSERT_TRUE(run(client->get(QStringLiteral("/search"), identity, {{"q", "a+b c&d"}, {"sort", "load"}})).isSuccess());

  const auto& patch = transport->sent.at(0);
  // The request path is appended to the base URL. Ordinary URL resolution of a path with a leading
  // slash would replace /v1 instead.
  EXPECT_EQ(patch.url.toString(QUrl::FullyEncoded), "https://api.test/v1/users/me");
  EXPECT_EQ(patch.body, QByteArray(R"({"z":1,"a":"ñ"})"));
  EXPECT_EQ(http::headerValue(patch.headers, "Content-Type"), QByteArray("application/json"));
  EXPECT_EQ(http::headerValue(patch.headers, "Accept"), QByteArray("application/json"));
  EXPECT_EQ(bearer(patch), "Bearer tok");
  EXPECT_EQ(transport->sent.at(1).url.query(QUrl::FullyEncoded), "q=a%2Bb%20c%26d&sort=load");
}

// A path must begin with a slash and consist of non-empty, plain segments. Queries belong in the
// separate argument, so ? and # are refused, as are whole URLs, spaces, line breaks, backslashes,
// non-ASCII letters and a % without two hex digits after it. Dot segments count in encoded form
// too: /a/%2e%2E/b means /a/../b.
TEST_F(ApiClientTest, RefusesUnsafePathsBeforeSending) {
  for (const char* path : {"", "items", "https://evil.test/x", "/a?b=1", "/a#f", "/a/../b", "/a/%2e%2E/b", "/./a",
                           "/a//b", "/a b", "/a\r\nb", "/a\\b", "/caf\u00e9", "/a%zz"}) {
    SCOPED_TRACE(path);
    auto result = run(client->get(QString::fromUtf8(path), identity));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), "INVALID_REQUEST_PATH");
  }
  // The transport is shared by the whole loop, so a request sent by any row would still be
  // recorded here.
  EXPECT_TRUE(transport->sent.empty());
}

// segment turns an id into exactly one path segment: a/b becomes a%2Fb, while letters, digits and
// - . _ ~ stay as they are. Empty text, "." and ".." have no usable encoded form, because encoded
// dots still make a dot segment, so they fail, as does a line break.
TEST(ApiPathTest, EncodesIdsAsOneSegment) {
  EXPECT_EQ(http::api_path::segment("abc-1_2.x~").value(), "abc-1_2.x~");
  EXPECT_EQ(http::api_path::segment("a/b?c#d%e f+g").value(), "a%2Fb%3Fc%23d%25e%20f%2Bg");
  for (const char* bad : {"", ".", "..", "a\nb"}) {
    EXPECT_TRUE(http::api_path::segment(QString::fromUtf8(bad)).isFailure()) << bad;
  }
  // "../x" becomes "..%2Fx", a single segment that is not a dot segment. check answers with a
  // value when it refuses a path, so no value means accepted.
  const QString path = "/devices/" + http::api_path::segment("../x").value();
  EXPECT_FALSE(http::api_path::check(path).has_value());
}

// Each send must agree with itself: its body has to be the form encoded with the boundary named in
// its own Content-Type header, whether or not the two sends use the same boundary.
TEST_F(ApiClientTest, MultipartReplacesJsonTypeAndIsRebuiltOnReplay) {
  // Replayed after a refused token (a 5xx would not replay a POST).
  store.entries["refresh_token"] = "old-refresh";
  transport->script("POST", "/auth/refresh",
                    {FakeAnswer::json(200, R"({"data":{"access_token":"a2","refresh_token":"r2"}})")});
  transport->script("POST", "/manual-payments/upload-proof",
                    {FakeAnswer::json(401, ""), FakeAnswer::json(200, R"({"data":{"url":"https://x/p.png"}})")});
  http::MultipartForm form;
  // The length 6 counts the bytes 0x89, P, N, G, CR and LF. File content is binary and must reach
  // the body unchanged.
  form.parts.push_back({"file", QStringLiteral("proof.png"), "image/png", QByteArray("\x89PNG\r\n", 6)});
  auto result = run(client->postMultipart(QStringLiteral("/manual-payments/upload-proof"), form,
                                          [](const json::Json& j) { return json::text(j, "url").value_or(""); }));
  ASSERT_TRUE(result.isSuccess());
  EXPECT_EQ(result.value(), "https://x/p.png");
  const auto sends = transport->sentTo("POST", "/manual-payments/upload-proof");
  ASSERT_EQ(sends.size(), 2u);
  for (const auto& s : sends) {
    const QByteArray type = http::headerValue(s.headers, "Content-Type").value_or("");
    ASSERT_TRUE(type.startsWith("multipart/form-data; boundary=")) << type.constData();
    // The first = in the header is the one after boundary, as the prefix check above has just
    // established, so the rest is the boundary itself.
    const QByteArray boundary = type.mid(type.indexOf('=') + 1);
    EXPECT_EQ(s.body, form.encode(boundary).first);
    EXPECT_TRUE(s.body.contains("name=\"file\"; filename=\"proof.png\"\r\nContent-Type: image/png\r\n\r\n"));
  }
}

// The part of the locale before the underscore decides: en_US gives en. Spanish is the answer for
// other languages, for a missing locale and for a closed box.
TEST_F(ApiClientTest, LanguageHeaderFollowsTheSettingsBox) {
  struct Case {
    const char* name;
    bool open;
    std::optional<QString> locale;
    QByteArray expected;
  };
  const std::vector<Case> cases = {
      {"en_US", true, "en_US", "en"}, {"en", true, "en", "en"},       {"es_CO", true, "es_CO", "es"},
      {"fr", true, "fr", "es"},       {"absent", true, std::nullopt, "es"}, {"closed box", false, "en", "es"},
  };
  transport->script("GET", "/me", {FakeAnswer::json(200, "{}")});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    settings.values.clear();
    if (c.locale) settings.values["locale"] = *c.locale;
    // The closed box row still has "en" among its values, so the header is right only if openness
    // is checked as well as the value.
    settings.open = c.open;
    // The result is ignored, since the header of the latest recorded request is what counts.
    run(client->get(QStringLiteral("/me"), identity));
    EXPECT_EQ(http::headerValue(transport->sent.back().headers, "X-Tarnek-Lang"), c.expected);
  }
}

TEST_F(ApiClientTest, NoSettingsBoxMeansSpanish) {
  // The settings pointer may be null.
  http::LanguageInterceptor language(nullptr);
  EXPECT_EQ(language.currentLanguage(), "es");
}

TEST_F(ApiClientTest, OfflineFailsAtOnceWithNothingSent) {
  store.entries["access_token"] = "tok";
  // An empty list and a list of nothing but "none" both mean offline.
  for (const auto& kinds : {QStringList{}, QStringList{"none"}, QStringList{"none", "none"}}) {
    connectivity = kinds;
    store.log.clear();
    auto result = run(client->get(QStringLiteral("/items"), identity), Millis(0));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), "NETWORK_ERROR");
    // The offline check has to come before the store is read for a token.
    EXPECT_TRUE(store.log.isEmpty()) << "no token read";
  }
  EXPECT_TRUE(transport->sent.empty());
  // A connection error from the transport has the same code but is retried three times; being
  // offline must not start that cycle.
  EXPECT_EQ(scheduler.pendingTimers(), 0u) << "no retry scheduled";
}

TEST_F(ApiClientTest, UnknownConnectivityLetsTheRequestThrough) {
  transport->script("GET", "/items", {FakeAnswer::json(200, "{}")});
  // One usable kind beside "none" is enough to count as online.
  connectivity = QStringList{"none", "wifi"};
  EXPECT_TRUE(run(client->get(QStringLiteral("/items"), identity)).isSuccess());
  // nullopt means not known, unlike an empty list, which means offline. Only a definite offline
  // answer blocks a request.
  connectivity = std::nullopt;
  EXPECT_TRUE(run(client->get(QStringLiteral("/items"), identity)).isSuccess());
  EXPECT_EQ(transport->count("GET", "/items"), 2);
}

TEST_F(ApiClientTest, ThrowingConnectivityQueryLetsTheRequestThrough) {
  // The fixture's pointer is replaced so that the script below and the client built here share one
  // transport.
  transport = std::make_shared<FakeHttpTransport>(scheduler);
  transport->script("GET", "/items", {FakeAnswer::json(200, "{}")});
  ApiClientOptions options;
  options.baseUrl = QUrl("https://api.test/v1");
  options.transport = transport;
  options.scheduler = &scheduler;
  // An exception from the query is treated like an unknown state and must not reach the caller.
  options.connectivity = []() -> std::optional<QStringList> { throw std::runtime_error("no backend"); };
  ApiClient throwing(store, nullptr, std::move(options));
  EXPECT_TRUE(run(throwing.get(QStringLiteral("/items"), identity)).isSuccess());
}

// Sends fall at 0, 1, 3 and 7 seconds. Each wait is probed one millisecond short and then at its
// end: after 999 ms there is still 1 send, after 1 ms more there are 2.
TEST_F(ApiClientTest, RetriesWaitOneTwoFourSeconds) {
  transport->script("GET", "/items", {FakeAnswer::json(502, "")});
  auto probe = observe(client->get(QStringLiteral("/items"), identity));
  // Lets the first send happen without moving the clock, so the steps count from zero.
  scheduler.runPending();
  const std::vector<std::pair<Millis, int>> steps = {{Millis(999), 1}, {Millis(1), 2}, {Millis(1999), 2},
                                                     {Millis(1), 3}, {Millis(3999), 3}, {Millis(1), 4}};
  for (const auto& [step, sends] : steps) {
    scheduler.advance(step);
    EXPECT_EQ(transport->count("GET", "/items"), sends) << "at " << scheduler.elapsed().count();
  }
  // The fourth failure ends the call at once, with no further wait.
  EXPECT_TRUE(probe->done);
  EXPECT_EQ(probe->get().error().code(), "INTERNAL_ERROR");
}

// The service may have carried the POST out: it is not sent again, even though a replay would
// have been answered.
TEST_F(ApiClientTest, PostIsNotReplayedAfterReceiveTimeout) {
  // A GET that fails this way is sent four times in the first table; the POST must stop at one.
  transport->script("POST", "/connect", {FakeAnswer::failure(ErrorKind::ReceiveTimeout), FakeAnswer::json(200, R"({"data":{"ok":1}})")});
  auto result = run(client->post(QStringLiteral("/connect"), identity, json::Json::object()));
  ASSERT_TRUE(result.isFailure());
  EXPECT_EQ(result.error().code(), "TIMEOUT");
  EXPECT_EQ(transport->count("POST", "/connect"), 1);
}

}  // namespace
}  // namespace tarnek::testing

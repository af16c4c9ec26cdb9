/*
 * Tests how failures travel through the app's result type and its retry helper. A failure holds an
 * error compared by identity, which lets these tests prove that mapping, chaining and retrying
 * hand on the very same error and not an equal-looking one. Asynchronous results are watched
 * through a probe, which is read only after the event loop or the manual scheduler has run. The
 * retry tests use virtual time, so waits of seconds cost nothing and call times can be compared
 * exactly.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "core/network/resilient_fetch.h"
#include "core/utils/result.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::observe;

TEST(Result, WhenAndMap) {
  Result<int> ok = Success{21};
  Result<int> bad = fail("NOT_FOUND", "No encontrado");
  // The failure handler comes first and the success handler second; just one of them runs, and its
  // return value is the answer.
  EXPECT_EQ(ok.when([](const AppError&) { return -1; }, [](int v) { return v * 2; }), 42);
  EXPECT_EQ(bad.when([](const AppError& e) { return e.code(); }, [](int) { return QString(); }), "NOT_FOUND");

  bool called = false;
  auto mapped = bad.map([&](int v) {
    called = true;
    return v + 1;
  });
  EXPECT_FALSE(called);
  EXPECT_TRUE(mapped.error() == bad.error()) << "map keeps the same error";
  EXPECT_EQ(ok.map([](int v) { return QString::number(v); }).value(), "21");
}

// Two errors with the same code and message are still different, while a copy keeps the identity
// of its source. Other tests here rely on this when they compare errors with ==.
TEST(AppError, ComparedByIdentityAndTextForm) {
  AppError a("TIMEOUT", "Tiempo agotado");
  AppError b("TIMEOUT", "Tiempo agotado");
  AppError copy = a;
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == copy);
  EXPECT_EQ(a.toString(), "AppError(TIMEOUT: Tiempo agotado)");
}

TEST(Result, FlatMapOnFailureCompletesLaterWithoutCallingTheStep) {
  Result<int> bad = fail("UNAUTHORIZED", "x");
  bool called = false;
  auto probe = observe(bad.flatMap([&](int) -> QCoro::Task<Result<QString>> {
    called = true;
    co_return Success{QString("never")};
  }));
  // This has to be checked before the loop is drained. Callers can then count on the continuation
  // running later, whether the result was a success or a failure.
  EXPECT_FALSE(probe->done) << "a Failure must not complete synchronously";
  ManualScheduler::drainEventLoop();
  ASSERT_TRUE(probe->done);
  EXPECT_FALSE(called);
  EXPECT_TRUE(probe->get().error() == bad.error());
}

TEST(Result, FlatMapOnSuccessAnswersTheStep) {
  Result<int> ok = Success{2};
  auto probe = observe(ok.flatMap([](int v) -> QCoro::Task<Result<int>> { co_return Success{v * 5}; }));
  ManualScheduler::drainEventLoop();
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(probe->get().value(), 10);
}

// Field and code must both be present and be texts, or the whole detail is rejected. Params are
// treated leniently: entries that are not numbers are dropped one by one, and a params value that
// is not an object counts as empty.
TEST(ValidationDetail, TryParse) {
  using J = nlohmann::ordered_json;
  auto d = ValidationDetail::tryParse(J::parse(R"({"field":"password","code":"MIN_LENGTH","params":{"min":8,"note":"x","flag":true}})"));
  ASSERT_TRUE(d);
  EXPECT_EQ(d->field, "password");
  EXPECT_EQ(d->code, "MIN_LENGTH");
  ASSERT_EQ(d->params.size(), 1) << "texts and booleans are not numbers";
  EXPECT_EQ(d->params.value("min"), 8);
  EXPECT_EQ(d->toString(), "ValidationDetail(password: MIN_LENGTH)");

  for (const char* bad : {R"({"field":"a","code":7})", R"([{"field":"a","code":"B"}])", R"({"code":"B"})", "null", "\"x\""}) {
    EXPECT_FALSE(ValidationDetail::tryParse(J::parse(bad))) << bad;
  }
  auto noParams = ValidationDetail::tryParse(J::parse(R"({"field":"a","code":"B","params":[1]})"));
  ASSERT_TRUE(noParams);
  EXPECT_TRUE(noParams->params.isEmpty());
}

// fetchResilient: which codes retry, the 800/1,600 ms waits, and the call count.
struct ResilientCase {
  const char* name;
  std::vector<const char*> outcomes;  // "" = success
  // Counts the first attempt too, so 3 means two retries.
  int expectedCalls;
  bool expectThrow;
  const char* thrownCode;
};

// By name: gtest's byte dump of the struct would read its padding.
void PrintTo(const ResilientCase& c, std::ostream* os) { *os << c.name; }

class FetchResilientTest : public ::testing::TestWithParam<ResilientCase> {};

TEST_P(FetchResilientTest, RetriesTransientCodesOnVirtualTime) {
  const auto& c = GetParam();
  ManualScheduler scheduler;
  std::vector<Millis> callTimes;
  auto call = [&]() -> QCoro::Task<Result<int>> {
    // The index is taken before the time is recorded, so the first call reads outcome 0. A call
    // beyond the listed outcomes makes at() throw, but its time is already stored and still
    // counts.
    const auto i = callTimes.size();
    callTimes.push_back(scheduler.elapsed());
    const char* code = c.outcomes.at(i);
    if (std::string(code).empty()) co_return Success{7};
    co_return fail(code, "m");
  };
  auto probe = observe(fetchResilient<int>(scheduler, call));
  // One millisecond short of the first wait, so a retry that came early would show up as a second
  // call here.
  scheduler.advance(Millis(799));
  if (c.expectedCalls > 1) {
    EXPECT_EQ(callTimes.size(), 1u) << "second call only after 800 ms";
  }
  // With three attempts the calls fall at 0, 800 and 2,400 ms. This advance goes far past that, so
  // an unwanted fourth call would have time to appear in the count.
  scheduler.advance(Millis(10'000));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(static_cast<int>(callTimes.size()), c.expectedCalls);
  if (callTimes.size() >= 2) {
    EXPECT_EQ(callTimes[1] - callTimes[0], Millis(800));
  }
  if (callTimes.size() >= 3) {
    EXPECT_EQ(callTimes[2] - callTimes[1], Millis(1600));
  }
  if (c.expectThrow) {
    auto err = probe->errorAs<AppError>();
    ASSERT_TRUE(err);
    EXPECT_EQ(err->code(), c.thrownCode);
  } else {
    EXPECT_FALSE(probe->error);
    EXPECT_EQ(probe->get(), 7);
  }
}

// The names become part of the test names, so they must be unique and hold only letters, digits or
// underscores. "UnexpectedThenUnauthorized" shows that the code is judged afresh after each
// attempt: the first is retried, the second ends the run.
INSTANTIATE_TEST_SUITE_P(
    Cases, FetchResilientTest,
    ::testing::Values(ResilientCase{"TimeoutTwiceThenOk", {"TIMEOUT", "TIMEOUT", ""}, 3, false, ""},
                      ResilientCase{"NetworkThreeTimes", {"NETWORK_ERROR", "NETWORK_ERROR", "NETWORK_ERROR"}, 3, true, "NETWORK_ERROR"},
                      ResilientCase{"InternalThenOk", {"INTERNAL_ERROR", ""}, 2, false, ""},
                      ResilientCase{"UnexpectedThenUnauthorized", {"UNEXPECTED", "UNAUTHORIZED"}, 2, true, "UNAUTHORIZED"},
                      ResilientCase{"UnauthorizedAtOnce", {"UNAUTHORIZED"}, 1, true, "UNAUTHORIZED"},
                      ResilientCase{"BusinessCodeAtOnce", {"VOUCHER_INVALID"}, 1, true, "VOUCHER_INVALID"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FetchResilient, ThrowsTheFailuresOwnErrorAndPassesCallExceptionsThrough) {
  ManualScheduler scheduler;
  AppError original("NOT_FOUND", "x");
  auto probe = observe(fetchResilient<int>(scheduler, [&]() -> QCoro::Task<Result<int>> { co_return Failure{original}; }));
  // NOT_FOUND is not retried, so pending work is enough and no virtual time has to pass.
  scheduler.runPending();
  ASSERT_TRUE(probe->errorAs<AppError>());
  EXPECT_TRUE(*probe->errorAs<AppError>() == original) << "the AppError itself, not a wrapper";

  auto thrown = observe(fetchResilient<int>(scheduler, []() -> QCoro::Task<Result<int>> {
    throw std::runtime_error("boom");
    // Never reached, but a co_return is what makes the lambda a coroutine. Without it the
    // exception would leave the call itself instead of arriving through the awaited task.
    co_return Success{1};
  }));
  scheduler.runPending();
  ASSERT_TRUE(thrown->done);
  EXPECT_TRUE(thrown->errorAs<std::runtime_error>());
}

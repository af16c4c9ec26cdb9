/*
 * Tests the sign-in state machine of AuthNotifier: restore, login with a second factor,
 * registration, session expiry, logout and the biometric lock. The notifier works against a fake
 * repository and collaborators that write to a log, and the states it publishes are collected in
 * order. A test starts an operation with observe(), moves virtual time, then compares the state,
 * the log and the repository's calls. The suite runs once with immediate answers and once with
 * answers 250 ms late, because an operation that waits can be overtaken by another.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "features/auth/domain/auth_notifier.h"
#include "support/fake_auth_repository.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::FakeAuthRepository;
using tarnek::testing::observe;

namespace {

// Runs each scenario with a repository that answers at once and one that answers later.
class AuthNotifierTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    repo.delay = Millis(GetParam());
    // Subscribes before the test body starts anything, so published begins with the first change
    // the test causes. It follows the fixture's own notifier, not the extra ones some tests build.
    sub = notifier.states.subscribe([this](const AuthStatePtr& s) { published.push_back(s); });
  }
  // Called while the fixture is still being built, to initialise notifier. The lambdas only
  // capture this and read the members when they run, so a test can change the flags later. As
  // coroutines they reach this through the lambda object, which must stay alive until they finish.
  AuthNotifier::Collaborators collaborators() {
    AuthNotifier::Collaborators c;
    c.canUseBiometrics = [this]() -> QCoro::Task<bool> {
      log << "canUse";
      // Waits only in the late variant. The flag is read after the wait, so the answer reflects
      // its value at that moment.
      if (repo.delay.count() > 0) co_await scheduler.sleep(repo.delay);
      co_return biometricsUsable;
    };
    c.authenticateBiometrics = [this](QString reason) -> QCoro::Task<bool> {
      log << "authenticate:" + reason;
      co_return verificationPasses;
    };
    c.resetDeviceIdentity = [this]() -> QCoro::Task<void> {
      log << "resetDeviceIdentity";
      co_return;
    };
    c.clearConfigCache = [this]() -> QCoro::Task<void> {
      log << "clearConfigCache";
      co_return;
    };
    // Logs the start and the end separately, so a test can tell a close that was begun from one
    // that finished.
    c.cierreDeTunel = [this]() -> QCoro::Task<void> {
      log << "closeTunnel";
      co_await scheduler.sleep(tunnelCloseTakes);
      log << "tunnelClosed";
    };
    return c;
  }
  // Ten seconds outlast the 250 ms answers, the 5 s restore and the 2 s limit on closing the
  // tunnel, but not the one-hour close in the logout test.
  void settle() { scheduler.advance(Millis(10'000)); }
  // The temporary token travels in the error's JSON details, where the notifier has to pick it up
  // for verify2fa().
  AppError requires2fa(const char* token) {
    return AppError("REQUIRES_2FA", "2FA requerido", nlohmann::ordered_json{{"temp_token", token}});
  }

  ManualScheduler scheduler;
  FakeAuthRepository repo{scheduler};
  bool biometricsUsable = true;
  bool verificationPasses = true;
  Millis tunnelCloseTakes{100};
  QStringList log;
  // Must come after repo, scheduler and the members the collaborators use: members are built in
  // declaration order and destroyed in reverse.
  AuthNotifier notifier{repo, collaborators(), scheduler};
  std::vector<AuthStatePtr> published;
  // Declared last and so destroyed first, while the published list its callback writes to still
  // exists.
  Subscription sub;
};

TEST_P(AuthNotifierTest, RestoreOutcomes) {
  repo.restoreResult = Success{true};
  repo.user = FakeAuthRepository::response().user;
  repo.biometricEnabled = true;
  biometricsUsable = false;
  notifier.start();
  settle();
  EXPECT_EQ(notifier.state().status, AuthStatus::authenticated);
  EXPECT_FALSE(notifier.state().biometricLocked) << "preference on but no usable verification: unlocked";

  // A second notifier on the same repository. Only the usable check differs from the first run, so
  // the lock must come from that check together with the preference.
  AuthNotifier locked(repo, collaborators(), scheduler);
  biometricsUsable = true;
  locked.start();
  settle();
  EXPECT_TRUE(locked.state().biometricLocked);

  repo.restoreResult = fail("STORAGE_ERROR", "x");
  AuthNotifier failing(repo, collaborators(), scheduler);
  failing.start();
  settle();
  EXPECT_EQ(failing.state().status, AuthStatus::unauthenticated);
}

// The state must go from no demand to demand for every login that needs a code. If the second
// login kept requires2fa true throughout, a listener waiting for the change would not open the
// dialog again.
TEST_P(AuthNotifierTest, SecondFactorFlipsAgainAfterACancelledDialog) {
  repo.loginResult = Failure{requires2fa("t1")};
  observe(notifier.login("a@b.c", "pw", true));
  settle();
  EXPECT_TRUE(notifier.state().requires2fa);
  EXPECT_EQ(notifier.state().tempToken, QString("t1"));
  EXPECT_FALSE(notifier.state().error);

  // Drops the first login's states, so front() is the first one the second login publishes.
  published.clear();
  repo.loginResult = Failure{requires2fa("t2")};
  observe(notifier.login("a@b.c", "pw", true));
  settle();
  ASSERT_GE(published.size(), 2u);
  EXPECT_EQ(published.front()->status, AuthStatus::loading);
  EXPECT_FALSE(published.front()->requires2fa) << "each new demand is a change from false to true";
  EXPECT_TRUE(published.back()->requires2fa);
  EXPECT_EQ(published.back()->tempToken, QString("t2"));

  repo.verifyResult = fail("INVALID_2FA_CODE", "bad");
  observe(notifier.verify2fa("000000"));
  settle();
  EXPECT_TRUE(notifier.state().requires2fa) << "a failed verification keeps the demand and the token";
  EXPECT_EQ(notifier.state().tempToken, QString("t2"));
  EXPECT_EQ(notifier.state().error->code(), "INVALID_2FA_CODE");
  // The caller passes just the code; the token t2 is added from the state, which is why a failed
  // attempt must keep it.
  EXPECT_TRUE(repo.calls.contains("verify2fa:000000:t2"));

  repo.verifyResult = Success{FakeAuthRepository::response()};
  observe(notifier.verify2fa("123456"));
  settle();
  EXPECT_EQ(notifier.state().status, AuthStatus::authenticated);
  EXPECT_FALSE(notifier.state().requires2fa);
  EXPECT_FALSE(notifier.state().tempToken);
}

// Without a stored token the call ends before the loading state and before the repository, so both
// records stay empty.
TEST_P(AuthNotifierTest, VerifyWithoutTokenChangesNothing) {
  observe(notifier.verify2fa("123456"));
  settle();
  EXPECT_TRUE(published.empty());
  EXPECT_TRUE(repo.calls.isEmpty());
}

// Registering does not sign the user in. The outcome, good or bad, goes back to the caller through
// the task, and the shared state carries no error.
TEST_P(AuthNotifierTest, RegisterAlwaysEndsSignedOutWithoutError) {
  for (auto result : {Result<RegisterResponse>(Success{RegisterResponse{"u", "e", false, "m"}}),
                      Result<RegisterResponse>(fail("VALIDATION_ERROR", "bad"))}) {
    repo.registerResult = result;
    auto probe = observe(notifier.registerAccount("a@b.c", "password1", std::nullopt));
    settle();
    ASSERT_TRUE(probe->done);
    EXPECT_EQ(probe->get().isSuccess(), result.isSuccess());
    EXPECT_EQ(notifier.state().status, AuthStatus::unauthenticated);
    EXPECT_FALSE(notifier.state().error);
  }
}

// The initial state does not count as signed out, so an expiry there still closes the tunnel and
// clears the session. Once the state is unauthenticated, a second expiry does nothing.
TEST_P(AuthNotifierTest, ExpiryWhileInitialRunsTheWholeSignOut) {
  auto probe = observe(notifier.handleSessionExpired());
  settle();
  EXPECT_EQ(log.filter("closeTunnel").size(), 1);
  EXPECT_TRUE(repo.calls.contains("clearSession"));
  EXPECT_EQ(notifier.state().status, AuthStatus::unauthenticated);

  published.clear();
  log.clear();
  repo.calls.clear();
  observe(notifier.handleSessionExpired());
  settle();
  EXPECT_TRUE(published.empty()) << "already signed out: nothing happens";
  EXPECT_TRUE(log.isEmpty());
  EXPECT_TRUE(repo.calls.isEmpty());
}

// The restore is held for 5,000 ms and the expiry comes at 1,000 ms. Settling runs on to 11,000
// ms, well past the restore's success, which must not publish an authenticated state over the
// sign-out.
TEST_P(AuthNotifierTest, ExpiryDuringRestoreIsNotOverwrittenByALateSignIn) {
  repo.restoreResult = Success{true};
  repo.restoreDelay = Millis(5'000);
  repo.user = FakeAuthRepository::response().user;
  notifier.start();
  scheduler.advance(Millis(1'000));
  observe(notifier.handleSessionExpired());
  settle();
  EXPECT_EQ(notifier.state().status, AuthStatus::unauthenticated);
  for (const auto& s : published) EXPECT_NE(s->status, AuthStatus::authenticated);
}

TEST_P(AuthNotifierTest, LogoutOrderAndAHungTunnelCloseHoldsItOnlyTwoSeconds) {
  // An hour stands for a close that hangs. Logout waits for it up to 2,000 ms, so at 1,999 ms the
  // repository has not been asked yet.
  tunnelCloseTakes = Millis(3'600'000);
  auto probe = observe(notifier.logout());
  scheduler.advance(Millis(1'999));
  EXPECT_FALSE(probe->done);
  EXPECT_FALSE(repo.calls.contains("logout"));
  // The first millisecond reaches the limit; the rest leaves room for late repository answers,
  // 1,000 ms in the late variant and none in the other.
  scheduler.advance(Millis(1) + repo.delay * 4);
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(log, (QStringList{"closeTunnel", "resetDeviceIdentity", "clearConfigCache"}));
  EXPECT_TRUE(repo.calls.contains("logout"));
  EXPECT_EQ(notifier.state().status, AuthStatus::unauthenticated);
  EXPECT_FALSE(repo.calls.contains("clearSession")) << "sign-out sends nothing and wipes instead of clearing";

  scheduler.advance(tunnelCloseTakes);  // the abandoned close still ends on its own
  EXPECT_TRUE(log.contains("tunnelClosed"));
}

TEST_P(AuthNotifierTest, LogoutStoreFailureLeavesTheStateAlone) {
  repo.restoreResult = Success{true};
  notifier.start();
  settle();
  repo.logoutResult = fail("STORAGE_ERROR", "disk");
  auto probe = observe(notifier.logout());
  settle();
  ASSERT_TRUE(probe->done);
  EXPECT_TRUE(probe->get().isFailure());
  EXPECT_EQ(notifier.state().status, AuthStatus::authenticated);
  // The device identity is reset only after the stored session is gone. Resetting it here would
  // leave a user who is still signed in without it.
  EXPECT_FALSE(log.contains("resetDeviceIdentity"));
}

TEST_P(AuthNotifierTest, LockAndUnlock) {
  repo.restoreResult = Success{true};
  notifier.start();
  settle();
  observe(notifier.lockIfEnabled());
  settle();
  EXPECT_FALSE(notifier.state().biometricLocked) << "preference off";

  repo.biometricEnabled = true;
  observe(notifier.lockIfEnabled());
  settle();
  EXPECT_TRUE(notifier.state().biometricLocked);

  verificationPasses = false;
  // There is no settle() before get(): the verification stub does not wait, so the answer is ready
  // at once even in the late variant.
  EXPECT_FALSE(observe(notifier.unlockWithBiometrics())->get());
  EXPECT_TRUE(notifier.state().biometricLocked);
  verificationPasses = true;
  EXPECT_TRUE(observe(notifier.unlockWithBiometrics())->get());
  EXPECT_FALSE(notifier.state().biometricLocked);
  EXPECT_TRUE(log.contains("authenticate:Desbloquea TarnekVPN para continuar"));
}

// Needs a verification check that answers later: only the repository that answers later.
class AuthNotifierLaterTest : public AuthNotifierTest {};

TEST_P(AuthNotifierLaterTest, ASignOutDuringTheLockChecksWins) {
  repo.restoreResult = Success{true};
  repo.biometricEnabled = true;
  // Keeps the restore from locking, so that lockIfEnabled() below has a lock of its own to set.
  biometricsUsable = false;
  notifier.start();
  settle();
  biometricsUsable = true;
  // Both operations are in flight together. The lock checks are still waiting when the expiry
  // starts, and their late result must not lock a signed-out state.
  observe(notifier.lockIfEnabled());
  observe(notifier.handleSessionExpired());
  settle();
  EXPECT_EQ(notifier.state().status, AuthStatus::unauthenticated);
  EXPECT_FALSE(notifier.state().biometricLocked);
}

// The second voucher failure repeats the first, so the states may be equal in content. Pointers
// are compared, not contents: each publish must hand out an object of its own, even for a repeat.
TEST_P(AuthNotifierTest, EveryPublishIsANewObject) {
  observe(notifier.handleSessionExpired());
  settle();
  repo.codeResult = fail("INVALID_CODE", "x");
  observe(notifier.loginWithVoucherCode("ABCD"));
  settle();
  observe(notifier.loginWithVoucherCode("ABCD"));
  settle();
  ASSERT_GE(published.size(), 4u);
  for (std::size_t i = 1; i < published.size(); ++i) EXPECT_NE(published[i], published[i - 1]);
}

// The value is the repository delay in milliseconds, and the names replace the plain index in the
// test output.
INSTANTIATE_TEST_SUITE_P(Orders, AuthNotifierTest, ::testing::Values(0, 250),
                         [](const auto& info) { return info.param == 0 ? "AtOnce" : "Later"; });
// Deriving from AuthNotifierTest shares the fixture but not its tests, so this runs only the test
// written for the later suite.
INSTANTIATE_TEST_SUITE_P(Orders, AuthNotifierLaterTest, ::testing::Values(250), [](const auto&) { return "Later"; });

}  // namespace

/*
 * Exercises the switch that turns biometric unlock on or off, from loading its state to asking for
 * verification, storing the flag and refreshing screen privacy. The fixture supplies the view
 * model's dependencies as coroutines that append to a shared log and answer from plain fields, so
 * a test sets the fields first, builds the model, and then compares the log. Time is virtual: a
 * write stays pending until the scheduler is advanced, which lets a test look at the busy state in
 * between.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "core/async/manual_scheduler.h"
#include "core/l10n/active_locale.h"
#include "features/settings/presentation/biometric_toggle_view_model.h"
#include "support/account_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

constexpr Millis kWriteTime{1000};
// Holds UTF-8 text with accents, so comparisons decode it with fromUtf8.
const char* const kRefused = "No se pudo verificar tu biometría. Intenta de nuevo.";

// The biometric switch over a scripted verifier answer and a flag write that takes a second of
// virtual time. `log` lists the calls in order.
class BiometricToggle : public ::testing::Test {
 protected:
  // The language is process-wide state, and a test here switches it to English, so it is put back
  // for whatever runs next.
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  std::unique_ptr<BiometricToggleViewModel> make() {
    BiometricToggleDeps deps;
    deps.canUseBiometrics = [this]() -> QCoro::Task<bool> {
      log << QStringLiteral("can");
      co_return available;
    };
    deps.authenticate = [this](QString reason) -> QCoro::Task<bool> {
      log << QStringLiteral("authenticate");
      reasons << reason;
      // Thrown inside the coroutine, the exception reaches the view model when it awaits the
      // answer, not at the call itself.
      if (authenticateThrows) throw std::runtime_error("prompt broke");
      co_return confirmed;
    };
    deps.isBiometricEnabled = [this]() -> QCoro::Task<bool> {
      log << QStringLiteral("isEnabled");
      co_return stored;
    };
    deps.setBiometricEnabled = [this](bool on) -> QCoro::Task<Result<void>> {
      log << (on ? QStringLiteral("set on") : QStringLiteral("set off"));
      // What follows runs after the sleep and reads the fixture through this lambda's capture, so
      // the lambda object must stay alive until the write has ended. A test that starts a write
      // should therefore advance the clock before its model goes away.
      co_await scheduler.sleep(kWriteTime);
      if (writeFails) co_return AppError(QStringLiteral("STORAGE_ERROR"), QStringLiteral("No se pudo guardar."));
      // Reached when the write succeeds, so a failed one leaves the old flag in place.
      stored = on;
      co_return Success{};
    };
    deps.syncScreenPrivacy = [this]() -> QCoro::Task<void> {
      log << QStringLiteral("privacy");
      co_return;
    };
    deps.showSnackBar = recorder.snackSink();
    auto vm = std::make_unique<BiometricToggleViewModel>();
    vm->attach(std::move(deps));
    // Lets the loading started by attach finish, so that tests begin with a model whose
    // availability and stored flag are known.
    scheduler.runPending();
    // Drops the calls made while loading; the log then holds just what the test's own action
    // causes.
    log.clear();
    return vm;
  }

  // Changes the switch and lets the write finish.
  void change(BiometricToggleViewModel& vm, bool on) {
    vm.change(on);
    scheduler.advance(kWriteTime);
  }

  ManualScheduler scheduler;
  bool available = true;
  bool stored = false;
  bool confirmed = true;
  bool authenticateThrows = false;
  bool writeFails = false;
  QStringList log;
  QStringList reasons;
  AccountRecorder recorder;
};

TEST_F(BiometricToggle, HiddenWhileLoadingAndWhenUnavailable) {
  // Never attached, so this model has no answers to work from and stays in its initial loading
  // state.
  BiometricToggleViewModel fresh;
  EXPECT_TRUE(fresh.loading());
  EXPECT_FALSE(fresh.shown()) << "nothing while the answers load";

  available = false;
  auto vm = make();
  EXPECT_FALSE(vm->loading());
  EXPECT_FALSE(vm->shown());

  available = true;
  stored = true;
  auto shown = make();
  EXPECT_TRUE(shown->shown());
  EXPECT_TRUE(shown->enabled()) << "the stored flag";
}

TEST_F(BiometricToggle, TurningOnAsksFirstThenStoresAndSyncsPrivacy) {
  auto vm = make();
  change(*vm, true);
  EXPECT_EQ(log, (QStringList{"authenticate", "set on", "privacy"}));
  EXPECT_EQ(reasons, QStringList{QStringLiteral("Confirma tu identidad para activar el desbloqueo biométrico")});
  EXPECT_TRUE(vm->enabled());
  EXPECT_TRUE(stored);
  EXPECT_FALSE(vm->busy());
  EXPECT_TRUE(recorder.snacks.empty());
}

TEST_F(BiometricToggle, ARefusedOrBrokenVerificationShowsTheSpanishMessageInBothLanguages) {
  struct Case {
    const char* language;
    bool throws;
  } cases[] = {{"en", false}, {"es", false}, {"en", true}};
  // A refusal and a prompt that throws must end alike: one log entry, switch off, not busy, one
  // message. The expected text stays Spanish even when the active language is English.
  for (const auto& c : cases) {
    ActiveLocale::instance().setLanguage(c.language);
    confirmed = false;
    authenticateThrows = c.throws;
    recorder.snacks.clear();
    auto vm = make();
    change(*vm, true);
    EXPECT_EQ(log, QStringList{"authenticate"}) << c.language << ": nothing stored";
    EXPECT_FALSE(vm->enabled());
    EXPECT_FALSE(vm->busy());
    ASSERT_EQ(recorder.snacks.size(), 1u) << c.language;
    EXPECT_EQ(recorder.snacks.front().first, QString::fromUtf8(kRefused)) << c.language;
    EXPECT_EQ(recorder.snacks.front().second, SnackBarController::Kind::normal);
  }
}

TEST_F(BiometricToggle, TurningOffNeedsNoVerification) {
  stored = true;
  auto vm = make();
  change(*vm, false);
  // No "authenticate" entry: verification guards turning on, not turning off. Privacy is synced
  // after the write in both directions.
  EXPECT_EQ(log, (QStringList{"set off", "privacy"}));
  EXPECT_FALSE(vm->enabled());
  EXPECT_FALSE(stored);
}

TEST_F(BiometricToggle, ChangesWhileBusyAreIgnored) {
  auto vm = make();
  // Calls the model directly, not through the helper, so the write is still sleeping when the next
  // two changes arrive.
  vm->change(true);
  EXPECT_TRUE(vm->busy());
  vm->change(false);
  vm->change(true);
  scheduler.advance(kWriteTime);
  // The later changes are dropped, not queued: a queued "off" would have added a "set off" entry
  // and left the switch off.
  EXPECT_EQ(log, (QStringList{"authenticate", "set on", "privacy"}));
  EXPECT_TRUE(vm->enabled());
  EXPECT_FALSE(vm->busy());
}

TEST_F(BiometricToggle, AFailedWriteKeepsTheSwitchWhereItWasInEitherDirection) {
  // With from = false the model verifies, tries "set on" and fails after 1000 ms, so the switch
  // stays off. With from = true it tries "set off" and stays on.
  for (const bool from : {false, true}) {
    stored = from;
    writeFails = true;
    recorder.snacks.clear();
    auto vm = make();
    change(*vm, !from);
    EXPECT_EQ(vm->enabled(), from) << "from " << from;
    EXPECT_EQ(stored, from);
    // Privacy depends on the stored flag, and that did not change.
    EXPECT_FALSE(log.contains(QStringLiteral("privacy"))) << "from " << from;
    ASSERT_EQ(recorder.snacks.size(), 1u);
    EXPECT_EQ(recorder.snacks.front().second, SnackBarController::Kind::error);
    EXPECT_FALSE(vm->busy());
  }
}

}  // namespace
}  // namespace tarnek

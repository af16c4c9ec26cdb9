/*
 * Drives the delete-account view model through its load, request and cancel calls, replacing them
 * with scripts that answer after 100 ms of virtual time. A test sets the scripted answers, acts on
 * the page, checks what shows while the call is in flight, then advances the scheduler and checks
 * the result. The status held by the page decides between the form and the scheduled view, and a
 * failed call leaves that status in place. The scripts, their call counters, the list of sent
 * addresses and the snack recorder are shared by the pages a test opens.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/l10n/active_locale.h"
#include "features/account_deletion/presentation/delete_account_view_model.h"
#include "support/account_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

// The text must be valid JSON that fromJson accepts, since both results are dereferenced without a
// check.
AccountDeletionStatus statusOf(const char* json) {
  return *AccountDeletionStatus::fromJson(*json::parse(std::string_view(json)));
}

// Without a request time nothing is pending, so this status leads to the form. Its 14 days appear
// in the form's first point.
const AccountDeletionStatus kNothingPending = statusOf(R"({"grace_days":14})");
// 10:00 UTC is 05:00 on the same day in UTC-5, so the titles below read 05/03/2025.
const AccountDeletionStatus kScheduled =
    statusOf(R"({"deletion_requested_at":"2025-02-03T10:00:00Z","scheduled_for":"2025-03-05T10:00:00Z"})");

// The delete-account page over scripted calls and virtual time; every answer takes 100 ms.
class DeleteAccountPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ActiveLocale::instance().setLanguage("en");
    status.delay = Millis(100);
    request.delay = Millis(100);
    cancellation.delay = Millis(100);
  }
  // Runs even when an ASSERT ends a test early, so the shared locale goes back to Spanish in that
  // case too.
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  // Builds a page on the fixture's scripts; attach() also starts the first load. The lambdas
  // capture the fixture and read the scripts when called, so a test may swap the answers after the
  // page exists. Pages are locals of the test body and therefore die before the fixture they point
  // into.
  std::unique_ptr<DeleteAccountViewModel> make() {
    DeleteAccountDeps deps;
    deps.getStatus = [this] { return status.answer(scheduler); };
    deps.requestDeletion = [this](QString email) {
      // Noted when the call is made, not when it is answered, so a request whose page closes early
      // still counts.
      sent << email;
      return request.answer(scheduler);
    };
    deps.cancelDeletion = [this] { return cancellation.answer(scheduler); };
    deps.showSnackBar = recorder.snackSink();
    auto vm = std::make_unique<DeleteAccountViewModel>();
    vm->attach(std::move(deps));
    return vm;
  }
  // A page whose first load answered `first`.
  std::unique_ptr<DeleteAccountViewModel> shown(const AccountDeletionStatus& first) {
    status.answers = {Success{first}};
    auto vm = make();
    // Exactly the status delay: the first load has just been answered and nothing else has had
    // time to run.
    scheduler.advance(Millis(100));
    return vm;
  }

  ManualScheduler scheduler;
  Script<AccountDeletionStatus> status{{Success{kNothingPending}}};
  Script<AccountDeletionStatus> request{{Success{kScheduled}}};
  Script<void> cancellation{{Result<void>(Success<void>{})}};
  QStringList sent;
  AccountRecorder recorder;
};

TEST_F(DeleteAccountPage, TheFirstLoadChoosesTheFormTheScheduledViewOrTheErrorAlone) {
  status.answers = {Success{kNothingPending}};
  auto form = make();
  EXPECT_EQ(form->view(), "loading");
  scheduler.advance(Millis(100));
  EXPECT_EQ(form->view(), "form");
  EXPECT_EQ(form->errorText(), "");
  EXPECT_EQ(form->points().front().toMap().value("text"),
            "Your account is permanently deleted after 14 days. We confirm it by email.");
  EXPECT_EQ(form->points().back().toMap().value("color"), "#E53935") << "the lost balance is in red";

  auto scheduled = shown(kScheduled);
  EXPECT_EQ(scheduled->view(), "scheduled");
  EXPECT_EQ(scheduled->scheduledTitle(), "Your account will be deleted on 05/03/2025");

  // The message "x" must not reach the user: for this code the page shows its own translated text.
  status.answers = {AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"))};
  auto failed = make();
  scheduler.advance(Millis(100));
  EXPECT_EQ(failed->view(), "none") << "no status: the error card alone, no retry";
  EXPECT_EQ(failed->errorText(), "Connection problem. Check your internet.");
  // Nothing is loaded again after the switch. The stored error and date must give Spanish texts on
  // pages that are already open.
  ActiveLocale::instance().setLanguage("es");
  EXPECT_EQ(failed->errorText(), "Error de conexión. Verifica tu internet.") << "the text follows the language";
  EXPECT_EQ(scheduled->scheduledTitle(), "Tu cuenta se eliminará el 05/03/2025");
}

TEST_F(DeleteAccountPage, TheButtonNeedsAVisibleCharacterAndNothingRunning) {
  auto vm = shown(kNothingPending);
  // A success would move the page to the scheduled view and spoil the cases that follow.
  request.answers = {AppError(QStringLiteral("VALIDATION_ERROR"), QStringLiteral("x"))};  // the form stays
  const struct {
    const char* text;
    bool enabled;
  } cases[] = {{"", false}, {"   ", false}, {" \t\n", false}, {" a", true}, {"ana@tarnek.test", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    vm->setEmail(QString::fromUtf8(c.text));
    EXPECT_EQ(vm->canSubmit(), c.enabled);
    vm->submit();
    // Runs what is due now without moving the clock, so an accepted request is still waiting for
    // its answer and busy() tells whether one was sent.
    scheduler.runPending();
    EXPECT_EQ(vm->busy(), c.enabled) << "a disabled button sends nothing";
    // Lets the accepted request finish, so the next case does not start on a busy page.
    scheduler.advance(Millis(100));
  }
  // Only the last two cases send anything, and " a" arrives as "a" because the address is trimmed.
  EXPECT_EQ(sent, (QStringList{"a", "ana@tarnek.test"}));
}

TEST_F(DeleteAccountPage, TheAddressGoesTrimmedWithItsCaseKeptOnceWhileBusy) {
  auto vm = shown(kNothingPending);
  vm->setEmail(QStringLiteral("  Demo@Tarnek.TEST \t"));
  vm->submit();
  // busy() is already true before the scheduler runs anything. That is what turns away a second
  // press made straight after the first.
  EXPECT_TRUE(vm->busy());
  EXPECT_FALSE(vm->canSubmit());
  vm->submit();  // a second press while the first runs
  scheduler.advance(Millis(100));
  EXPECT_EQ(sent, QStringList{"Demo@Tarnek.TEST"});
  EXPECT_FALSE(vm->busy());
  // Only 100 ms have passed, the time of the request itself, so the new view comes from its reply
  // and not from another status load.
  EXPECT_EQ(vm->view(), "scheduled") << "the reply has a request time";
  EXPECT_EQ(vm->scheduledTitle(), "Your account will be deleted on 05/03/2025");
}

TEST_F(DeleteAccountPage, AFailedRequestKeepsTheFormAndTheTextThenASuccessClearsTheError) {
  auto vm = shown(kNothingPending);
  vm->setEmail(QStringLiteral("otra@tarnek.test"));
  // VALIDATION_ERROR is shown with the message it carries, unlike NETWORK_ERROR or TIMEOUT, whose
  // messages are replaced by the page's own texts.
  request.answers = {AppError(QStringLiteral("VALIDATION_ERROR"), QStringLiteral("Ese correo no es el de tu cuenta.")),
                     Success{kScheduled}};
  vm->submit();
  scheduler.advance(Millis(100));
  EXPECT_EQ(vm->view(), "form");
  EXPECT_EQ(vm->email(), "otra@tarnek.test");
  EXPECT_EQ(vm->errorText(), "Ese correo no es el de tu cuenta.") << "the service's own text";
  EXPECT_TRUE(vm->canSubmit());

  // The address is not typed again: the text kept after the failure is enough to submit.
  vm->submit();
  EXPECT_EQ(vm->errorText(), "") << "a new request clears the old error at once";
  scheduler.advance(Millis(100));
  EXPECT_EQ(vm->view(), "scheduled");

  // A successful request whose reply has no request time stays on the form.
  auto other = shown(kNothingPending);
  request.answers = {Success{kNothingPending}};
  other->setEmail(QStringLiteral("a@b.c"));
  other->submit();
  scheduler.advance(Millis(100));
  EXPECT_EQ(other->view(), "form");
}

TEST_F(DeleteAccountPage, AFailedCancellationKeepsTheScheduledView) {
  auto vm = shown(kScheduled);
  cancellation.answers = {Result<void>(AppError(QStringLiteral("TIMEOUT"), QStringLiteral("x")))};
  vm->cancel();
  EXPECT_TRUE(vm->busy());
  EXPECT_FALSE(vm->canCancel());
  // Ignored because the first cancellation is still running; the call count of 1 below proves it.
  vm->cancel();
  scheduler.advance(Millis(100));
  EXPECT_EQ(cancellation.calls, 1);
  EXPECT_EQ(vm->view(), "scheduled");
  EXPECT_EQ(vm->errorText(), "The connection took too long.");
  EXPECT_TRUE(recorder.snacks.empty());
  // The one call is the first load.
  EXPECT_EQ(status.calls, 1) << "no reload after a failure";
}

// Two steps of 100 ms follow a successful cancellation. At the first the snack bar shows, busy
// ends and the status reload starts; at the second the reload answers and the form replaces the
// scheduled view.
TEST_F(DeleteAccountPage, ACancellationReloadsWithoutTheSpinnerAndTheReloadClearsTheError) {
  auto vm = shown(kScheduled);
  // An earlier failure is on show: it stays while the cancellation runs.
  cancellation.answers = {Result<void>(AppError(QStringLiteral("TIMEOUT"), QStringLiteral("x"))),
                          Result<void>(Success<void>{})};
  vm->cancel();
  scheduler.advance(Millis(100));
  // The next check is about an error that stays on show, so it means nothing unless there is one.
  ASSERT_NE(vm->errorText(), "");

  status.answers = {Success{kNothingPending}};
  vm->cancel();
  EXPECT_NE(vm->errorText(), "") << "an error already shown stays while cancelling";
  scheduler.advance(Millis(100));
  ASSERT_EQ(recorder.snacks.size(), 1u);
  EXPECT_EQ(recorder.snacks.front().first, "Your account deletion has been cancelled.");
  EXPECT_EQ(recorder.snacks.front().second, SnackBarController::Kind::normal);
  EXPECT_FALSE(vm->busy());
  EXPECT_EQ(status.calls, 2);
  EXPECT_EQ(vm->view(), "scheduled") << "the reload shows no spinner: the scheduled view stays";
  EXPECT_FALSE(vm->loading());
  scheduler.advance(Millis(100));
  EXPECT_EQ(vm->view(), "form");
  EXPECT_EQ(vm->errorText(), "");

  // A reload that fails keeps the status it had and shows its error.
  auto again = shown(kScheduled);
  status.answers = {AppError(QStringLiteral("INTERNAL_ERROR"), QStringLiteral("x"))};
  again->cancel();
  // 100 ms for the cancellation and 100 ms for the reload it starts.
  scheduler.advance(Millis(200));
  EXPECT_EQ(again->view(), "scheduled");
  EXPECT_EQ(again->errorText(), "Server error. Please try again later.");
}

TEST_F(DeleteAccountPage, AnAnswerAfterThePageClosedIsDropped) {
  auto vm = shown(kNothingPending);
  vm->setEmail(QStringLiteral("a@b.c"));
  vm->submit();
  // Closes the page between the request and its reply. The call cannot be taken back, so it stays
  // in sent, but its reply must not reach the destroyed view model.
  vm.reset();
  scheduler.advance(Millis(100));  // the reply arrives for a page that is gone
  EXPECT_EQ(sent.size(), 1);

  auto loading = make();
  loading.reset();
  scheduler.advance(Millis(100));
  // One load for the first page and one for the page closed while loading.
  EXPECT_EQ(status.calls, 2);
}

}  // namespace
}  // namespace tarnek

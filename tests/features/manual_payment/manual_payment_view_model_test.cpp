/*
 * Checks the manual payment page from its text rules up to the full flow of choosing a plan,
 * showing instructions, sending a proof and reading the status. The rule tests are plain calls
 * with the language passed in. The page tests drive a view model over fakes that share one manual
 * scheduler, so nothing moves until a test runs pending work or advances the clock. Results are
 * read from the call log, the recorded snack bars, the dialog counter and the model's own
 * properties. The active language is shared by the process, so the fixture sets it before each
 * test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include "core/l10n/active_locale.h"
#include "features/manual_payment/data/proof_file.h"
#include "features/manual_payment/presentation/manual_payment_view_model.h"
#include "support/management_harness.h"
#include "support/payments_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

// Fixed languages for the rule tests, which therefore do not depend on the active locale.
const AppLocalizations& en() { return AppLocalizations::english(); }
const AppLocalizations& es() { return AppLocalizations::spanish(); }

// Leaves plan name, amount and timeline unset, which is what the tests for "—" rely on.
PaymentStatusResponse statusOf(QString status) {
  PaymentStatusResponse s;
  s.requestId = QStringLiteral("r1");
  s.status = std::move(status);
  return s;
}

PaymentRequestResponse testRequest() {
  PaymentRequestResponse r;
  r.requestId = QStringLiteral("r1");
  r.status = QStringLiteral("pending");
  r.referenceCode = QStringLiteral("TNK-ABC123");
  r.paymentInstructions.bankName = QStringLiteral("Banco <b>Uno</b>");
  r.paymentInstructions.accountNumber = QStringLiteral("0102-99");
  // Routing number and the inner reference are filled in on purpose: were the page to show them,
  // the row count would no longer be five. The reference on show is the request's own code above.
  r.paymentInstructions.routingNumber = QStringLiteral("hidden");
  r.paymentInstructions.reference = QStringLiteral("hidden too");
  r.paymentInstructions.amount = 10;
  r.paymentInstructions.currency = QStringLiteral("USD");
  r.expiresAt = QStringLiteral("2025-06-04T17:00:00Z");
  return r;
}

TEST(ManualPaymentRules, StatusesAndDialogLines) {
  // Spelling variants count as the same status, but part of a name does not: "review" is closed,
  // and so is an empty status.
  for (const char* open : {"IN_REVIEW", "in_review", "InReview", "PENDING", "pending"}) {
    EXPECT_TRUE(ManualPaymentRules::isOpen(open)) << open;
  }
  for (const char* closed : {"verified", "rejected", "failed", "", "review"}) {
    EXPECT_FALSE(ManualPaymentRules::isOpen(closed)) << closed;
  }
  EXPECT_EQ(ManualPaymentRules::localizedStatus("IN_REVIEW", es()), QString::fromUtf8("En revisión"));
  EXPECT_EQ(ManualPaymentRules::localizedStatus("Verified", en()), "Verified");
  // A status without a translation is shown as received, not hidden or replaced.
  EXPECT_EQ(ManualPaymentRules::localizedStatus("on_hold", en()), "on_hold");

  PaymentStatusResponse bare = statusOf("in_review");
  // Plan and amount keep their lines even when the status lacks them, so a dialog has at least
  // three lines.
  EXPECT_EQ(ManualPaymentRules::dialogLines(bare, en()),
            (QStringList{QString::fromUtf8("Plan: —"), QString::fromUtf8("Amount: —"), "Status: In review"}));
  PaymentStatusResponse full = statusOf("rejected");
  full.planName = "Recarga 36 GB";
  full.amount = 9.99;
  // Each event adds a line after the three fixed ones, so two events give five. The second date
  // cannot be read, and its line shows "—" where the raw text would otherwise appear.
  full.timeline = {{"requested", "2025-06-01T17:00:00Z"}, {"rejected", "not a date"}};
  const QStringList lines = ManualPaymentRules::dialogLines(full, es());
  ASSERT_EQ(lines.size(), 5);
  EXPECT_EQ(lines[0], "Plan: Recarga 36 GB");
  EXPECT_EQ(lines[1], "Monto: $9.99");
  EXPECT_EQ(lines[2], "Estado: Rechazado");
  // The date format is left open: the line must begin with the event's text and must not carry the
  // timestamp as it was received.
  EXPECT_TRUE(lines[3].startsWith("Pago solicitado: ")) << lines[3].toStdString();
  EXPECT_NE(lines[3], "Pago solicitado: 2025-06-01T17:00:00Z");
  EXPECT_EQ(lines[4], QString::fromUtf8("Pago rechazado: —"));
}

// One event as the service may spell it, with the text expected in each language.
struct EventCase {
  const char* event;
  const char* en;
  const char* es;
};

// Makes failures name the event. Googletest finds this by argument-dependent lookup, so it must
// stay in the namespace of EventCase.
void PrintTo(const EventCase& c, std::ostream* os) { *os << '"' << c.event << '"'; }

class TimelineEventText : public ::testing::TestWithParam<EventCase> {};

// Known events read as text in both languages, however the service spells them; an unknown
// event is shown exactly as received.
TEST_P(TimelineEventText, InBothLanguages) {
  const EventCase& c = GetParam();
  EXPECT_EQ(ManualPaymentRules::localizedEvent(c.event, en()), QString::fromUtf8(c.en));
  EXPECT_EQ(ManualPaymentRules::localizedEvent(c.event, es()), QString::fromUtf8(c.es));
}

// Events have their own wording, apart from statuses: "verified" reads "Payment verified" here but
// plain "Verified" as a status. "proof_submitted" and "PROOF_UPLOADED" share one text.
INSTANTIATE_TEST_SUITE_P(
    ManualPaymentRules, TimelineEventText,
    ::testing::Values(EventCase{"requested", "Payment requested", "Pago solicitado"},
                      EventCase{"proof_submitted", "Proof submitted", "Comprobante enviado"},
                      EventCase{"PROOF_UPLOADED", "Proof submitted", "Comprobante enviado"},
                      EventCase{"pending", "Pending", "Pendiente"},
                      EventCase{"in_review", "In review", "En revisión"},
                      EventCase{"InReview", "In review", "En revisión"},
                      EventCase{"verified", "Payment verified", "Pago verificado"},
                      EventCase{"Rejected", "Payment rejected", "Pago rechazado"},
                      EventCase{"refund_issued", "refund_issued", "refund_issued"},
                      EventCase{"", "", ""}));

TEST(ManualPaymentRules, ProofRefusalsNameTheirReasonAndTheFilterHasBothCases) {
  // The text is chosen by the error code; the message "x" must not reach the user.
  EXPECT_EQ(ManualPaymentRules::errorText(AppError(ProofFile::kTooLarge, "x"), en()),
            "The file is larger than 20 MB. Choose a smaller one.");
  EXPECT_EQ(ManualPaymentRules::errorText(AppError(ProofFile::kWrongType, "x"), en()),
            "Choose a JPG, PNG, WEBP, HEIC or PDF file.");
  EXPECT_EQ(ManualPaymentRules::errorText(AppError(ProofFile::kUnreadable, "x"), es()),
            QString::fromUtf8("No se pudo leer el archivo. Elige otro."));
  const QStringList filters = ManualPaymentRules::pickerFilters(en());
  ASSERT_EQ(filters.size(), 1);
  // Both cases are listed because file name patterns can be matched case-sensitively, which would
  // hide a file such as "SCAN.PDF".
  for (const char* pattern : {"*.jpg", "*.JPG", "*.jpeg", "*.JPEG", "*.png", "*.PNG", "*.webp", "*.WEBP", "*.heic",
                              "*.HEIC", "*.pdf", "*.PDF"}) {
    EXPECT_TRUE(filters[0].contains(pattern)) << pattern;
  }
}

// The page over scripted payments, plans and picker, on virtual time.
class ManualPaymentPage : public ::testing::Test {
 protected:
  // Defaults for a flow that succeeds. Tests replace an answer before the call that uses it. The
  // plans are later selected as "plan_recarga-12" and "plan_recarga-36".
  void SetUp() override {
    ActiveLocale::instance().setLanguage("en");
    subscriptions.plans.answers = {Success{QVector<PlanDto>{testPlan("recarga-12", 4.99), testPlan("recarga-36", 10)}}};
    repository.requestScript.answers = {Success{testRequest()}};
    repository.submitScript.answers = {Success{SubmitProofResponse{"r1", "in_review", true, "Comprobante recibido"}}};
  }
  // The locale is a singleton that outlives the fixture, so a test that changed it must not leak
  // its language into the next one.
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  // Builds an attached page and lets work without a delay finish. The signal is connected before
  // attach, because attaching starts the status read that may ask for a dialog. Answers with a
  // delay are still pending on return. The lambda captures the fixture, so the model must not
  // outlive the test.
  std::unique_ptr<ManualPaymentViewModel> make() {
    ManualPaymentDeps deps;
    deps.repository = &repository;
    deps.plans = plans.get();
    deps.picker = &picker;
    deps.clipboard = &clipboard;
    deps.showSnackBar = recorder.snackSink();
    auto vm = std::make_unique<ManualPaymentViewModel>();
    QObject::connect(vm.get(), &ManualPaymentViewModel::statusDialogRequested, [this] { ++dialogs; });
    vm->attach(std::move(deps));
    scheduler.runPending();
    return vm;
  }
  // A page with the instructions on show.
  std::unique_ptr<ManualPaymentViewModel> withInstructions() {
    auto vm = make();
    vm->selectPlan("plan_recarga-36");
    vm->requestInstructions();
    scheduler.runPending();
    // Drops the opening calls, so tests can count from the proof upload onwards.
    repository.log.clear();
    return vm;
  }

  // Declared first because the fakes below are built from it; members are created in this order
  // and destroyed in reverse.
  ManualScheduler scheduler;
  FakeManualPaymentRepository repository{scheduler};
  FakeSubscriptionRepository subscriptions{scheduler};
  std::unique_ptr<PlansValue> plans = makePlansProvider(subscriptions);
  FakeFilePicker picker{scheduler};
  RecordingClipboard clipboard;
  AccountRecorder recorder;
  // Counts dialog requests, not open dialogs; closing one does not lower it.
  int dialogs = 0;
};

TEST_F(ManualPaymentPage, OpeningDialogOnlyForPendingOrInReview) {
  struct Case {
    const char* name;
    Result<PaymentStatusResponse> status;
    bool dialog;
  } cases[] = {
      {"IN_REVIEW", Success{statusOf("IN_REVIEW")}, true}, {"in_review", Success{statusOf("in_review")}, true},
      {"InReview", Success{statusOf("InReview")}, true},   {"PENDING", Success{statusOf("PENDING")}, true},
      {"verified", Success{statusOf("verified")}, false},  {"failure", Failure{apiError("NOT_FOUND")}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // All rows share one fixture, so the counter is reset before make() starts the next status
    // read.
    dialogs = 0;
    repository.statusScript.answers = {c.status};
    // Without a delay the answer would arrive inside make() and the loading state could not be
    // seen.
    repository.statusScript.delay = Millis(100);
    auto vm = make();
    EXPECT_TRUE(vm->loading());
    scheduler.advance(Millis(100));
    EXPECT_FALSE(vm->loading());
    EXPECT_EQ(dialogs, c.dialog ? 1 : 0);
    EXPECT_EQ(vm->statusDialog().isEmpty(), !c.dialog);
    EXPECT_TRUE(recorder.snacks.empty()) << "status failures are silent";
  }
}

TEST_F(ManualPaymentPage, RequestNeedsAPlanWhateverTheMethod) {
  auto vm = make();
  EXPECT_EQ(vm->plansState(), "list");
  EXPECT_EQ(vm->planOptions()[1].toMap()["text"].toString(), QString::fromUtf8("recarga-36 — $10.0"));
  EXPECT_EQ(vm->selectedMethod(), "bank_transfer");
  // No method gets round the missing plan. Calling requestInstructions anyway must do nothing, so
  // the log below still holds just the opening status read.
  for (const char* method : {"bank_transfer", "crypto_manual", "cash", "other"}) {
    vm->selectMethod(method);
    EXPECT_FALSE(vm->canRequest()) << method;
    vm->requestInstructions();
  }
  scheduler.runPending();
  EXPECT_EQ(repository.log, QStringList{"status"});

  // An id that is not among the loaded plans does not count as a selection.
  vm->selectPlan("no-such-plan");
  EXPECT_FALSE(vm->canRequest());
  vm->selectMethod("crypto_manual");
  vm->selectPlan("plan_recarga-36");
  ASSERT_TRUE(vm->canRequest());
  repository.requestScript.delay = Millis(100);
  vm->requestInstructions();
  EXPECT_TRUE(vm->loading());
  scheduler.advance(Millis(100));
  EXPECT_FALSE(vm->loading());
  // The page hands over "monthly" and "crypto_manual" as they are; turning them into API values is
  // the repository's work.
  EXPECT_EQ(repository.log.last(), "request plan_recarga-36 monthly crypto_manual");
  EXPECT_EQ(vm->phase(), "instructions");

  // Rows: bank, account (copyable), amount, reference (copyable), expiry; routing and the
  // instructions' own reference stay hidden; the service's text is kept as it came.
  const QVariantList rows = vm->instructionRows();
  ASSERT_EQ(rows.size(), 5);
  EXPECT_EQ(rows[0].toMap()["value"], "Banco <b>Uno</b>");
  EXPECT_TRUE(rows[1].toMap()["copyable"].toBool());
  EXPECT_EQ(rows[2].toMap()["value"], "10.0 USD");
  EXPECT_EQ(rows[3].toMap()["value"], "TNK-ABC123");
  EXPECT_TRUE(rows[3].toMap()["copyable"].toBool());
  EXPECT_FALSE(rows[4].toMap()["copyable"].toBool());

  vm->copy("TNK-ABC123");
  EXPECT_EQ(clipboard.text(), "TNK-ABC123");
  EXPECT_EQ(recorder.snacks.back().first, "Copied");
}

TEST_F(ManualPaymentPage, AFailedRequestStaysOnTheChoice) {
  repository.requestScript.answers = {Failure{apiError("NETWORK_ERROR")}};
  auto vm = make();
  vm->selectPlan("plan_recarga-12");
  vm->requestInstructions();
  scheduler.runPending();
  // The plan stays selected and loading has ended, so the user can retry at once.
  EXPECT_EQ(vm->phase(), "choosing");
  ASSERT_EQ(recorder.snacks.size(), 1u);
  EXPECT_EQ(recorder.snacks[0].second, SnackBarController::Kind::error);
  EXPECT_TRUE(vm->canRequest());
}

TEST_F(ManualPaymentPage, SubmitChain) {
  // Cancelled dialog: nothing sent.
  auto vm = withInstructions();
  // An empty picker answer stands for a cancelled dialog.
  picker.answer.reset();
  vm->submitProof();
  scheduler.runPending();
  EXPECT_TRUE(repository.log.isEmpty());
  EXPECT_FALSE(vm->loading());
  ASSERT_EQ(picker.titles.size(), 1);
  EXPECT_EQ(picker.titles[0], "Choose the payment proof");

  // A failed upload: no submit, the error shown, the page stays.
  picker.answer = QStringLiteral("/tmp/proof.png");
  repository.uploadScript.answers = {Failure{AppError(ProofFile::kTooLarge, "x")}};
  vm->submitProof();
  scheduler.runPending();
  // The chain stops at the first failure: the upload is the sole entry, with no submit or status
  // after it.
  EXPECT_EQ(repository.log, QStringList{"upload /tmp/proof.png"});
  ASSERT_EQ(recorder.snacks.size(), 1u);
  EXPECT_EQ(recorder.snacks[0].first, "The file is larger than 20 MB. Choose a smaller one.");
  EXPECT_FALSE(vm->loading());
  EXPECT_EQ(vm->phase(), "instructions");

  // Success: the message, then the dialog with "—" for what the status lacks, then the events.
  repository.log.clear();
  repository.uploadScript.answers = {Success{QStringLiteral(" https://s/p/1 ")}};
  PaymentStatusResponse review = statusOf("in_review");
  review.timeline = {{"proof_submitted", "2025-06-01T17:00:00Z"}};
  repository.statusScript.answers = {Success{review}};
  dialogs = 0;
  vm->submitProof();
  scheduler.runPending();
  // The URL is passed on untrimmed: the double space is the separator plus the URL's leading
  // blank, and its trailing blank stands before the bar. A successful submit is followed by a
  // fresh status read, which feeds the dialog.
  EXPECT_EQ(repository.log.join('|').toStdString(),
            "upload /tmp/proof.png|submit r1 TNK-ABC123  https://s/p/1 |status");
  // The same page runs all three stages and snack bars add up: none after the cancel, one after
  // the failed upload, and now the service's message as the second.
  ASSERT_EQ(recorder.snacks.size(), 2u);
  EXPECT_EQ(recorder.snacks[1].first, "Comprobante recibido");
  EXPECT_EQ(dialogs, 1);
  const QStringList lines = vm->statusDialog()["lines"].toStringList();
  // Three fixed lines plus one event.
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], QString::fromUtf8("Plan: —"));
  EXPECT_EQ(lines[1], QString::fromUtf8("Amount: —"));
  EXPECT_EQ(lines[2], "Status: In review");
  EXPECT_TRUE(lines[3].startsWith("Proof submitted: ")) << lines[3].toStdString();
  EXPECT_FALSE(vm->loading());
  // The lines are built when read, so an open dialog changes language without another status call.
  ActiveLocale::instance().setLanguage("es");
  EXPECT_EQ(vm->statusDialog()["lines"].toStringList()[2], QString::fromUtf8("Estado: En revisión")) << "follows the language";
  vm->closeStatusDialog();
  EXPECT_TRUE(vm->statusDialog().isEmpty());
}

TEST_F(ManualPaymentPage, AFailedSubmitShowsTheErrorAndNoDialog) {
  auto vm = withInstructions();
  picker.answer = QStringLiteral("/tmp/proof.png");
  repository.submitScript.answers = {Failure{apiError("VALIDATION_ERROR")}};
  dialogs = 0;
  vm->submitProof();
  scheduler.runPending();
  // Upload and submit were logged, but no status read followed the refusal.
  EXPECT_EQ(repository.log.size(), 2);
  EXPECT_EQ(dialogs, 0);
  EXPECT_EQ(recorder.snacks.back().second, SnackBarController::Kind::error);
  EXPECT_FALSE(vm->loading());
}

TEST_F(ManualPaymentPage, DestroyedMidCall) {
  // Each row delays one step of the chain and destroys the page while that step is waiting.
  struct Case {
    const char* name;
    // Points into a fake, so each row can slow its own step and set it back to zero afterwards.
    Millis* delay;
    int calls;  // calls made before the page went
  };
  // Calls are logged when made, not when answered, so a pending upload already counts as one and a
  // pending submit as two.
  const std::vector<Case> cases = {
      {"picker open", &picker.delay, 0},
      {"upload pending", &repository.uploadScript.delay, 1},
      {"submit pending", &repository.submitScript.delay, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto vm = withInstructions();
    picker.answer = QStringLiteral("/tmp/proof.png");
    *c.delay = Millis(500);
    recorder.snacks.clear();
    dialogs = 0;
    vm->submitProof();
    // Runs the undelayed steps, which brings the chain to the slowed one before the page goes.
    scheduler.runPending();
    vm.reset();
    // Goes well past the 500 ms delay, so the late answer has its chance to arrive. It must
    // neither start the next call nor show anything.
    scheduler.advance(Millis(2000));
    EXPECT_EQ(repository.log.size(), c.calls);
    EXPECT_TRUE(recorder.snacks.empty());
    EXPECT_EQ(dialogs, 0);
    *c.delay = Millis(0);
  }
}

}  // namespace
}  // namespace tarnek

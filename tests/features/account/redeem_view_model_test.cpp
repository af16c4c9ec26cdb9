/*
 * Checks voucher redemption from the typed text to the page shown after the reply. The formatter
 * and the validator are tested alone, then RedeemViewModel with a scripted repository and a
 * virtual clock. start() can redeem the code given through the route, while submit() validates the
 * typed text before sending it. A reply leads to the success view, to the form with a snack bar,
 * or to the view that asks for an account. Both navigation signals are collected in one list, so
 * the tests can check their order and kind.
 */
#include <gtest/gtest.h>

#include "core/l10n/active_locale.h"
#include "core/router/route_table.h"
#include "features/voucher/domain/voucher_code.h"
#include "features/voucher/presentation/redeem_view_model.h"
#include "support/account_harness.h"

namespace tarnek {
namespace {

using namespace tarnek::testing;

struct EditCase {
  const char* typed;
  // Counts QString positions, not UTF-8 bytes: "é" takes two bytes in the literal but its end is
  // cursor 1.
  int cursor;  // in the typed text
  const char* text;
  int expectedCursor;
};
// The quotes make an empty text and trailing spaces visible in the test output.
void PrintTo(const EditCase& c, std::ostream* os) { *os << '"' << c.typed << "\" @" << c.cursor; }

class CodeFormatter : public ::testing::TestWithParam<EditCase> {};

TEST_P(CodeFormatter, TextAndCursor) {
  const EditCase& c = GetParam();
  const VoucherEdit edit = VoucherCodeFormatter::formatEdit(QString::fromUtf8(c.typed), c.cursor);
  EXPECT_EQ(edit.text, QString::fromUtf8(c.text));
  EXPECT_EQ(edit.cursor, c.expectedCursor);
}

// The cursor moves left by as many characters as the text lost, wherever they stood. "ab-12 cd"
// loses its space, so 8 becomes 7 and 5 becomes 4. In the long paste, filtering leaves 37 of 40
// characters and the limit leaves 32, so 40 becomes 32.
INSTANTIATE_TEST_SUITE_P(
    Edits, CodeFormatter,
    ::testing::Values(EditCase{"ab-12 cd", 8, "AB-12CD", 7}, EditCase{"ab-12 cd", 5, "AB-12CD", 4},
                      EditCase{"é", 1, "", 0}, EditCase{"QARLO-1é", 8, "QARLO-1", 7}, EditCase{"", 0, "", 0},
                      // A 40-character paste keeps its first 32 after filtering.
                      EditCase{"abcdefghij-klmnopqrst uvwxyz0123456789!?", 40, "ABCDEFGHIJ-KLMNOPQRSTUVWXYZ01234", 32},
                      EditCase{"x-", 0, "X-", 0}));

TEST(CodeValidator, Rules) {
  // Turns "no complaint" into an empty string, so an accepted code can be compared like the
  // refused ones.
  const auto complaint = [](const char* text) {
    const auto v = validateVoucherCode(QString::fromUtf8(text));
    return v ? QString::fromUtf8(v->english) : QString();
  };
  // Dashes don't count towards the length: "ABCD-EFG" has seven letters and is refused,
  // "ABCD-EFGH" has eight and passes, and eight dashes alone are incomplete. Groups may differ in
  // size, as the last code shows.
  EXPECT_EQ(complaint(""), "Enter a code");
  EXPECT_EQ(complaint("ABCD-EFG"), "Incomplete code");
  EXPECT_EQ(complaint("ABCD-EFGH"), "");
  EXPECT_EQ(complaint("--------"), "Incomplete code");
  EXPECT_EQ(complaint("T-4F8H-2KD9"), "");
}

class RedeemPage : public ::testing::Test {
 protected:
  void SetUp() override { ActiveLocale::instance().setLanguage("en"); }
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  // Unlike the plans fixture this neither starts the page nor runs the scheduler, so a test can
  // look at the initial text or call submit() first.
  std::unique_ptr<RedeemViewModel> make(QString code = {}, bool autoRedeem = false) {
    RedeemDeps deps;
    deps.redeem = [this](QString c) { return repository.redeem(c); };
    deps.showSnackBar = recorder.snackSink();
    deps.refreshSubscription = [this] { ++refreshes; };
    auto vm = std::make_unique<RedeemViewModel>();
    QObject::connect(vm.get(), &RedeemViewModel::pushRequested, [this](const QString& to) { pushed << to; });
    // The "go " prefix tells this signal apart from pushRequested, whose locations are stored
    // bare.
    QObject::connect(vm.get(), &RedeemViewModel::navigationRequested, [this](const QString& to) { pushed << "go " + to; });
    vm->attach(std::move(deps));
    vm->setCode(code);
    vm->setAutoRedeem(autoRedeem);
    return vm;
  }

  ManualScheduler scheduler;
  FakeVoucherRepository repository{scheduler};
  AccountRecorder recorder;
  QStringList pushed;
  int refreshes = 0;
};

TEST_F(RedeemPage, AutoRedeemsTheTrimmedCodeOnceWhileTheFieldShowsItUpperCased) {
  // %20abc%20 is the code with a space on either side. It is sent as "abc", trimmed but in its own
  // letter case, although the field shows "ABC".
  const auto match = RouteTable(UserRole::user).match(QStringLiteral("/redeem?code=%20abc%20&auto=1"));
  ASSERT_TRUE(match);
  EXPECT_EQ(match->screenParams.value("autoRedeem"), "true");
  auto vm = make(match->screenParams.value("code"), true);
  EXPECT_EQ(vm->initialText(), "ABC");
  vm->start();
  // The second start must not redeem again; a voucher sent twice would show up as a second entry
  // in codes.
  vm->start();
  scheduler.runPending();
  EXPECT_EQ(repository.codes, (QStringList{"abc"}));
  EXPECT_EQ(vm->view(), "success");
  EXPECT_EQ(vm->planName(), "Recarga 36 GB");
  EXPECT_EQ(vm->durationText(), "30 days");
  EXPECT_EQ(vm->activeUntil(), "2025-07-01");
  EXPECT_EQ(refreshes, 1);  // the account page beneath shows the new plan
  vm->startBrowsing();
  EXPECT_EQ(pushed, (QStringList{"go /"}));
}

TEST_F(RedeemPage, WithoutAutoOrWithABlankCodeNothingIsSent) {
  auto onlyFills = make(QStringLiteral("QARLO-1"), false);
  onlyFills->start();
  // Trimming leaves nothing of this code, so even with the automatic flag set there is nothing to
  // send.
  auto blank = make(QStringLiteral("   "), true);
  blank->start();
  scheduler.runPending();
  EXPECT_TRUE(repository.codes.isEmpty());
}

TEST_F(RedeemPage, SubmitValidatesThenSendsTheTrimmedText) {
  auto vm = make();
  vm->submit(QString());
  EXPECT_EQ(vm->fieldError(), "Enter a code");
  vm->submit(QStringLiteral("ABC-DEF"));
  EXPECT_EQ(vm->fieldError(), "Incomplete code");
  EXPECT_TRUE(repository.codes.isEmpty());
  vm->submit(QStringLiteral("QARLO-7K2M "));
  // The earlier complaint is cleared as soon as a valid code is submitted, before the scheduler
  // delivers the reply.
  EXPECT_EQ(vm->fieldError(), "");
  scheduler.runPending();
  EXPECT_EQ(repository.codes, (QStringList{"QARLO-7K2M"}));
}

TEST_F(RedeemPage, OrdinaryFailuresShowASnackBarAndKeepTheForm) {
  // The last case is a successful call whose record says redeemed is false. It has to count as a
  // failure, with a general text, since there is no error code to choose one by.
  const std::vector<std::pair<Result<RedeemResponse>, QString>> cases = {
      {apiError("VOUCHER_ALREADY_USED"), "That code has already been used."},
      {apiError("VOUCHER_EXPIRED"), "That code has expired."},
      {Success{RedeemResponse{false, "P", 30, "x"}}, "We couldn't redeem that code. Try again."},
  };
  // Keeps each call open long enough to see loading turn true and then false again.
  repository.script.delay = Millis{10};
  for (const auto& [answer, text] : cases) {
    repository.script.answers = {answer};
    recorder.snacks.clear();
    auto vm = make();
    vm->submit(QStringLiteral("QARLO-USED-2024"));
    EXPECT_TRUE(vm->loading());
    scheduler.advance(Millis{10});
    EXPECT_FALSE(vm->loading());
    EXPECT_EQ(vm->view(), "form");
    ASSERT_EQ(recorder.snacks.size(), 1u);
    EXPECT_EQ(recorder.snacks.front().first, text);
  }
  EXPECT_EQ(refreshes, 0);
  // Repeats the unredeemed reply in Spanish, to show that the general text follows the active
  // language.
  ActiveLocale::instance().setLanguage("es");
  repository.script.answers = {Success{RedeemResponse{false, "P", 30, "x"}}};
  recorder.snacks.clear();
  auto vm = make();
  vm->submit(QStringLiteral("QARLO-FAIL-2024"));
  scheduler.advance(Millis{10});
  EXPECT_EQ(recorder.snacks.at(0).first, "No pudimos canjear ese código. Inténtalo de nuevo.");
}

TEST_F(RedeemPage, AuthCodesAskForAnAccountCarryingTheEncodedCode) {
  for (const char* code : {"UNAUTHORIZED", "SESSION_REVOKED", "FORBIDDEN", "401"}) {
    repository.script.answers = {apiError(code)};
    pushed.clear();
    // The outer spaces are trimmed before encoding. The rest must be escaped, because a bare &
    // would end the query value and a bare # would start a fragment: "a b+c&d#%e" becomes
    // a%20b%2Bc%26d%23%25e.
    auto vm = make(QStringLiteral(" a b+c&d#%e "), true);
    vm->start();
    scheduler.runPending();
    EXPECT_EQ(vm->view(), "needsAccount") << code;
    EXPECT_TRUE(recorder.snacks.empty());
    vm->signInWithCode();
    vm->signIn();
    vm->createAccount();
    EXPECT_EQ(pushed, (QStringList{"/auth/voucher?code=a%20b%2Bc%26d%23%25e", "/auth/login?redeem=a%20b%2Bc%26d%23%25e",
                                   "/auth/register?redeem=a%20b%2Bc%26d%23%25e"}));
  }
  // Without a code the parameter stays in the address with an empty value.
  auto noCode = make();
  noCode->signIn();
  EXPECT_EQ(pushed.last(), "/auth/login?redeem=");
}

TEST_F(RedeemPage, ANewRedemptionClearsTheNeedsAccountView) {
  repository.script.answers = {apiError("FORBIDDEN"), Success{RedeemResponse{true, "P", 7, "x"}}};
  repository.script.delay = Millis{100};
  auto vm = make(QStringLiteral("QARLO-7K2M-9XQ4"), true);
  vm->start();
  scheduler.advance(Millis{100});
  ASSERT_EQ(vm->view(), "needsAccount");
  vm->submit(QStringLiteral("QARLO-7K2M-9XQ4"));
  // The account request disappears when the new call begins, not when its reply comes 100 ms
  // later.
  EXPECT_EQ(vm->view(), "form");
  scheduler.advance(Millis{100});
  EXPECT_EQ(vm->view(), "success");
}

TEST_F(RedeemPage, DestroyedWhileTheCallRunsIgnoresTheReply) {
  repository.script.answers = {apiError("VOUCHER_NOT_FOUND")};
  repository.script.delay = Millis{200};
  auto vm = make(QStringLiteral("QARLO-7K2M-9XQ4"), true);
  vm->start();
  vm.reset();
  scheduler.advance(Millis{200});
  EXPECT_TRUE(recorder.snacks.empty());
  // The request had already gone out before the view model was destroyed; only its reply is
  // ignored.
  EXPECT_EQ(repository.codes.size(), 1);
}

}  // namespace
}  // namespace tarnek

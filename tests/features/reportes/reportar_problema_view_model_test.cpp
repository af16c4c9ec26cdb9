/*
 * Tests the view model behind the problem report sheet: when sending is allowed, what is posted,
 * how the sheet closes, how long text is cut and which kinds are offered. PendingPost stands in
 * for the backend and the snack bar. A send suspends inside it until the test calls finish(),
 * which lets a test look at the state in between before it checks the outcome. The active language
 * is shared by the whole process, so tests that switch to English put Spanish back.
 */
#include "features/reportes/presentation/reportar_problema_view_model.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <coroutine>

#include "core/async/manual_scheduler.h"
#include "core/l10n/active_locale.h"

namespace tarnek {
namespace {

// A report post the test answers by hand.
struct PendingPost {
  std::vector<std::pair<QString, QString>> calls;
  // Holds one suspended post; it is null when nothing waits. A second post started before finish()
  // would overwrite the first handle.
  std::coroutine_handle<> waiter;
  std::optional<Result<void>> answer;
  std::vector<QString> snacks;

  struct Awaiter {
    PendingPost* post;
    // Suspends even if an answer is already stored, so a post stays open until finish() is called
    // after it.
    bool await_ready() const { return false; }
    void await_suspend(std::coroutine_handle<> h) { post->waiter = h; }
    // Dereferences the optional unchecked, so the answer has to be stored before the waiter is
    // resumed.
    Result<void> await_resume() { return *post->answer; }
  };
  // The callbacks capture this PendingPost, so it must outlive the view model; the tests declare
  // it first for that reason.
  ReportarProblemaDeps deps() {
    ReportarProblemaDeps d;
    d.enviar = [this](QString mensaje, QString tipo) -> QCoro::Task<Result<void>> {
      // Recorded before suspending, so the arguments can be checked while the post is still open.
      calls.emplace_back(mensaje, tipo);
      co_return co_await Awaiter{this};
    };
    d.showSnackBar = [this](const QString& text, SnackBarController::Kind) { snacks.push_back(text); };
    return d;
  }
  void finish(Result<void> r) {
    answer = std::move(r);
    // The waiter is cleared before resuming, so a new post made by the resumed code could store
    // its own handle. resume() runs the continuation right here, which is why tests can assert
    // straight after finish().
    if (auto h = std::exchange(waiter, nullptr)) h.resume();
  }
};

// Both "abcd " and " abcd" have five raw characters but four after trimming, so they stay
// disabled.
TEST(ReportarProblemaTest, SendNeedsFiveCharactersAfterTrimming) {
  PendingPost post;
  ReportarProblemaViewModel vm(post.deps());
  const struct {
    QString text;
    bool enabled;
  } cases[] = {
      {QString(), false},
      {QStringLiteral("abcd "), false},
      {QStringLiteral(" abcd"), false},
      {QStringLiteral("abcde"), true},
      {QStringLiteral("  abcde  "), true},
      {QStringLiteral("          "), false},
      {QStringLiteral("\n\t  \n"), false},
      // Code points, not UTF-16 units: four emoji are four characters.
      {QString::fromUtf8("\U0001F600\U0001F600\U0001F600\U0001F600"), false},
      {QString::fromUtf8("\U0001F600\U0001F600\U0001F600\U0001F600\U0001F600"), true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.toStdString());
    vm.setText(c.text);
    EXPECT_EQ(vm.canSend(), c.enabled);
  }
}

TEST(ReportarProblemaTest, SendingTrimsTheTextDisablesSendAndClosesWithTheSnackBar) {
  ActiveLocale::instance().setLanguage(QStringLiteral("en"));
  PendingPost post;
  ReportarProblemaViewModel vm(post.deps());
  QSignalSpy closed(&vm, &ReportarProblemaViewModel::closeRequested);
  vm.setSelectedKind(QStringLiteral("Pago"));
  vm.setSelectedKind(QStringLiteral("Unknown"));  // not a kind: ignored
  EXPECT_EQ(vm.selectedKind(), QStringLiteral("Pago"));
  vm.setText(QStringLiteral("  The payment failed  "));
  vm.send();
  ASSERT_EQ(post.calls.size(), 1u);
  EXPECT_EQ(post.calls[0].first, QStringLiteral("The payment failed"));
  EXPECT_EQ(post.calls[0].second, QStringLiteral("Pago"));
  EXPECT_TRUE(vm.sending());
  EXPECT_FALSE(vm.canSend());
  vm.send();  // a second press while sending
  EXPECT_EQ(post.calls.size(), 1u);

  // The sheet stays open until the answer arrives; closing, the snack and the end of the sending
  // state all follow from this call.
  post.finish(Success());
  EXPECT_FALSE(vm.sending());
  EXPECT_EQ(closed.count(), 1);
  ASSERT_EQ(post.snacks.size(), 1u);
  EXPECT_EQ(post.snacks[0], QStringLiteral("Thanks. We got it."));
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
}

TEST(ReportarProblemaTest, AFailedPostStillClosesTheSheetWithTheFailureText) {
  PendingPost post;
  ReportarProblemaViewModel vm(post.deps());
  QSignalSpy closed(&vm, &ReportarProblemaViewModel::closeRequested);
  vm.setText(QStringLiteral("No conecta"));
  vm.send();
  // The error's own message, "sin red", is not what the user sees: the snack carries a fixed,
  // localized text.
  post.finish(fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("sin red")));
  EXPECT_EQ(closed.count(), 1);
  ASSERT_EQ(post.snacks.size(), 1u);
  EXPECT_EQ(post.snacks[0], QStringLiteral("No se pudo enviar. Inténtalo de nuevo."));
}

TEST(ReportarProblemaTest, TheLimitCutsPastedTextInCodePointsWithoutSplittingAPair) {
  ReportarProblemaViewModel vm;
  vm.setText(QString(4100, u'x'));
  EXPECT_EQ(vm.text().size(), 4000);
  EXPECT_EQ(vm.counter(), QStringLiteral("4000/4000"));

  // 3,999 letters and then emoji: the 4,000th code point is a whole pair, never half of one.
  const QString emoji = QString::fromUtf8("\U0001F600");
  // This is 4,001 code points in 4,003 UTF-16 units. Cutting to 4,000 code points drops the second
  // emoji and leaves 3,999 + 2 = 4,001 units, so the limit must not be compared with size().
  vm.setText(QString(3999, u'a') + emoji + emoji);
  EXPECT_EQ(vm.text().size(), 3999 + 2);
  EXPECT_TRUE(vm.text().endsWith(emoji));
  EXPECT_EQ(ReportarProblemaViewModel::codePoints(vm.text()), 4000);

  // Typing past the limit changes nothing but tells the field what is kept.
  QSignalSpy changed(&vm, &ReportarProblemaViewModel::changed);
  vm.setText(vm.text() + QStringLiteral("z"));
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(ReportarProblemaViewModel::codePoints(vm.text()), 4000);
}

TEST(ReportarProblemaTest, TheFourKindsInOrderWithBothLabels) {
  ReportarProblemaViewModel vm;
  ActiveLocale::instance().setLanguage(QStringLiteral("en"));
  QStringList keys, english, spanish;
  // The labels follow the language active when kinds() is called, while the keys stay the same in
  // either language; the key is what setSelectedKind() takes and what gets posted.
  for (const auto& k : vm.kinds()) {
    keys << k.toMap().value(QStringLiteral("key")).toString();
    english << k.toMap().value(QStringLiteral("label")).toString();
  }
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
  for (const auto& k : vm.kinds()) spanish << k.toMap().value(QStringLiteral("label")).toString();
  EXPECT_EQ(keys, (QStringList{"Fallo", "Duda", "Idea", "Pago"}));
  EXPECT_EQ(english, (QStringList{"Something is broken", "I have a question", "I have a suggestion",
                                  "A problem with my payment"}));
  EXPECT_EQ(spanish, (QStringList{"Algo no funciona", "Tengo una duda", "Se me ocurre una mejora",
                                  "Un problema con mi pago"}));
  // No kind was chosen on this model, so the first one is the default.
  EXPECT_TRUE(vm.kinds().front().toMap().value(QStringLiteral("selected")).toBool());
}

}  // namespace
}  // namespace tarnek

/*
 * Drives the optional update dialog and the forced update screen through their view models, with
 * fakes in place of the download, the browser, the snack bar and the exit. A view model decides
 * what to offer; accepting hands over to the shared UpdateFlow, which applies the update, then
 * raises a closing notice, and the app quits only once that notice is acknowledged. Much of this
 * runs through the event loop, so the tests drain it before they look at results. The flow and the
 * language are shared by the whole program and are put back after each test.
 */
#include <gtest/gtest.h>

#include <QSignalSpy>

#include "core/async/manual_scheduler.h"
#include "core/l10n/active_locale.h"
#include "features/update/presentation/forced_update_view_model.h"
#include "features/update/presentation/optional_update_prompt_view_model.h"
#include "features/update/presentation/update_flow.h"
#include "update_harness.h"

namespace tarnek {
namespace {

using testing::updateInfo;
using testing::UpdateUiFakes;

class UpdateScreensTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ActiveLocale::instance().setLanguage(QStringLiteral("en"));
    // The factory captures this fixture, so TearDown has to replace it before `fakes` is
    // destroyed.
    UpdateUi::install([this] { return fakes.deps(); });
  }
  void TearDown() override {
    // The flow outlives the test, so a notice left open would leak into the next one.
    // Acknowledging it leads to a quit, so this comes while the fakes are still installed.
    if (UpdateFlow::shared().closingNotice()) UpdateFlow::shared().acknowledgeClosingNotice();
    UpdateUi::install({});
    ActiveLocale::instance().setLanguage(QStringLiteral("es"));
  }
  UpdateUiFakes fakes;
};

TEST_F(UpdateScreensTest, TheOptionalDialogIsOfferedAtMostOnceAndOnlyForANewerUnforcedVersion) {
  const struct {
    const char* name;
    std::optional<UpdateInfo> result;
    bool prompts;
  } cases[] = {
      {"no result", std::nullopt, false},
      {"newer optional version", updateInfo("1.0.0", "1.5.0"), true},
      {"same version", updateInfo("1.5.0", "1.5.0+7"), false},
      {"older version", updateInfo("1.6.0", "1.5.0"), false},
      {"forced", updateInfo("1.0.0", "2.0.0", true), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own view model, because one that has prompted stays silent afterwards and
    // would hide the result of later cases.
    OptionalUpdatePromptViewModel vm(fakes.deps());
    QSignalSpy spy(&vm, &OptionalUpdatePromptViewModel::promptRequested);
    vm.maybePrompt(c.result);
    // 1.5.0+7 is not newer than 1.5.0, since build numbers do not count. The forced result is
    // newer but belongs to the forced screen, so the dialog stays away.
    EXPECT_EQ(spy.count(), c.prompts ? 1 : 0);
    EXPECT_EQ(vm.prompted(), c.prompts);
  }
}

TEST_F(UpdateScreensTest, ADailyRecheckAfterThePromptShowsNoSecondDialog) {
  OptionalUpdatePromptViewModel vm(fakes.deps());
  QSignalSpy spy(&vm, &OptionalUpdatePromptViewModel::promptRequested);
  fakes.changes.publish(updateInfo("1.0.0", "1.5.0"));
  // The published result reaches the view model through the event loop; before this the prompt
  // cannot be counted on.
  ManualScheduler::drainEventLoop();
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(vm.texts().value(QStringLiteral("text")).toString(),
            QStringLiteral("A new version of TarnekVPN (1.5.0) is available. Update now?"));
  // Declining uses up the single prompt as well. Neither the newer 1.6.0 published next nor the
  // direct check may bring the dialog back, and no update is applied.
  vm.answer(false);  // "Later"
  fakes.changes.publish(updateInfo("1.0.0", "1.6.0"));
  ManualScheduler::drainEventLoop();
  vm.checkCurrent();
  EXPECT_EQ(spy.count(), 1);
  EXPECT_TRUE(fakes.applyCalls.empty());
}

TEST_F(UpdateScreensTest, ABypassedForcedResultNeverPromptsAndAHiddenPromptWaits) {
  OptionalUpdatePromptViewModel vm(fakes.deps());
  QSignalSpy spy(&vm, &OptionalUpdatePromptViewModel::promptRequested);
  // The forced screen was bypassed: the routed page shows, but the result is still forced.
  fakes.latest = updateInfo("1.0.0", "2.0.0", true);
  vm.checkCurrent();
  EXPECT_EQ(spy.count(), 0);

  vm.setShown(false);  // a gate covers the page
  vm.maybePrompt(updateInfo("1.0.0", "1.5.0"));
  EXPECT_EQ(spy.count(), 0);
  // A prompt held back while hidden is not marked as shown, so the same result can still be
  // offered once the page is visible.
  EXPECT_FALSE(vm.prompted());
  vm.setShown(true);
  vm.maybePrompt(updateInfo("1.0.0", "1.5.0"));
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(UpdateScreensTest, UpdateNowRunsTheFlowWithAVeilThenTheClosingNoticeAndExitsOnlyAfterOk) {
  OptionalUpdatePromptViewModel vm(fakes.deps());
  vm.maybePrompt(updateInfo("1.0.0", "1.5.0"));
  auto& flow = UpdateFlow::shared();
  std::vector<bool> veils;
  // The veil is already down when the loop has drained, so its state is recorded at every change.
  // With `vm` as context the connection ends with it; otherwise the shared flow would keep a
  // lambda over dead locals.
  QObject::connect(&flow, &UpdateFlow::changed, &vm, [&] { veils.push_back(flow.veil()); });
  vm.answer(true);
  ManualScheduler::drainEventLoop();
  // Stops here if nothing was applied, since the next lines index the first call.
  ASSERT_EQ(fakes.applyCalls.size(), 1u);
  EXPECT_EQ(fakes.applyCalls[0].current, QStringLiteral("1.0.0"));
  EXPECT_FALSE(fakes.applyCalls[0].progress) << "the veil shows no progress";
  EXPECT_FALSE(veils.empty());
  EXPECT_TRUE(veils.front()) << "the veil comes first";
  EXPECT_FALSE(flow.veil());
  EXPECT_TRUE(flow.closingNotice());
  EXPECT_EQ(fakes.quits, 0) << "no exit before the notice is acknowledged";
  flow.acknowledgeClosingNotice();
  ManualScheduler::drainEventLoop();
  EXPECT_EQ(fakes.quits, 1);
  EXPECT_FALSE(flow.closingNotice());
}

TEST_F(UpdateScreensTest, AFailedFlowShowsTheErrorTextAndDoesNotAskAgain) {
  // Queued as the answer to the next apply call.
  fakes.applyResults.push_back(Failure{update_errors::make(update_errors::kUnverified)});
  OptionalUpdatePromptViewModel vm(fakes.deps());
  QSignalSpy spy(&vm, &OptionalUpdatePromptViewModel::promptRequested);
  vm.maybePrompt(updateInfo("1.0.0", "1.5.0"));
  vm.answer(true);
  ManualScheduler::drainEventLoop();
  ASSERT_EQ(fakes.snacks.size(), 1u);
  // No entry of its own in the error table: the Spanish message in both languages.
  EXPECT_EQ(fakes.snacks[0], update_errors::make(update_errors::kUnverified).message());
  EXPECT_FALSE(UpdateFlow::shared().veil());
  EXPECT_FALSE(UpdateFlow::shared().closingNotice());
  // A failure does not give the prompt back: offering the same version again leaves the count at
  // 1.
  vm.maybePrompt(updateInfo("1.0.0", "1.5.0"));
  EXPECT_EQ(spy.count(), 1);
  EXPECT_EQ(fakes.quits, 0);
}

TEST_F(UpdateScreensTest, AForcedUpdateThatFailsShowsTheFingerprintTextAndOffersToContinue) {
  fakes.applyResults.push_back(Failure{update_errors::make(update_errors::kHashMismatch)});
  ForcedUpdateViewModel vm(updateInfo("1.0.0", "2.0.0", true), fakes.deps());
  // Before any failure only the manual download is offered; continuing has to be earned by a
  // failed attempt or by opening the download page.
  EXPECT_FALSE(vm.continueOffered());
  EXPECT_TRUE(vm.manualDownloadOffered());
  EXPECT_EQ(vm.message(), QStringLiteral("There's a new version of TarnekVPN (2.0.0). You need to update to keep using the app."));
  EXPECT_EQ(vm.currentVersionText(), QStringLiteral("Current version: 1.0.0"));

  vm.startUpdate();
  ManualScheduler::drainEventLoop();
  // A failure ends the updating state, and a single one is enough to offer the way on.
  EXPECT_FALSE(vm.updating());
  EXPECT_EQ(vm.failedAttempts(), 1);
  EXPECT_TRUE(vm.error().contains(QStringLiteral("expected fingerprint"))) << vm.error().toStdString();
  EXPECT_TRUE(vm.continueOffered());
  vm.continueWithoutUpdating();
  EXPECT_EQ(fakes.bypasses, 1);
  // The error text follows the language at the time it is read: the same failure, shown in English
  // above, now reads in Spanish without another attempt.
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
  EXPECT_TRUE(vm.error().contains(QStringLiteral("huella esperada"))) << vm.error().toStdString();
}

TEST_F(UpdateScreensTest, DownloadManuallyOpensTheAddressAndBringsUpContinueEvenWithoutAFailure) {
  ForcedUpdateViewModel vm(updateInfo("1.0.0", "2.0.0", true), fakes.deps());
  vm.continueWithoutUpdating();  // not offered yet: nothing
  EXPECT_EQ(fakes.bypasses, 0);
  vm.openDownloadPage();
  ASSERT_EQ(fakes.opened.size(), 1u);
  // The address comes from the manifest inside the update info.
  EXPECT_EQ(fakes.opened[0], QStringLiteral("https://downloads.example/TarnekVPN-Setup.exe"));
  EXPECT_TRUE(vm.openedManualDownload());
  EXPECT_TRUE(vm.continueOffered());

  // A launcher that refuses the address still counts as opened.
  UpdateUiDeps refusing = fakes.deps();
  refusing.openUrl = [](const QString&) { return false; };
  UpdateInfo plain = updateInfo("1.0.0", "2.0.0", true);
  plain.manifest.url = QStringLiteral("http://downloads.example/a.exe");
  ForcedUpdateViewModel other(plain, refusing);
  other.openDownloadPage();
  EXPECT_TRUE(other.continueOffered());
}

TEST_F(UpdateScreensTest, AForcedUpdateShowsProgressThenInstallingAndExitsAfterTheNotice) {
  fakes.progressToReport = {0.25, 0.5};
  ForcedUpdateViewModel vm(updateInfo("1.0.0", "2.0.0", true), fakes.deps());
  std::vector<double> seen;
  // Progress is sampled at each change because only the final value can be read once the loop has
  // drained.
  QObject::connect(&vm, &ForcedUpdateViewModel::changed, &vm, [&] { seen.push_back(vm.progress()); });
  vm.startUpdate();
  ManualScheduler::drainEventLoop();
  ASSERT_EQ(fakes.applyCalls.size(), 1u);
  // Unlike the optional dialog, the forced screen passes a progress callback.
  EXPECT_TRUE(fakes.applyCalls[0].progress);
  // An exact search works because 0.25 has an exact binary form.
  EXPECT_NE(std::find(seen.begin(), seen.end(), 0.25), seen.end());
  EXPECT_DOUBLE_EQ(vm.progress(), 1.0);
  // Success does not end the updating state: the screen keeps showing the installation until the
  // app exits.
  EXPECT_TRUE(vm.updating());
  EXPECT_EQ(vm.progressText(), QStringLiteral("Installing…"));
  EXPECT_TRUE(UpdateFlow::shared().closingNotice());
  EXPECT_EQ(fakes.quits, 0);
  UpdateFlow::shared().acknowledgeClosingNotice();
  ManualScheduler::drainEventLoop();
  EXPECT_EQ(fakes.quits, 1);
}

}  // namespace
}  // namespace tarnek

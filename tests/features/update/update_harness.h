/*
 * Shared helpers for the update tests: a builder for check results and a set of fakes that fills
 * in the dependencies of the update screens. A test scripts results and progress in the public
 * fields, passes deps() to the code under test, and reads the recorded calls back from the same
 * object.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/async/manual_scheduler.h"
#include "features/update/domain/app_update_provider.h"
#include "features/update/domain/desktop_updater.h"
#include "features/update/presentation/update_ui.h"

namespace tarnek::testing {

// Only the versions and the forced flag vary; the address and the notes are fixed sample values.
inline UpdateInfo updateInfo(const char* current, const char* latest, bool forced = false) {
  UpdateInfo info;
  info.forced = forced;
  info.current = QString::fromUtf8(current);
  info.manifest.latestVersion = QString::fromUtf8(latest);
  info.manifest.url = QStringLiteral("https://downloads.example/TarnekVPN-Setup.exe");
  info.manifest.notes = QStringLiteral("Notas de la versión");
  return info;
}

// The update screens' collaborators as fakes: a scripted installer update that records its
// calls, the check results, the snack bars, the browser and the exit.
struct UpdateUiFakes {
  struct ApplyCall {
    QString current;
    AppVersionDto manifest;
    // Kept so that a test can also report progress after the call.
    DesktopUpdater::Progress progress;
  };
  // Taken from the front, one for each call. Once it is empty, further calls succeed.
  std::deque<Result<void>> applyResults;
  std::vector<ApplyCall> applyCalls;
  std::vector<double> progressToReport;  // reported before the result
  std::optional<UpdateInfo> latest;
  Broadcast<std::optional<UpdateInfo>> changes;
  std::vector<QString> opened;
  std::vector<QString> snacks;
  int bypasses = 0;
  int quits = 0;

  // The lambdas and the changes pointer refer to this object, so it must stay in place and outlive
  // whatever uses the result.
  UpdateUiDeps deps() {
    UpdateUiDeps d;
    d.apply = [this](QString current, AppVersionDto manifest, DesktopUpdater::Progress progress) -> QCoro::Task<Result<void>> {
      applyCalls.push_back({current, manifest, progress});
      // The callback may be empty, and calling an empty one would throw.
      if (progress) {
        for (double f : progressToReport) progress(f);
      }
      // Copied before the pop, which destroys the front element.
      Result<void> r = applyResults.empty() ? Result<void>(Success()) : applyResults.front();
      if (!applyResults.empty()) applyResults.pop_front();
      co_return r;
    };
    // Read at each call, so a test may change the field after deps(). Subscribers hear of it when
    // the test publishes on changes.
    d.latest = [this] { return latest; };
    d.changes = &changes;
    d.openUrl = [this](const QString& url) {
      opened.push_back(url);
      return true;
    };
    d.bypassForcedUpdate = [this] { ++bypasses; };
    d.quit = [this]() -> QCoro::Task<void> {
      ++quits;
      co_return;
    };
    d.installSource = [] { return InstallSource::unknown; };
    d.storeUpdateAvailable = [] { return false; };
    d.showSnackBar = [this](const QString& text, SnackBarController::Kind) { snacks.push_back(text); };
    return d;
  }
};

}  // namespace tarnek::testing

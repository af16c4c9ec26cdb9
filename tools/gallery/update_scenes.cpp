/*
 * Puts the forced update screen into three states, idle, in progress and failed, by giving each
 * view model an `apply` that ends, hangs or fails as needed. deps() supplies the rest of the
 * dependencies with harmless answers, so no scene downloads anything, opens a browser or quits.
 * The closing notice works differently: UpdateScenes shows and hides it on the shared UpdateFlow.
 */
#include "update_scenes.h"

#include <QQmlContext>
#include <coroutine>

#include "core/async/tasks.h"
#include "features/update/domain/desktop_updater.h"
#include "features/update/presentation/forced_update_view_model.h"
#include "features/update/presentation/update_flow.h"

namespace gallery {

namespace {

using namespace tarnek;

// An installer update that reports `fraction` and then never finishes.
struct Forever {
  bool await_ready() const { return false; }
  // The handle is dropped, so nothing can resume the coroutine and code after the co_await is not
  // reached.
  void await_suspend(std::coroutine_handle<>) const {}
  void await_resume() const {}
};

// Forced puts the current 1.0.0 below the minimum of 1.5.0. Otherwise the minimum is 1.0.0, which
// the current version just meets, and 1.5.0 is merely newer.
UpdateInfo sample(bool forced) {
  UpdateInfo info;
  info.forced = forced;
  info.current = QStringLiteral("1.0.0");
  info.manifest.latestVersion = forced ? QStringLiteral("2.0.0") : QStringLiteral("1.5.0");
  info.manifest.minSupported = forced ? QStringLiteral("1.5.0") : QStringLiteral("1.0.0");
  info.manifest.url = QStringLiteral("https://downloads.tarnekvpn.example/TarnekVPN-Setup.exe");
  info.manifest.notes = QStringLiteral("Conexión más estable al cambiar de red y arreglos en la lista de servidores.");
  return info;
}

UpdateUiDeps deps(std::function<QCoro::Task<Result<void>>(DesktopUpdater::Progress)> apply) {
  UpdateUiDeps d;
  // The first two arguments are dropped and only the progress callback is passed on, so a scene's
  // `apply` needs no address or version.
  d.apply = [apply](QString, AppVersionDto, DesktopUpdater::Progress progress) { return apply(std::move(progress)); };
  d.latest = [] { return std::optional<UpdateInfo>(sample(false)); };
  d.openUrl = [](const QString&) { return true; };
  // Completes without ending the process, so the gallery survives a flow that asks to quit.
  d.quit = []() -> QCoro::Task<void> { co_return; };
  return d;
}

}  // namespace

void UpdateScenes::showClosingNotice() {
  // The check keeps a second call from starting another closing task while a notice is up. The
  // task is left to run by itself, so the call from QML returns without waiting for it.
  if (!UpdateFlow::shared().closingNotice()) fireAndForget(UpdateFlow::shared().closingNoticeThenQuit({}, true));
}

void UpdateScenes::hideClosingNotice() { UpdateFlow::shared().acknowledgeClosingNotice(); }

void installUpdateScenes(QQmlContext* context) {
  // The optional prompt made by the scene reads these.
  UpdateUi::install([] {
    return deps([](DesktopUpdater::Progress) -> QCoro::Task<Result<void>> { co_return Success(); });
  });
  auto* idle = new ForcedUpdateViewModel(sample(true), deps([](DesktopUpdater::Progress) -> QCoro::Task<Result<void>> {
    co_return Success();
  }));
  auto* progress = new ForcedUpdateViewModel(sample(true), deps([](DesktopUpdater::Progress p) -> QCoro::Task<Result<void>> {
    // The callback may be empty, and calling an empty std::function throws. The single report of
    // 0.42 is the value the screen stays at, because the wait below never ends.
    if (p) p(0.42);
    co_await Forever{};
    co_return Success();
  }));
  auto* failed = new ForcedUpdateViewModel(sample(true), deps([](DesktopUpdater::Progress) -> QCoro::Task<Result<void>> {
    co_return Failure{update_errors::make(update_errors::kHashMismatch)};
  }));
  // Only these two are started; `idle` is left alone so that it shows the screen before the user
  // acts.
  progress->startUpdate();
  failed->startUpdate();
  context->setContextProperty(QStringLiteral("update_forced"), idle);
  context->setContextProperty(QStringLiteral("update_forced_progress"), progress);
  context->setContextProperty(QStringLiteral("update_forced_error"), failed);
  context->setContextProperty(QStringLiteral("updateScenes"), new UpdateScenes());
}

}  // namespace gallery

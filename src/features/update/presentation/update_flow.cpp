/*
 * Runs an accepted update behind a veil and ends the application afterwards. runPlatformUpdate
 * awaits the apply collaborator and then either shows the error in a snack bar or goes on to
 * closingNoticeThenQuit, which waits for acknowledgeClosingNotice before quitting. The forced
 * update screen joins at that last step through the shared instance.
 */
#include "features/update/presentation/update_flow.h"

#include <QPointer>
#include <QCoro/QCoroSignal>

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"

namespace tarnek {

namespace {
const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }
}  // namespace

UpdateFlow::UpdateFlow(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &UpdateFlow::changed);
}

UpdateFlow& UpdateFlow::shared() {
  // Created on first use and never deleted, so references to it stay valid until the process ends.
  static UpdateFlow* flow = new UpdateFlow();
  return *flow;
}

QVariantMap UpdateFlow::texts() const {
  using namespace update_texts;
  return {{QStringLiteral("veil"), update_texts::veil.in(l10n())},
          {QStringLiteral("noticeTitle"), noticeTitle.in(l10n())},
          {QStringLiteral("noticeText"), noticeText.in(l10n())},
          {QStringLiteral("ok"), ok.in(l10n())}};
}

QCoro::Task<void> UpdateFlow::runPlatformUpdate(UpdateInfo info) {
  if (running_) co_return;
  const UpdateUiDeps deps = UpdateUi::deps();
  // Checked before the flags are set, so a missing collaborator cannot leave the veil up.
  if (!deps.apply) co_return;
  running_ = true;
  veil_ = true;
  emit changed();
  QPointer<UpdateFlow> self(this);
  const Result<void> result = co_await deps.apply(info.current, info.manifest, {});
  if (!self) co_return;
  veil_ = false;
  running_ = false;
  emit changed();
  if (result.isFailure()) {
    deps.showSnackBar(AppErrorL10n::localized(result.error(), l10n()), SnackBarController::Kind::normal);
    co_return;
  }
  co_await closingNoticeThenQuit(deps.quit, true);
}

void UpdateFlow::runPlatformUpdate(const QVariantMap& info) {
  std::optional<UpdateInfo> chosen;
  // An empty map means the latest check result; without one, nothing is started.
  if (!info.isEmpty()) chosen = updateInfoFromVariant(info);
  else if (const auto deps = UpdateUi::deps(); deps.latest) chosen = deps.latest();
  if (!chosen) return;
  fireAndForget(runPlatformUpdate(*chosen));
}

QCoro::Task<void> UpdateFlow::closingNoticeThenQuit(std::function<QCoro::Task<void>()> quit, bool shown) {
  QPointer<UpdateFlow> self(this);
  if (shown) {
    closingNotice_ = true;
    emit changed();
    // Suspends until the notice is acknowledged; with shown false the quit follows at once.
    co_await qCoro(this, &UpdateFlow::closingNoticeAcknowledged);
    if (!self) co_return;
  }
  if (quit) co_await quit();
}

void UpdateFlow::acknowledgeClosingNotice() {
  // Only an open notice can be acknowledged, so a repeated click emits nothing. The flag is
  // cleared before the signal that resumes the waiting coroutine.
  if (!closingNotice_) return;
  closingNotice_ = false;
  emit changed();
  emit closingNoticeAcknowledged();
}

}  // namespace tarnek

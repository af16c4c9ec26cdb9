/*
 * Drives the forced update screen from the first click to the closing notice. startUpdate leads
 * through runInAppUpdate to the static run, which awaits the apply collaborator, mirrors its
 * progress and error into the properties, and on success hands over to UpdateFlow to quit. Failed
 * attempts and an opened download page both unlock continuing without the update. State changes
 * are announced through the one changed signal, which a language switch raises too.
 */
#include "features/update/presentation/forced_update_view_model.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "features/update/presentation/update_flow.h"

namespace tarnek {

namespace {
const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }
}  // namespace

ForcedUpdateViewModel::ForcedUpdateViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ForcedUpdateViewModel::changed);
  deps_ = UpdateUi::deps();
  if (deps_.latest) {
    // The result is copied once; later check results do not alter a screen that is already open.
    if (auto latest = deps_.latest()) info_ = *latest;
  }
}

ForcedUpdateViewModel::ForcedUpdateViewModel(UpdateInfo info, UpdateUiDeps deps, QObject* parent)
    : QObject(parent), info_(std::move(info)), deps_(std::move(deps)) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ForcedUpdateViewModel::changed);
}

QString ForcedUpdateViewModel::progressText() const {
  return (progress() >= 1.0 ? update_texts::installing : update_texts::downloading).in(l10n());
}

QString ForcedUpdateViewModel::error() const { return error_ ? AppErrorL10n::localized(*error_, l10n()) : QString(); }

bool ForcedUpdateViewModel::manualDownloadOffered() const {
  // Without a way to tell the install source, the manual download is offered.
  return !deps_.installSource || deps_.installSource() != InstallSource::play;
}

QString ForcedUpdateViewModel::message() const {
  using namespace update_texts;
  return forcedTextPrefix.in(l10n()) + info_.manifest.latestVersion + forcedTextSuffix.in(l10n());
}

QString ForcedUpdateViewModel::currentVersionText() const { return update_texts::currentVersion.in(l10n()) + info_.current; }

QVariantMap ForcedUpdateViewModel::texts() const {
  using namespace update_texts;
  return {{QStringLiteral("title"), forcedTitle.in(l10n())},
          {QStringLiteral("updateNow"), updateNow.in(l10n())},
          {QStringLiteral("downloadManually"), downloadManually.in(l10n())},
          {QStringLiteral("continueWithout"), continueWithout.in(l10n())}};
}

void ForcedUpdateViewModel::startUpdate() {
  if (updating_) return;
  fireAndForget(runInAppUpdate());
}

QCoro::Task<void> ForcedUpdateViewModel::runInAppUpdate() {
  if (updating_ || !deps_.apply) co_return;
  co_await run(QPointer<ForcedUpdateViewModel>(this), deps_, info_);
}

// Takes a guarded pointer and its own copies of the collaborators and the info, because the screen
// may be destroyed while the update is awaited. After that wait, self must be tested before use.
QCoro::Task<void> ForcedUpdateViewModel::run(QPointer<ForcedUpdateViewModel> self, UpdateUiDeps deps, UpdateInfo info) {
  self->updating_ = true;
  self->error_.reset();
  self->progress_ = 0.0;
  emit self->changed();
  auto onProgress = [self](double fraction) {
    if (!self) return;
    self->progress_ = fraction;
    emit self->changed();
  };
  const Result<void> result = co_await deps.apply(info.current, info.manifest, onProgress);
  if (!self) co_return;
  if (result.isFailure()) {
    self->updating_ = false;
    self->error_ = result.error();
    // A counted failure is what makes continueOffered true; clearing updating_ above allows
    // another attempt.
    ++self->failedAttempts_;
    emit self->changed();
    co_return;
  }
  // updating_ stays true after a success, so startUpdate is refused while the closing notice
  // waits. Progress 1.0 also covers downloads that reported none and switches the text to
  // installing.
  self->progress_ = 1.0;
  emit self->changed();
  co_await UpdateFlow::shared().closingNoticeThenQuit(deps.quit, true);
}

void ForcedUpdateViewModel::openDownloadPage() {
  if (deps_.openUrl) deps_.openUrl(info_.manifest.url);
  openedManualDownload_ = true;
  emit changed();
}

void ForcedUpdateViewModel::continueWithoutUpdating() {
  // Calls are ignored until an attempt has failed or the download page was opened.
  if (!continueOffered()) return;
  if (deps_.bypassForcedUpdate) deps_.bypassForcedUpdate();
}

}  // namespace tarnek

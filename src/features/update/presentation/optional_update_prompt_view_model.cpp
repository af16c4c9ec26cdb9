/*
 * Decides whether an update result deserves the optional dialog and passes an accepted offer to
 * UpdateFlow. Results arrive from the subscription or from checkCurrent, and both go through
 * maybePrompt, which keeps the offered result for texts and answer. After one prompt this object
 * makes no further offer.
 */
#include "features/update/presentation/optional_update_prompt_view_model.h"

#include <QPointer>

#include "core/async/event_loop.h"
#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "features/update/domain/update_guard.h"
#include "features/update/presentation/update_flow.h"

namespace tarnek {

namespace {
const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }
}  // namespace

OptionalUpdatePromptViewModel::OptionalUpdatePromptViewModel(QObject* parent)
    : OptionalUpdatePromptViewModel(UpdateUi::deps(), parent) {}

OptionalUpdatePromptViewModel::OptionalUpdatePromptViewModel(UpdateUiDeps deps, QObject* parent)
    : QObject(parent), deps_(std::move(deps)) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &OptionalUpdatePromptViewModel::changed);
  follow();
}

void OptionalUpdatePromptViewModel::follow() {
  if (!deps_.changes) return;
  QPointer<OptionalUpdatePromptViewModel> self(this);
  // Each new value: after the emitter's turn, never inside its delivery.
  subscription_ = deps_.changes->subscribe([self](const std::optional<UpdateInfo>& value) {
    // The value is copied into the posted call, and self is tested there because the view model
    // may be gone by then.
    postToLoop([self, value] {
      if (self) self->maybePrompt(value);
    });
  });
}

void OptionalUpdatePromptViewModel::setShown(bool shown) {
  if (shown == shown_) return;
  shown_ = shown;
  emit changed();
}

QVariantMap OptionalUpdatePromptViewModel::texts() const {
  using namespace update_texts;
  const QString version = offered_ ? offered_->manifest.latestVersion : QString();
  return {{QStringLiteral("title"), promptTitle.in(l10n())},
          {QStringLiteral("text"), promptTextPrefix.in(l10n()) + version + promptTextSuffix.in(l10n())},
          {QStringLiteral("later"), later.in(l10n())},
          {QStringLiteral("updateNow"), updateNow.in(l10n())}};
}

void OptionalUpdatePromptViewModel::maybePrompt(const std::optional<UpdateInfo>& result) {
  if (prompted_) return;
  if (!result || result->forced || !UpdateGuard::isUpgrade(result->current, result->manifest.latestVersion)) return;
  // For a store install the manifest is not enough: the store must also report an available
  // update.
  if (deps_.installSource && deps_.installSource() == InstallSource::play) {
    if (!deps_.storeUpdateAvailable || !deps_.storeUpdateAvailable()) return;
  }
  // Tested before prompted_ is set, so a result that arrives while the screens are covered does
  // not use up the single offer.
  if (!shown_) return;
  prompted_ = true;
  // Stored before the signals, so that texts already carries the new version when the dialog
  // opens.
  offered_ = result;
  emit changed();
  emit promptRequested();
}

void OptionalUpdatePromptViewModel::checkCurrent() {
  if (deps_.latest) maybePrompt(deps_.latest());
}

void OptionalUpdatePromptViewModel::answer(bool updateNow) {
  // Answering later does nothing more, and prompted_ stays set, so the offer is not repeated.
  if (!updateNow || !offered_ || !shown_) return;
  fireAndForget(UpdateFlow::shared().runPlatformUpdate(*offered_));
}

}  // namespace tarnek

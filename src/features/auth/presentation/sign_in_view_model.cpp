/*
 * Keeps one process-wide set of services and gives each view model its own copy, together with
 * localised texts and a way to postpone work. Because the copy is taken at construction, a later
 * install() does not reach models that already exist; setServices() does.
 */
#include "features/auth/presentation/sign_in_view_model.h"

#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"

namespace tarnek {

namespace {
SignInServices& installed() {
  static SignInServices services;
  return services;
}
}  // namespace

void SignInServices::install(SignInServices services) { installed() = std::move(services); }
const SignInServices& SignInServices::current() { return installed(); }

SignInViewModel::SignInViewModel(QObject* parent) : QObject(parent), services_(SignInServices::current()) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &SignInViewModel::changed);
}

void SignInViewModel::setServices(SignInServices services) {
  services_ = std::move(services);
  // The subclass rewires itself first, so bindings that read again on changed() already meet the
  // new services.
  servicesChanged();
  emit changed();
}

const AppLocalizations& SignInViewModel::l10n() const { return ActiveLocale::instance().localizations(); }

QString SignInViewModel::errorText(const AppError& error) const { return AppErrorL10n::localized(error, l10n()); }

void SignInViewModel::later(std::function<void()> action) {
  // With this as context, Qt runs the action on the model's thread and drops it if the model is
  // destroyed first.
  QMetaObject::invokeMethod(this, std::move(action), Qt::QueuedConnection);
}

}  // namespace tarnek

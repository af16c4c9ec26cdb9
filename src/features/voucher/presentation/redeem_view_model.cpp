/*
 * Drives the redeem page from code entry to outcome. submit(), or start() once per view model,
 * leads to redeemCode(), which launches the redeemFlow() coroutine; that awaits the request and
 * sets the flags from which view() picks what to show. Dependencies come from a process-wide
 * factory or through attach(), and without a redeem callback a redemption request does nothing.
 * The state properties share the one changed() signal, so a single emit refreshes them together.
 * Navigation is only requested by signal and left to whoever is connected.
 */
#include "features/voucher/presentation/redeem_view_model.h"

#include <QUrl>

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "features/voucher/domain/voucher_code.h"

namespace tarnek {
namespace {

// The constructor looks here once, so a factory set later doesn't reach view models that already
// exist.
std::function<RedeemDeps()>& dependencySource() {
  static std::function<RedeemDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

constexpr struct {
  const char* key;
  TextPair text;
} kTexts[] = {
    {"title", {"Redeem code", "Canjear código"}},
    {"close", {"Close", "Cerrar"}},
    {"loading", {"Redeeming code...", "Canjeando código..."}},
    {"formTitle", {"Redeem your code", "Canjea tu código"}},
    {"formText",
     {"Enter the voucher code you received to activate your VPN subscription.",
      "Ingresa el código de voucher que recibiste para activar tu suscripción VPN."}},
    {"hint",
     {"Formats: QARLO-XXXX-XXXX-XXXX or T-XXXX-XXXX-XXXX", "Formatos: QARLO-XXXX-XXXX-XXXX o T-XXXX-XXXX-XXXX"}},
    {"placeholder", {"Paste the code you received", "Pega el código que recibiste"}},
    {"submit", {"Redeem code", "Canjear código"}},
    {"needsTitle", {"Create your account to redeem", "Crea tu cuenta para canjear"}},
    {"needsText",
     {"To redeem your code you first need an account. We'll take you to create one and redeem the code automatically.",
      "Para canjear tu código primero necesitas una cuenta. Te llevamos a crearla y canjeamos el código "
      "automáticamente."}},
    {"withCode", {"Sign in with this code", "Entrar con este código"}},
    {"signIn", {"Sign in", "Inicia sesión"}},
    {"register", {"Create account and redeem", "Crear cuenta y canjear"}},
    {"successTitle", {"Code redeemed!", "¡Código canjeado!"}},
    {"planLabel", {"Plan", "Plan"}},
    {"durationLabel", {"Duration", "Duración"}},
    {"activeUntilLabel", {"Active until", "Activo hasta"}},
    {"connectLine", {"You can now connect to TarnekVPN", "Ya puedes conectarte a TarnekVPN"}},
    {"startBrowsing", {"Start browsing", "Comenzar a navegar"}},
};

}  // namespace

RedeemViewModel::RedeemViewModel(QObject* parent) : QObject(parent) {
  // Texts are put into the active language on each read, so a language switch needs only this
  // signal to refresh the bindings.
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &RedeemViewModel::changed);
  if (dependencySource()) attach(dependencySource()());
}

RedeemViewModel::~RedeemViewModel() = default;

void RedeemViewModel::setDependencies(std::function<RedeemDeps()> make) { dependencySource() = std::move(make); }

void RedeemViewModel::attach(RedeemDeps deps) {
  deps_ = std::move(deps);
  emit changed();
}

void RedeemViewModel::setCode(const QString& code) {
  // Setting the same value emits nothing, which keeps a two-way binding from looping.
  if (code == code_) return;
  code_ = code;
  emit changed();
}

void RedeemViewModel::setAutoRedeem(bool on) {
  if (on == autoRedeem_) return;
  autoRedeem_ = on;
  emit changed();
}

QString RedeemViewModel::view() const {
  // Success is tested first because redeemed_ is never cleared: a later attempt that sets
  // needsAccount_ doesn't take the success view away.
  if (redeemed_) return QStringLiteral("success");
  if (needsAccount_) return QStringLiteral("needsAccount");
  return QStringLiteral("form");
}

// The complaint is stored as a text pair and translated on read, so it follows a language change
// while it is showing.
QString RedeemViewModel::fieldError() const { return fieldError_ ? fieldError_->in(l10n()) : QString(); }

QString RedeemViewModel::durationText() const {
  return QString::number(durationDays_) + l10n().pick(QStringLiteral(" days"), QStringLiteral(" días"));
}

QVariantMap RedeemViewModel::texts() const {
  QVariantMap out;
  for (const auto& t : kTexts) out.insert(QString::fromLatin1(t.key), t.text.in(l10n()));
  return out;
}

void RedeemViewModel::start() {
  // The first call counts even if it finds no code or autoRedeem_ off, so both properties must be
  // set before it. This path doesn't run validateVoucherCode(); the route's code is only trimmed.
  if (started_) return;
  started_ = true;
  const QString trimmed = code_.trimmed();
  if (autoRedeem_ && !trimmed.isEmpty()) redeemCode(trimmed);
}

QVariantMap RedeemViewModel::formatEdit(const QString& text, int cursor) const {
  const VoucherEdit edit = VoucherCodeFormatter::formatEdit(text, cursor);
  return {{QStringLiteral("text"), edit.text}, {QStringLiteral("cursor"), edit.cursor}};
}

void RedeemViewModel::submit(const QString& text) {
  // A valid text yields nullopt, which also clears the complaint left by an earlier attempt before
  // the request starts.
  fieldError_ = validateVoucherCode(text);
  emit changed();
  if (fieldError_) return;
  redeemCode(text.trimmed());
}

// With base "/auth/login?redeem=" and code "AB+1" the result is "/auth/login?redeem=AB%2B1". A
// bare "&" would start another parameter. The second argument of toPercentEncoding() lists extra
// characters to leave unencoded.
QString RedeemViewModel::accountLink(const QString& base) const {
  // One query value, encoded as a URI component: "+", "&", "#" and "%" included.
  return base + QString::fromLatin1(QUrl::toPercentEncoding(code_.trimmed(), "!'()*"));
}

void RedeemViewModel::signInWithCode() { emit pushRequested(accountLink(QStringLiteral("/auth/voucher?code="))); }
void RedeemViewModel::signIn() { emit pushRequested(accountLink(QStringLiteral("/auth/login?redeem="))); }
void RedeemViewModel::createAccount() { emit pushRequested(accountLink(QStringLiteral("/auth/register?redeem="))); }
void RedeemViewModel::startBrowsing() { emit navigationRequested(QStringLiteral("/")); }

void RedeemViewModel::redeemCode(const QString& code) {
  // One request at a time: a call made while another is running is dropped, so a double press
  // doesn't send the code twice.
  if (loading_ || !deps_.redeem) return;
  loading_ = true;
  needsAccount_ = false;
  emit changed();
  fireAndForget(redeemFlow(deps_, code, QPointer<RedeemViewModel>(this)));
}

// Static, with its own copies of the dependencies and the code, because the view model may be
// destroyed during the await. The QPointer turns null in that case, so `self` must be tested
// before its first use afterwards.
QCoro::Task<void> RedeemViewModel::redeemFlow(RedeemDeps deps, QString code, QPointer<RedeemViewModel> self) {
  Result<RedeemResponse> result = co_await deps.redeem(code);
  if (!self) co_return;  // the page closed: the reply is ignored
  // Reset before the outcome is examined, so success and both kinds of failure end the loading
  // state.
  self->loading_ = false;
  // A well-formed reply can still say redeemed: false. Replacing it with an error sends it down
  // the failure path, where its code is no auth error and so ends in a snack bar.
  if (result.isSuccess() && !result.value().redeemed) {
    result = AppError(QStringLiteral("VOUCHER_NOT_REDEEMED"), QStringLiteral("No pudimos canjear ese código."));
  }
  if (result.isFailure()) {
    if (isVoucherAuthError(result.error().code())) {
      self->needsAccount_ = true;
    } else {
      self->snack(AppErrorL10n::localized(result.error(), l10n()), SnackBarController::Kind::error);
    }
    emit self->changed();
    co_return;
  }
  if (deps.refreshSubscription) deps.refreshSubscription();
  // The flag and the plan's details are set before the single changed(), so the success view
  // doesn't appear with stale values.
  self->redeemed_ = true;
  self->planName_ = result.value().planName;
  self->durationDays_ = result.value().durationDays;
  self->activeUntil_ = result.value().activeUntil;
  emit self->changed();
}

void RedeemViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) {
    deps_.showSnackBar(text, kind);
  } else {
    SnackBarController::shared().show(text, kind);
  }
}

}  // namespace tarnek

/*
 * Backs three QML sheets: creating a client, acting on one client, and sharing an access code.
 * Each view model copies the dependencies from ManagementDeps::current() when built and forwards
 * language changes as its own changed signal, so QML reads the translated texts again. Server
 * actions check their input, set the busy flag and start a coroutine that awaits the repository,
 * then reports through the snack bar and signals. A sheet can be destroyed while its request runs,
 * so the coroutines keep a QPointer to the view model and their own copy of the dependencies, and
 * touch members after the await only through that check.
 */
#include "features/management/presentation/client_sheets_view_models.h"

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "features/management/presentation/management_texts.h"
#include "features/management/presentation/management_view_logic.h"

namespace tarnek {
namespace {

namespace t = management_texts;
namespace mv = management_view;

// Looked up on every call rather than stored, so a getter read after a language switch answers in
// the new language.
const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

// The order is the order of the choices in the sheet, and selectedIndex() answers positions in
// this array. The default of 30 has to stay in the list, or a fresh sheet would have nothing
// selected.
constexpr int kChoices[] = {5, 10, 20, 30, 50, 100};

void showAppError(const ManagementDeps& deps, const AppError& error) {
  deps.snack(AppErrorL10n::localized(error, l10n()), SnackBarController::Kind::error);
}

}  // namespace

// ---- create sheet

CreateClientViewModel::CreateClientViewModel(QObject* parent) : QObject(parent), deps_(ManagementDeps::current()) {
  // Signal to signal: every property of the class notifies through changed, so one emission makes
  // QML read all of them again.
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &CreateClientViewModel::changed);
}

QString CreateClientViewModel::title() const { return t::newClient.in(l10n()); }
QString CreateClientViewModel::subtitle() const { return t::newClientSubtitle.in(l10n()); }
QString CreateClientViewModel::nameLabel() const { return t::name.in(l10n()); }
QString CreateClientViewModel::nameHint() const { return t::nameHint.in(l10n()); }
QString CreateClientViewModel::dataLabel() const { return t::codeData.in(l10n()); }
// Depends on busy_, which is why each change of busy_ is followed by changed().
QString CreateClientViewModel::buttonText() const { return (busy_ ? t::creating : t::createAndShare).in(l10n()); }

QVariantList CreateClientViewModel::choices() const {
  QVariantList out;
  for (int gb : kChoices) {
    // The number goes out beside its text, so QML can hand gb back to setSelectedGb() without
    // parsing "30 GB".
    out.append(QVariantMap{{QStringLiteral("gb"), gb}, {QStringLiteral("text"), QString::number(gb) + QStringLiteral(" GB")}});
  }
  return out;
}

// The position of the selected amount in kChoices: 30 gives 3, and an amount outside the list
// would give -1.
int CreateClientViewModel::selectedIndex() const {
  for (int i = 0; i < static_cast<int>(std::size(kChoices)); ++i) {
    if (kChoices[i] == selectedGb_) return i;
  }
  return -1;
}

void CreateClientViewModel::setSelectedGb(int gb) {
  // An unchanged value emits nothing, which keeps a two-way binding from looping. A value outside
  // kChoices, such as 25, is ignored and the earlier selection stays.
  if (gb == selectedGb_ || std::find(std::begin(kChoices), std::end(kChoices), gb) == std::end(kChoices)) return;
  selectedGb_ = gb;
  emit changed();
}

void CreateClientViewModel::reset() {
  // The same default as the member's initializer; the two have to change together.
  selectedGb_ = 30;
  busy_ = false;
  emit changed();
}

void CreateClientViewModel::submit(const QString& name) {
  // Drops a second press while the first request is still running, which would otherwise create a
  // second code.
  if (busy_) return;
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) {
    deps_.snack(t::enterName.in(l10n()), SnackBarController::Kind::error);
    return;
  }
  // Checked before busy_ is set, so that without providers the button doesn't stay in its busy
  // state.
  if (deps_.providers == nullptr) return;
  // Has to come before create() starts, because create() clears the flag when it ends. Set
  // afterwards, a call that finished at once would leave the sheet busy.
  busy_ = true;
  emit changed();
  fireAndForget(create(trimmed, selectedGb_));
}

// The parameters are taken by value because the coroutine outlives submit(), whose locals are gone
// once it returns.
QCoro::Task<void> CreateClientViewModel::create(QString name, int gb) {
  QPointer<CreateClientViewModel> self(this);
  // A copy in the coroutine's frame, still usable after the await when deps_ may have gone with
  // the sheet.
  const ManagementDeps deps = deps_;
  auto call = deps.providers->repository().createClient(name, gb);
  const Result<CreateVoucherResultDto> result = co_await std::move(call);
  if (!self) co_return;  // the sheet is gone
  // Cleared before the result is looked at, so the button works again after a failure as well as
  // after a success.
  busy_ = false;
  emit changed();
  if (result.isFailure()) {
    showAppError(deps, result.error());
    co_return;
  }
  const CreateVoucherResultDto& r = result.value();
  QVariantMap out{{QStringLiteral("clientId"), r.clientId},
                  {QStringLiteral("displayName"), r.displayName},
                  {QStringLiteral("code"), r.code},
                  {QStringLiteral("durationDays"), QVariant::fromValue<qint64>(r.durationDays)}};
  // Left out rather than inserted empty, so QML reads undefined when there is no plan.
  if (r.planName) out.insert(QStringLiteral("planName"), *r.planName);
  emit created(out);
}

// ---- actions sheet

ClientActionsViewModel::ClientActionsViewModel(QObject* parent) : QObject(parent), deps_(ManagementDeps::current()) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ClientActionsViewModel::changed);
}

// Keeps two forms of the same client: the map that the property hands back, and the parsed client
// that the getters and requests use. They must be set together.
void ClientActionsViewModel::setClient(const QVariantMap& client) {
  clientMap_ = client;
  client_ = mv::clientFromMap(client);
  emit changed();
}

void ClientActionsViewModel::setClosesOnRevoke(QObject* page) {
  if (closesOnRevoke_ == page) return;
  closesOnRevoke_ = page;
  emit changed();
}

// The menu rows in display order. The key tells QML which action was chosen, so it must stay the
// same in every language; only revoke is marked as dangerous.
QVariantList ClientActionsViewModel::entries() const {
  auto entry = [](const char* key, const char* icon, const QString& text, const QString& subtitle, bool danger) {
    return QVariantMap{{QStringLiteral("key"), QString::fromLatin1(key)}, {QStringLiteral("icon"), QString::fromLatin1(icon)},
                       {QStringLiteral("text"), text}, {QStringLiteral("subtitle"), subtitle},
                       {QStringLiteral("danger"), danger}};
  };
  // A cap of 50 reads "50 GB / month" in English; a client without a cap gets the no-limit text
  // instead.
  const QString limit = client_.usage.dataCapGb ? QString::number(*client_.usage.dataCapGb) + t::perMonth.in(l10n())
                                                : t::noLimit.in(l10n());
  return {entry("rename", "edit", t::rename.in(l10n()), QString(), false),
          entry("limit", "speed", t::setLimit.in(l10n()), limit, false),
          entry("share", "share", t::shareAccess.in(l10n()), QString(), false),
          entry("revoke", "block", t::revokeAccess.in(l10n()), QString(), true)};
}

QString ClientActionsViewModel::renameTitle() const { return t::renameClient.in(l10n()); }
QString ClientActionsViewModel::nameLabel() const { return t::name.in(l10n()); }
QString ClientActionsViewModel::limitTitle() const { return t::dataLimit.in(l10n()); }
QString ClientActionsViewModel::limitLabel() const { return t::codeGb.in(l10n()); }
// The bare number for the prompt, without a unit, so that it can go back through setLimit().
// Without a cap the field starts blank.
QString ClientActionsViewModel::limitInitial() const {
  return client_.usage.dataCapGb ? QString::number(*client_.usage.dataCapGb) : QString();
}
QString ClientActionsViewModel::cancelLabel() const { return t::cancel.in(l10n()); }
QString ClientActionsViewModel::saveLabel() const { return t::save.in(l10n()); }
QString ClientActionsViewModel::revokeTitle() const { return t::revokeAccess.in(l10n()); }
QString ClientActionsViewModel::revokeLabel() const { return t::revoke.in(l10n()); }
QString ClientActionsViewModel::revokeQuestion() const {
  return t::revokeQuestionPrefix.in(l10n()) + client_.displayName + t::revokeQuestionSuffix.in(l10n());
}

void ClientActionsViewModel::setBusy(bool busy) {
  busy_ = busy;
  emit changed();
}

// The trimming here only detects a blank answer; the text is passed on as typed, and the
// repository trims the label it sends.
void ClientActionsViewModel::rename(const QString& text) {
  if (busy_ || text.trimmed().isEmpty() || deps_.providers == nullptr) return;
  setBusy(true);
  // The success text is translated now, so it stays in the language that was active when the
  // request began.
  fireAndForget(saveClient(deps_.providers->repository().renameClient(client_.id, text), t::renamed.in(l10n())));
}

void ClientActionsViewModel::setLimit(const QString& text) {
  if (busy_ || deps_.providers == nullptr) return;
  // Parsed before the busy flag is set, so a refused entry leaves the sheet ready for another try.
  const std::optional<std::int64_t> gb = mv::parseLimit(text);
  if (!gb) {
    deps_.snack(t::invalidGb.in(l10n()), SnackBarController::Kind::error);
    return;
  }
  setBusy(true);
  fireAndForget(saveClient(deps_.providers->repository().setDataLimit(client_.id, *gb), t::limitUpdated.in(l10n())));
}

// The common end of rename, limit and revoke; true means the server accepted the change. It is
// static and takes a QPointer because the view model may be gone by then. The callers have already
// checked that deps.providers isn't null.
bool ClientActionsViewModel::settle(QPointer<ClientActionsViewModel> self, const ManagementDeps& deps, const QString& id,
                                    const std::optional<AppError>& error, const QString& success) {
  if (error) {
    if (self) {
      self->setBusy(false);
      showAppError(deps, *error);
    }
    return false;
  }
  // Done even when the sheet is gone: the server's data has changed, and the screens behind the
  // sheet must not keep showing the old values.
  deps.providers->invalidateOverview();
  // Also after a revocation: the cached detail would still read as active.
  deps.providers->invalidateClientDetail(id);
  if (self) {
    self->setBusy(false);
    // Closing may destroy the view model, but the snack bar call below uses the caller's deps and
    // success text, not members.
    emit self->closeRequested();
    deps.snack(success, SnackBarController::Kind::success);
  }
  return true;
}

// Awaits a rename or limit request that the caller has already built. Only success or failure
// matters here: the returned client is not used, as settle() has the overview and detail reloaded.
QCoro::Task<void> ClientActionsViewModel::saveClient(QCoro::Task<Result<ManagedClientDto>> call, QString success) {
  QPointer<ClientActionsViewModel> self(this);
  const ManagementDeps deps = deps_;
  // Copied before the await, because setClient() may put another client in place or the sheet may
  // vanish while the request runs. The invalidation must hit the client that was changed.
  const QString id = client_.id;
  const Result<ManagedClientDto> result = co_await std::move(call);
  settle(self, deps, id, result.isFailure() ? std::optional(result.error()) : std::nullopt, success);
}

void ClientActionsViewModel::revoke() {
  if (busy_ || deps_.providers == nullptr) return;
  setBusy(true);
  fireAndForget(revokeNow());
}

QCoro::Task<void> ClientActionsViewModel::revokeNow() {
  QPointer<ClientActionsViewModel> self(this);
  // Taken before the await, as the view model may not outlive it. Being a QPointer, it turns null
  // if the page itself is closed meanwhile.
  QPointer<QObject> page = closesOnRevoke_;
  const ManagementDeps deps = deps_;
  const QString id = client_.id;
  const QString success = t::revoked.in(l10n());
  auto call = deps.providers->repository().revokeClient(id);
  const Result<void> result = co_await std::move(call);
  const bool revoked = settle(self, deps, id, result.isFailure() ? std::optional(result.error()) : std::nullopt, success);
  // Called by name, so this code needs no knowledge of the page's type; the page must offer
  // revokedFromMenu without arguments. It runs after settle() has asked the sheet to close, and
  // not after a failure.
  if (revoked && page) QMetaObject::invokeMethod(page, "revokedFromMenu");
}

// ---- share sheet

ShareAccessViewModel::ShareAccessViewModel(QObject* parent) : QObject(parent), deps_(ManagementDeps::current()) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ShareAccessViewModel::changed);
}

namespace {
// Maps QML's undefined and null to an absent value and turns the rest into text. Empty text is not
// filtered here; setPlanName() does that for itself.
std::optional<QString> optionalText(const QVariant& v) {
  if (!v.isValid() || v.isNull()) return std::nullopt;
  return v.toString();
}
}  // namespace

void ShareAccessViewModel::setCode(const QVariant& code) {
  code_ = optionalText(code);
  emit changed();
}

void ShareAccessViewModel::setPlanName(const QVariant& plan) {
  plan_ = optionalText(plan);
  // An empty plan name counts as no plan, so the invitation is built without one.
  if (plan_ && plan_->isEmpty()) plan_.reset();
  emit changed();
}

void ShareAccessViewModel::setDurationDays(const QVariant& days) {
  bool ok = false;
  // Text that holds a number converts too: "30" gives 30, while "abc" clears ok and leaves the
  // duration absent.
  const qlonglong value = days.toLongLong(&ok);
  if (days.isValid() && !days.isNull() && ok) {
    days_ = value;
  } else {
    days_.reset();
  }
  emit changed();
}

QString ShareAccessViewModel::title() const { return t::shareAccess.in(l10n()); }
QString ShareAccessViewModel::subtitle() const { return t::shareSubtitle.in(l10n()); }
QString ShareAccessViewModel::copyLabel() const { return t::copy.in(l10n()); }
QString ShareAccessViewModel::shareLabel() const { return t::share.in(l10n()); }
QString ShareAccessViewModel::codeChipName() const { return t::copy.in(l10n()) + QStringLiteral(": ") + codeText(); }
// Built anew on each read from the current fields and language, so copy() and share() send the
// same text that the sheet shows.
QString ShareAccessViewModel::invitation() const { return buildInvitation(l10n(), code_, plan_, days_); }

QString ShareAccessViewModel::buildInvitation(const AppLocalizations& l10n, const std::optional<QString>& code,
                                              const std::optional<QString>& planName,
                                              const std::optional<std::int64_t>& durationDays) {
  return mv::buildInvitation(l10n, code, planName, durationDays);
}

QString ShareAccessViewModel::redeemUrl(const QString& code) { return mv::redeemUrl(code); }

void ShareAccessViewModel::copy() {
  deps_.clipboardOrSystem().setText(invitation());
  deps_.snack(t::invitationCopied.in(l10n()), SnackBarController::Kind::success);
}

void ShareAccessViewModel::share() {
  // The message appears only when sharing ended in the clipboard, where the user would otherwise
  // see no effect; other outcomes add nothing here.
  if (deps_.shareText(invitation()) == ShareService::Outcome::copied) {
    deps_.snack(t::invitationCopied.in(l10n()), SnackBarController::Kind::success);
  }
}

// Copies the bare code, while copy() takes the whole invitation.
void ShareAccessViewModel::copyCode() {
  deps_.clipboardOrSystem().setText(codeText());
  deps_.snack(t::codeCopied.in(l10n()), SnackBarController::Kind::success);
}

}  // namespace tarnek

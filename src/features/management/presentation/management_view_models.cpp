/*
 * Bridges the management providers to QML: each view model watches provider values, copies the
 * current snapshot into its own fields and announces everything with one `changed` signal. User
 * actions go the other way, as calls on the providers, and their outcome returns through the
 * watches, so actions do not edit the displayed fields themselves. A language change runs the same
 * rebuild, which renews the texts stored in the maps and makes QML read the labels again. Until
 * providers are attached, the state stays "loading" and the actions on them do nothing.
 */
#include "features/management/presentation/management_view_models.h"

#include "core/l10n/active_locale.h"
#include "core/utils/format.h"
#include "features/management/presentation/management_texts.h"
#include "features/management/presentation/management_view_logic.h"

namespace tarnek {
namespace {

namespace t = management_texts;
namespace mv = management_view;

// Looked up on each call and not stored, so a getter called after a language change uses the new
// language.
const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

QVariantMap errorMap(const AppError& e) {
  return {{QStringLiteral("code"), e.code()}, {QStringLiteral("message"), e.message()}};
}

QVariantMap tile(const char* icon, const QString& label, const QString& value) {
  return {{QStringLiteral("icon"), QString::fromLatin1(icon)}, {QStringLiteral("label"), label}, {QStringLiteral("value"), value}};
}

}  // namespace

// ---- management screen

ManagementViewModel::ManagementViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ManagementViewModel::rebuild);
  attach(ManagementDeps::current());
}

ManagementViewModel::~ManagementViewModel() = default;

// The old watches are dropped before `deps_` is replaced, so the previous providers can no longer
// trigger a rebuild here. The search watch also keeps the search text alive, since it is cleared
// when its last watcher goes.
void ManagementViewModel::attach(ManagementDeps deps) {
  overviewWatch_.reset();
  searchWatch_.reset();
  deps_ = std::move(deps);
  overview_.reset();
  if (deps_.providers != nullptr) {
    searchWatch_ = deps_.providers->search().watch([this](const QString&) { rebuild(); });
    overviewWatch_ = deps_.providers->overview().watch([this](const ManagementOverviewValue::Snapshot&) { rebuild(); });
  }
  // Called directly as well, so that stale data is cleared and `changed` is sent even when the new
  // deps have no providers.
  rebuild();
}

// Starts from an empty "loading" state on each run, so nothing from an earlier snapshot survives.
// The watch callbacks ignore their argument and the snapshot is read here, which gives search,
// overview and language changes one common path.
void ManagementViewModel::rebuild() {
  state_ = QStringLiteral("loading");
  error_.clear();
  tiles_.clear();
  clients_.clear();
  overview_.reset();
  if (deps_.providers != nullptr) {
    const auto& snap = deps_.providers->overview().snapshot();
    // A finished fetch that failed wins over a value. While a fetch is running, a value still in
    // the snapshot goes on being shown as "data", and an error alone counts as "loading".
    if (!snap.loading && snap.error) {
      state_ = QStringLiteral("error");
      error_ = errorMap(*snap.error);
    } else if (snap.value) {
      overview_ = *snap.value;
      state_ = QStringLiteral("data");
    }
  }
  if (overview_) {
    // The tiles come from the summary of the whole overview, so the search narrows the cards but
    // leaves the totals alone.
    tiles_ = mv::summaryTiles(overview_->summary(), l10n());
    for (const auto& c : mv::filter(overview_->clients(), searchText())) clients_.append(mv::clientMap(c, l10n()));
  }
  emit changed();
}

QString ManagementViewModel::title() const {
  // The role is asked for on each call. With no role source the title is the one for an ordinary
  // user.
  return mv::title(deps_.role ? deps_.role() : UserRole::user, l10n());
}
QString ManagementViewModel::refreshLabel() const { return t::refresh.in(l10n()); }
QString ManagementViewModel::createLabel() const { return t::create.in(l10n()); }
QString ManagementViewModel::searchHint() const { return t::searchHint.in(l10n()); }
QString ManagementViewModel::shareLabel() const { return t::share.in(l10n()); }
QString ManagementViewModel::moreLabel() const { return t::more.in(l10n()); }
QString ManagementViewModel::emptyText() const { return mv::emptyText(searchText(), l10n()); }

QString ManagementViewModel::searchText() const {
  return deps_.providers != nullptr ? deps_.providers->search().value() : QString();
}

// Emits nothing itself: the provider publishes the new text, the search watch rebuilds, and that
// sends `changed`. Setting the same text again publishes nothing, which keeps a two-way QML
// binding from looping.
void ManagementViewModel::setSearchText(const QString& text) {
  if (deps_.providers != nullptr) deps_.providers->search().set(text);
}

void ManagementViewModel::refresh() {
  if (deps_.providers != nullptr) deps_.providers->invalidateOverview();
}

void ManagementViewModel::open(const QString& id) {
  // Matches `hasDetail` in the client map, which is false for an empty id.
  if (!id.isEmpty()) emit openClientRequested(id);
}

void ManagementViewModel::clientCreated() { refresh(); }

// ---- client detail

ClientDetailViewModel::ClientDetailViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ClientDetailViewModel::rebuild);
  deps_ = ManagementDeps::current();
}

ClientDetailViewModel::~ClientDetailViewModel() = default;

void ClientDetailViewModel::attach(ManagementDeps deps) {
  deps_ = std::move(deps);
  watch();
}

// `hasId_` tells "not set yet" from an empty id, so a first call with "" still gets past this
// check and starts the watch.
void ClientDetailViewModel::setClientId(const QString& id) {
  if (hasId_ && id == id_) return;
  id_ = id;
  hasId_ = true;
  watch();
}

// Drops the watch on the previous id first, so a late answer for that client cannot rebuild this
// page. The rebuild at the end runs even without a watch, to clear the old client and announce the
// new id.
void ClientDetailViewModel::watch() {
  detailWatch_.reset();
  if (deps_.providers != nullptr && hasId_) {
    detailWatch_ = deps_.providers->clientDetail(id_).watch([this](const ClientDetailValue::Snapshot&) { rebuild(); });
  }
  rebuild();
}

void ClientDetailViewModel::rebuild() {
  state_ = QStringLiteral("loading");
  error_.clear();
  client_.clear();
  loaded_.reset();
  if (deps_.providers != nullptr && hasId_) {
    const auto& snap = deps_.providers->clientDetail(id_).snapshot();
    // Same precedence as on the management screen: a settled error first, then any value,
    // otherwise "loading".
    if (!snap.loading && snap.error) {
      state_ = QStringLiteral("error");
      error_ = errorMap(*snap.error);
    } else if (snap.value) {
      loaded_ = *snap.value;
      state_ = QStringLiteral("data");
      client_ = management_view::clientMap(*loaded_, l10n());
    }
  }
  emit changed();
}

QString ClientDetailViewModel::title() const { return t::clientTitle.in(l10n()); }
QString ClientDetailViewModel::moreOptionsLabel() const { return t::moreOptions.in(l10n()); }
QString ClientDetailViewModel::shareLabel() const { return t::shareAccess.in(l10n()); }
QString ClientDetailViewModel::manageLabel() const { return t::manage.in(l10n()); }

QVariantList ClientDetailViewModel::infoTiles() const {
  // No tiles until a client has loaded, and none after an error, because `rebuild` resets
  // `loaded_` first.
  if (!loaded_) return {};
  return {tile("card_membership", t::plan.in(l10n()), loaded_->planName.value_or(AppFormat::missingDate())),
          tile("event", t::activeUntil.in(l10n()), AppFormat::dateFromIso(loaded_->activeUntil)),
          tile("schedule", t::lastActivity.in(l10n()), management_view::formatLastActive(*loaded_)),
          tile("devices", t::peakDevices.in(l10n()), AppFormat::missingDate())};
}

void ClientDetailViewModel::refresh() {
  if (deps_.providers != nullptr && hasId_) deps_.providers->invalidateClientDetail(id_);
}

}  // namespace tarnek

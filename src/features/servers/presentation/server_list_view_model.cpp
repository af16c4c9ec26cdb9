/*
 * Feeds the server list screen from two watched sources, the fetched list and the stored region. A
 * change in either, or in the language, leads to rebuild, which recomputes state, error and groups
 * and emits changed once. Choosing a server stores the selection and goes to the home route; if a
 * connection is up, the tunnel is then moved in the background and the outcome shown in a snack
 * bar. The dependencies come from a process-wide factory read at construction, or later through
 * attach.
 */
#include "features/servers/presentation/server_list_view_model.h"

#include "core/async/tasks.h"
#include "core/di/settings_notifiers.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/connection_texts.h"
#include "core/utils/format.h"
#include "features/servers/presentation/server_list_logic.h"

namespace tarnek {
namespace {

std::function<ServerListDeps()>& dependencySource() {
  static std::function<ServerListDeps()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

// Flattens a server into the values a card displays, with texts already translated. Missing
// latency and the load of an offline server become empty strings, though loadColor is still
// computed from the last load.
QVariantMap card(const ServerDto& s) {
  const bool online = s.isOnline();
  const QString status = (online ? server_texts::online : server_texts::offline).in(l10n());
  return {
      {QStringLiteral("id"), s.id},
      {QStringLiteral("city"), s.city},
      {QStringLiteral("flag"), ServerListLogic::countryFlag(s.countryCode)},
      {QStringLiteral("premium"), s.isPremium},
      {QStringLiteral("latencyText"), s.latencyEstimateMs ? AppFormat::latency(*s.latencyEstimateMs) : QString()},
      {QStringLiteral("online"), online},
      {QStringLiteral("statusText"), status},
      {QStringLiteral("statusColor"), online ? QStringLiteral("#43A047") : QStringLiteral("#9E9E9E")},
      {QStringLiteral("loadText"), online ? AppFormat::serverLoad(s.loadPercent) : QString()},
      {QStringLiteral("loadColor"), ServerListLogic::loadColor(s.loadPercent)},
      {QStringLiteral("accessibleName"), s.city + QStringLiteral(". ") + status},
  };
}

}  // namespace

std::optional<Region> selectedRegionValue(const SelectedRegionNotifier& notifier) {
  return regionFromKey(notifier.state());
}

ServerListViewModel::ServerListViewModel(QObject* parent) : QObject(parent) {
  // Card texts are stored in groups_ already translated, so a language switch needs a full
  // rebuild, not just a changed signal.
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ServerListViewModel::rebuild);
  if (dependencySource()) attach(dependencySource()());
}

ServerListViewModel::~ServerListViewModel() = default;

void ServerListViewModel::setDependencies(std::function<ServerListDeps()> make) {
  dependencySource() = std::move(make);
}

// May be called again to swap the sources. The old watches go first, so that their callbacks do
// not outlive the dependencies they were made for; the sources are held by pointer and must
// outlive the watches.
void ServerListViewModel::attach(ServerListDeps deps) {
  listWatch_.reset();
  regionWatch_.reset();
  deps_ = std::move(deps);
  if (deps_.region != nullptr) {
    // The current region is read directly, before the list is watched, so the first build is
    // already filtered; the subscription then handles later changes.
    region_ = selectedRegionValue(*deps_.region);
    regionWatch_ = deps_.region->changes.subscribe([this](const std::optional<QString>& key) {
      region_ = regionFromKey(key);
      rebuild();
    });
  }
  if (deps_.servers != nullptr) {
    listWatch_ = deps_.servers->watch([this](const ServerListValue::Snapshot&) { rebuild(); });
  }
  rebuild();
}

void ServerListViewModel::rebuild() {
  QVariantList groups;
  QVariantMap error;
  QString state = QStringLiteral("loading");
  servers_.clear();
  if (deps_.servers != nullptr) {
    const auto& snap = deps_.servers->snapshot();
    // An error counts only once loading has ended, and then wins over an older value. During a
    // refresh a value still held keeps the list on screen, and "loading" remains only when there
    // is none.
    if (!snap.loading && snap.error) {
      state = QStringLiteral("error");
      error = {{QStringLiteral("code"), snap.error->code()}, {QStringLiteral("message"), snap.error->message()}};
    } else if (snap.value) {
      // Keeps the full list, before the region filter and the cut to one per city, for select to
      // search. It was cleared above, so nothing can be selected in the loading or error state.
      servers_ = *snap.value;
      const auto built = ServerListLogic::groups(servers_, region_);
      state = built.isEmpty() ? QStringLiteral("empty") : QStringLiteral("list");
      for (const auto& group : built) {
        QVariantList cards;
        for (const auto& server : group.servers) cards.append(card(server));
        groups.append(QVariantMap{{QStringLiteral("country"), group.countryName}, {QStringLiteral("cards"), cards}});
      }
    }
  }
  // Published together after everything is computed, so a handler of changed never sees a new
  // state with old groups.
  state_ = state;
  error_ = error;
  groups_ = groups;
  emit changed();
}

QString ServerListViewModel::title() const { return server_texts::title.in(l10n()); }
QString ServerListViewModel::refreshLabel() const { return server_texts::refresh.in(l10n()); }
QString ServerListViewModel::emptyTitle() const { return server_texts::emptyTitle.in(l10n()); }
QString ServerListViewModel::emptyMessage() const { return server_texts::emptyMessage.in(l10n()); }
QString ServerListViewModel::showAllLabel() const { return server_texts::showAll.in(l10n()); }

QString ServerListViewModel::bannerText() const {
  if (!region_) return {};
  const bool us = *region_ == Region::us;
  // "EU" goes through the same letter shift as a country code and gives the European flag.
  const QString flag = ServerListLogic::countryFlag(us ? QStringLiteral("US") : QStringLiteral("EU"));
  const QString name = (us ? server_texts::unitedStates : server_texts::europe).in(l10n());
  return server_texts::showingPrefix.in(l10n()) + flag + QLatin1Char(' ') + name + server_texts::showingSuffix.in(l10n());
}

void ServerListViewModel::refresh() {
  if (deps_.servers != nullptr) deps_.servers->refresh();
}

void ServerListViewModel::showAll() {
  // Does not rebuild here: region_ is updated by the subscription made in attach.
  if (deps_.region != nullptr) deps_.region->setRegion(std::nullopt);
}

void ServerListViewModel::select(const QString& serverId) {
  const auto found = std::find_if(servers_.cbegin(), servers_.cend(), [&](const ServerDto& s) { return s.id == serverId; });
  // An unknown id or an offline server is ignored without any message.
  if (found == servers_.cend() || !found->isOnline()) return;
  // A copy, because setSelection may lead to a rebuild, which clears servers_ and would leave
  // found dangling.
  const ServerDto server = *found;
  if (deps_.setSelection) deps_.setSelection(server.id, server.countryCode);
  // Without an isConnected callback the choice is only stored, as if disconnected. When connected,
  // navigation comes first so the user does not wait on this page for the switch.
  if (deps_.isConnected && deps_.isConnected()) {
    emit navigationRequested(QStringLiteral("/"));
    fireAndForget(moveTunnel(server));
    return;
  }
  snack(server_texts::serverPrefix.in(l10n()) + server.city, SnackBarController::Kind::success);
  emit navigationRequested(QStringLiteral("/"));
}

// Takes the server by value because the coroutine runs on after select has returned. Note the
// argument order: switchServer takes country then id, setSelection id then country.
QCoro::Task<void> ServerListViewModel::moveTunnel(ServerDto server) {
  if (!deps_.switchServer) co_return;
  // Guards the await: this object may be destroyed while the tunnel is switching, and snack reads
  // deps_.
  QPointer<ServerListViewModel> self(this);
  auto switching = deps_.switchServer(server.countryCode, server.id);
  const Result<void> result = co_await std::move(switching);
  if (!self) co_return;  // the list is gone: nothing to show
  if (result.isFailure()) {
    snack(result.error().message(), SnackBarController::Kind::error);
  } else {
    snack(server_texts::serverPrefix.in(l10n()) + server.city, SnackBarController::Kind::success);
  }
}

void ServerListViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) {
    deps_.showSnackBar(text, kind);
  } else {
    SnackBarController::shared().show(text, kind);
  }
}

}  // namespace tarnek

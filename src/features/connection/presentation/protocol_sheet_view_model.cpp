/*
 * Backs a protocol badge and a sheet for changing the tunnel's protocol. attach() takes a set of
 * callables, copies the current connection state and subscribes to later ones, and the badge,
 * tiles and texts are computed from that copy on each read. open() begins an opening and gives it
 * a number; select() and setPin() then start coroutines that carry this number and drop their
 * result if the sheet has since closed or reopened. One signal, changed, announces every update,
 * so the properties are re-read together, also after a language change.
 */
#include "features/connection/presentation/protocol_sheet_view_model.h"

#include <QPointer>

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "core/l10n/connection_texts.h"
#include "core/tunnel/tunnel_engine_factory.h"

namespace tarnek {
namespace {

// Being a function-local static, the source is created on first use, so it can be set before any
// view model exists. It is empty until setDependencies() runs.
std::function<ProtocolSwitching()>& dependencySource() {
  static std::function<ProtocolSwitching()> make;
  return make;
}

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

QString description(VpnProtocol p) {
  switch (p) {
    case VpnProtocol::wireguard: return protocol_texts::wireguardDescription.in(l10n());
    case VpnProtocol::amneziaWg: return protocol_texts::amneziaDescription.in(l10n());
    case VpnProtocol::websocket: return protocol_texts::websocketDescription.in(l10n());
  }
  // Reached only for a value outside the enumerators; the tile would then have an empty
  // description.
  return {};
}

// Distinct protocols in the order of their first profile: profiles websocket, wireguard, websocket
// give websocket, wireguard. The callers use it only for membership; display order comes from
// options().
QVector<VpnProtocol> offeredProtocols(const ConnectionState& state) {
  QVector<VpnProtocol> out;
  for (const auto& profile : state.availableProfiles) {
    if (!out.contains(profile.vpnProtocol())) out.append(profile.vpnProtocol());
  }
  return out;
}

// Falls back to the first option when nothing matches, so the badge getters always have an entry
// to read. The reference points into the static list and therefore stays valid.
const ProtocolOption& optionOf(VpnProtocol p) {
  for (const auto& o : ProtocolSheetViewModel::options()) {
    if (o.protocol == p) return o;
  }
  return ProtocolSheetViewModel::options().front();
}

}  // namespace

// The lambdas and the stream pointer refer to the manager without owning it, so it must outlive
// every view model holding the result. supportsProtocol and showSnackBar stay empty here, which
// selects the fallbacks in supported() and snack().
ProtocolSwitching ProtocolSwitching::of(ConnectionManager& manager) {
  ProtocolSwitching s;
  s.currentState = [&manager] { return manager.currentState(); };
  s.states = &manager.stateStream();
  s.pinnedProtocol = [&manager] { return manager.pinnedProtocol(); };
  s.persistedPinnedProtocol = [&manager] { return manager.persistedPinnedProtocol(); };
  s.switchToProtocol = [&manager](VpnProtocol p, bool pin) { return manager.switchToProtocol(p, pin); };
  s.setProtocolPin = [&manager](bool pin) { return manager.setProtocolPin(pin); };
  return s;
}

const QVector<ProtocolOption>& ProtocolSheetViewModel::options() {
  static const QVector<ProtocolOption> list{
      {VpnProtocol::wireguard, QStringLiteral("wireguard"), QStringLiteral("WireGuard"), QStringLiteral("speed"),
       QStringLiteral("#88171A"), true},
      {VpnProtocol::amneziaWg, QStringLiteral("amneziaWg"), QStringLiteral("AmneziaWG"), QStringLiteral("security"),
       QStringLiteral("#6A1B9A"), false},
      {VpnProtocol::websocket, QStringLiteral("websocket"), QStringLiteral("TLS Tunnel / Xray"), QStringLiteral("lock"),
       QStringLiteral("#00695C"), false},
  };
  return list;
}

ProtocolSheetViewModel::ProtocolSheetViewModel(QObject* parent) : QObject(parent) {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ProtocolSheetViewModel::changed);
  // The source is called once per view model, at construction. Setting a different one later does
  // not reach existing view models; those need attach().
  if (dependencySource()) attach(dependencySource()());
}

ProtocolSheetViewModel::~ProtocolSheetViewModel() = default;

void ProtocolSheetViewModel::setDependencies(std::function<ProtocolSwitching()> make) {
  dependencySource() = std::move(make);
}

void ProtocolSheetViewModel::attach(ProtocolSwitching deps) {
  // The old subscription goes first, so the previous stream can no longer overwrite state_ once
  // the new dependencies are in place.
  stateWatch_.reset();
  deps_ = std::move(deps);
  state_ = deps_.currentState ? deps_.currentState() : ConnectionState::initial();
  if (deps_.states != nullptr) {
    stateWatch_ = deps_.states->subscribe([this](const ConnectionState& s) {
      state_ = s;
      emit changed();
    });
  }
  emit changed();
}

QString ProtocolSheetViewModel::badgeName() const {
  if (!state_.protocol) return {};
  // The badge uses a shorter name for this protocol than the tile, which shows the option's own
  // name.
  if (*state_.protocol == VpnProtocol::websocket) return QStringLiteral("WebSocket TLS");
  return optionOf(*state_.protocol).name;
}

QString ProtocolSheetViewModel::badgeColor() const {
  return state_.protocol ? optionOf(*state_.protocol).color : QString();
}

QString ProtocolSheetViewModel::badgeIcon() const {
  return state_.protocol ? optionOf(*state_.protocol).icon : QString();
}

bool ProtocolSheetViewModel::badgeOpensSheet() const {
  return state_.status == TunnelStatus::connected && state_.availableProfiles.size() > 1;
}

QString ProtocolSheetViewModel::badgeAccessibleName() const {
  if (!badgeOpensSheet()) return badgeName();
  return protocol_texts::title.in(l10n()) + QStringLiteral(": ") + badgeName();
}

QString ProtocolSheetViewModel::title() const { return protocol_texts::title.in(l10n()); }
QString ProtocolSheetViewModel::subtitle() const { return protocol_texts::subtitle.in(l10n()); }
QString ProtocolSheetViewModel::pinLabel() const { return protocol_texts::pin.in(l10n()); }
QString ProtocolSheetViewModel::pinSubtitle() const { return protocol_texts::pinSubtitle.in(l10n()); }

bool ProtocolSheetViewModel::supported(VpnProtocol p) const {
  return deps_.supportsProtocol ? deps_.supportsProtocol(p) : TunnelEngineFactory::supportsProtocol(p);
}

QVector<ProtocolOption> ProtocolSheetViewModel::shownOptions() const {
  const auto offered = offeredProtocols(state_);
  QVector<ProtocolOption> out;
  for (const auto& o : options()) {
    // A tile needs both a build or platform that supports the protocol and a profile that offers
    // it.
    if (supported(o.protocol) && offered.contains(o.protocol)) out.append(o);
  }
  return out;
}

QVector<ProtocolOption> ProtocolSheetViewModel::notOffered() const {
  const auto offered = offeredProtocols(state_);
  QVector<ProtocolOption> out;
  // Without profiles there is nothing to compare with, so no protocol is reported as missing;
  // otherwise the text would list every supported one.
  if (offered.isEmpty()) return out;
  for (const auto& o : options()) {
    if (supported(o.protocol) && !offered.contains(o.protocol)) out.append(o);
  }
  return out;
}

QVariantList ProtocolSheetViewModel::tiles() const {
  QVariantList out;
  for (const auto& o : shownOptions()) {
    const QString text = description(o.protocol);
    out.append(QVariantMap{
        {QStringLiteral("key"), o.key},
        {QStringLiteral("name"), o.name},
        {QStringLiteral("description"), text},
        {QStringLiteral("icon"), o.icon},
        {QStringLiteral("color"), o.color},
        {QStringLiteral("recommended"), o.recommended},
        {QStringLiteral("active"), state_.protocol == o.protocol},
        {QStringLiteral("enabled"), !busy_},
        {QStringLiteral("accessibleName"), o.name + QStringLiteral(". ") + text},
    });
  }
  return out;
}

QString ProtocolSheetViewModel::notOfferedText() const {
  const auto missing = notOffered();
  if (missing.isEmpty()) return {};
  QStringList names;
  for (const auto& o : missing) names << o.name;
  return protocol_texts::notOfferedPrefix.in(l10n()) + names.join(QStringLiteral(", ")) +
         protocol_texts::notOfferedSuffix.in(l10n());
}

void ProtocolSheetViewModel::open() {
  // A new number makes stillShown() false for coroutines of earlier openings, even though shown_
  // is true again. A switch started in opening 1 thus cannot close opening 2.
  ++opening_;
  shown_ = true;
  busy_ = false;
  // Each callable is checked before the call, as a set of dependencies may leave it empty; an
  // empty one counts as no pin.
  const bool inForce = deps_.pinnedProtocol && deps_.pinnedProtocol().has_value();
  const bool stored = deps_.persistedPinnedProtocol && deps_.persistedPinnedProtocol().has_value();
  pin_ = inForce || stored;
  emit changed();
}

void ProtocolSheetViewModel::dismissed() {
  // After a successful switch shown_ is already false, so a dismissal that follows closeRequested
  // changes nothing.
  if (!shown_) return;
  shown_ = false;
  busy_ = false;
  emit changed();
}

void ProtocolSheetViewModel::select(const QString& key) {
  if (!shown_ || busy_) return;
  // Only tiles currently shown can be chosen; a key that is unknown or no longer offered is
  // ignored without setting busy_.
  for (const auto& o : shownOptions()) {
    if (o.key != key) continue;
    busy_ = true;
    emit changed();
    fireAndForget(runSelect(o, opening_));
    return;
  }
}

QCoro::Task<void> ProtocolSheetViewModel::runSelect(ProtocolOption option, std::uint64_t opening) {
  // The view model can be destroyed while the switch runs. The guard is tested before any member
  // is touched after the await; the option is a parameter by value and lives in the coroutine.
  QPointer<ProtocolSheetViewModel> self(this);
  auto switching = deps_.switchToProtocol(option.protocol, pin_);
  const Result<void> result = co_await std::move(switching);
  if (!self || !stillShown(opening)) co_return;
  if (result.isFailure()) {
    // A failure keeps the sheet open and enables the tiles again, so another protocol can be
    // tried.
    busy_ = false;
    emit changed();
    const QString& code = result.error().code();
    QString text;
    if (code == QLatin1String("NO_MULTI_PROFILE")) {
      text = protocol_texts::noMultiProfile.in(l10n());
    } else if (code == QLatin1String("PROTOCOL_NOT_AVAILABLE")) {
      text = protocol_texts::notAvailable.in(l10n());
    } else {
      text = AppErrorL10n::localized(result.error(), l10n());
    }
    snack(text, SnackBarController::Kind::error);
    co_return;
  }
  QString text = protocol_texts::connectedVia.in(l10n()) + option.name + QLatin1Char('.');
  if (option.protocol != VpnProtocol::wireguard) text += QLatin1Char(' ') + protocol_texts::rememberWireguard.in(l10n());
  if (pin_) text += QLatin1Char(' ') + protocol_texts::pinned.in(l10n());
  snack(text, SnackBarController::Kind::normal);
  // State is cleared before closeRequested is emitted, so a handler that calls dismissed() at once
  // finds the sheet already closed.
  shown_ = false;
  busy_ = false;
  emit changed();
  emit closeRequested();
}

void ProtocolSheetViewModel::setPin(bool value) {
  if (!shown_ || busy_) return;
  // The switch moves at once and runPin() corrects it later if the answer differs.
  pin_ = value;
  emit changed();
  fireAndForget(runPin(value, opening_));
}

QCoro::Task<void> ProtocolSheetViewModel::runPin(bool value, std::uint64_t opening) {
  QPointer<ProtocolSheetViewModel> self(this);
  auto pinning = deps_.setProtocolPin(value);
  const std::optional<VpnProtocol> answer = co_await std::move(pinning);
  if (!self || !stillShown(opening)) co_return;
  // Asking to unpin (false) while the answer still holds a protocol turns the switch back on.
  const bool pinned = answer.has_value();
  // Pinning with nothing to pin keeps the switch on: the next chosen protocol is pinned.
  if (pinned != pin_ && !(value && !pinned)) {
    pin_ = pinned;
    emit changed();
  }
}

void ProtocolSheetViewModel::snack(const QString& text, SnackBarController::Kind kind) {
  if (deps_.showSnackBar) {
    deps_.showSnackBar(text, kind);
  } else {
    SnackBarController::shared().show(text, kind);
  }
}

}  // namespace tarnek

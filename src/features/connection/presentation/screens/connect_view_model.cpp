/*
 * Turns connection, server and data-usage state into the texts and flags of a connect screen and
 * handles its main button. Free functions do the wording from plain values; the view model keeps
 * copies of the latest state and usage, fed by subscriptions, and passes them in on each read. A
 * press either disconnects or runs a coroutine that obtains the device identity, chooses a server
 * preference and connects, registering the device again once if it is unknown. A flag shared by
 * all copies of the same dependency set keeps a second press from starting a parallel attempt.
 */
#include "features/connection/presentation/screens/connect_view_model.h"

#include "core/di/settings_notifiers.h"

#include <QHash>
#include <QPointer>

#include "core/async/tasks.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "core/utils/format.h"
#include "core/utils/rounding.h"
#include "features/connection/domain/negotiation_cancel.h"

namespace tarnek {
namespace {

const AppLocalizations& l10n() { return ActiveLocale::instance().localizations(); }

QString messageKeyText(ConnectionStatusMessage key, const AppLocalizations& l) {
  switch (key) {
    case ConnectionStatusMessage::reconnectingProtected:
      return l.pick(QStringLiteral("Connection protected: reconnecting…"),
                    QStringLiteral("Conexión protegida: reconectando…"));
    case ConnectionStatusMessage::switchingProtocol:
      return l.pick(QStringLiteral("Switching protocol…"), QStringLiteral("Cambiando de protocolo…"));
    case ConnectionStatusMessage::switchingTransport:
      return l.pick(QStringLiteral("Switching transport…"), QStringLiteral("Cambiando transporte…"));
    case ConnectionStatusMessage::reconnecting:
      return l.pick(QStringLiteral("Reconnecting…"), QStringLiteral("Reconectando…"));
    case ConnectionStatusMessage::retryingProtected:
      return l.pick(QStringLiteral("Connection protected: retrying…"),
                    QStringLiteral("Conexión protegida: reintentando…"));
  }
  return {};
}

// An error whose localized text is blank yields nothing, so callers can omit the line or use a
// general sentence.
std::optional<QString> nonBlankErrorText(const AppError& error, const AppLocalizations& l) {
  const QString text = AppErrorL10n::localized(error, l);
  if (text.trimmed().isEmpty()) return std::nullopt;
  return text;
}

// Marks an attempt that a newer one replaced; its error is not shown to the user.
bool isSuperseded(const std::optional<AppError>& error) { return error && error->code() == kSupersededCode; }

}  // namespace

// The order of the checks decides: throttling or 100 percent comes first, then no usage, then the
// warning from 80 percent, then the plain figures. At 85 percent the text says 15% is left; at 79
// it shows the amount used.
ConsumptionGuide consumptionGuide(const BandwidthUsageDto& u, const AppLocalizations& l) {
  using Kind = ConsumptionGuide::Kind;
  if (u.isThrottled) return {Kind::exhausted, {}};
  if (u.percentageUsed && *u.percentageUsed >= 100) return {Kind::exhausted, {}};
  // Tested before the warning, so zero bytes show nothing even if a high percentage is reported.
  if (u.bytesUsed == 0) return {Kind::none, {}};
  if (u.percentageUsed && *u.percentageUsed >= 80) {
    const QString left = formatFixedHalfUp(std::clamp(100.0 - *u.percentageUsed, 0.0, 100.0), 0);
    return {Kind::runningLow, l.pick(QStringLiteral("You have %1% of your data left").arg(left),
                                     QStringLiteral("Te queda el %1% de tus datos").arg(left))};
  }
  QString text = l.pick(QStringLiteral("Data used"), QStringLiteral("Datos usados")) + QStringLiteral(": ") +
                 formatDataBytes(u.bytesUsed);
  // The cap is added only if the plan reports one; otherwise the text ends after the used amount.
  if (u.dataCapGb) text += QStringLiteral(" / ") + QString::number(*u.dataCapGb) + QStringLiteral(" GB");
  return {Kind::used, text};
}

// Translates for English only; every other language gets the message unchanged.
QString negotiationMessageText(const QString& message, const AppLocalizations& l) {
  if (l.languageCode() != QLatin1String("en")) return message;
  // The negotiators speak Spanish; their known lines read in English too, anything else as sent.
  static const QHash<QString, QString> fixed{
      {QStringLiteral("Conectando..."), QStringLiteral("Connecting...")},
      {QStringLiteral("Intentando conexión ofuscada..."), QStringLiteral("Trying an obfuscated connection...")},
      {QStringLiteral("Probando método seguro..."), QStringLiteral("Trying the secure method...")},
      {QStringLiteral("Reconectando con protocolo anterior..."), QStringLiteral("Reconnecting with the previous protocol...")},
      {QStringLiteral("No fue posible conectar."), QStringLiteral("Couldn't connect.")},
      {QStringLiteral("Negociando transporte..."), QStringLiteral("Negotiating the transport...")},
      {QStringLiteral("No se pudo conectar a ningún transporte"), QStringLiteral("Couldn't connect through any transport")},
  };
  // Whole lines are looked up before prefixes, because a fixed line can start with a prefix too:
  // "Intentando conexión ofuscada..." would otherwise become "Trying conexión ofuscada...".
  if (const auto it = fixed.constFind(message); it != fixed.constEnd()) return *it;
  static const QString trying = QStringLiteral("Intentando ");
  // Only the prefix is translated and the rest is kept, so "Intentando X" becomes "Trying X".
  if (message.startsWith(trying)) return QStringLiteral("Trying ") + message.mid(trying.size());
  static const QString via = QStringLiteral("Conectado via ");
  if (message.startsWith(via)) return QStringLiteral("Connected via ") + message.mid(via.size());
  return message;
}

// Picks the line under the status. No value means that no line is shown. The failed status leaves
// the switch and always ends with some text, from the most specific to the general one.
std::optional<QString> statusDetail(const ConnectionState& s, const AppLocalizations& l) {
  // Checked before the status, so a replaced attempt shows no detail whichever status it left
  // behind.
  if (isSuperseded(s.error)) return std::nullopt;
  switch (s.status) {
    case TunnelStatus::disconnected:
      if (s.error) return nonBlankErrorText(*s.error, l);
      return std::nullopt;
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
    case TunnelStatus::reconnecting:
      // A message key has priority over free text because it can be worded in both languages; the
      // general sentence is used when neither is set.
      if (s.negotiationMessageKey) return messageKeyText(*s.negotiationMessageKey, l);
      if (s.negotiationMessage) return negotiationMessageText(*s.negotiationMessage, l);
      return l.pick(QStringLiteral("Connecting and bypassing blocks…"),
                    QStringLiteral("Conectando y esquivando bloqueos…"));
    case TunnelStatus::connected: {
      if (s.displacedDevices.isEmpty()) return std::nullopt;
      // Several displaced devices are joined into one sentence, separated by commas.
      const QString names = s.displacedDevices.join(QStringLiteral(", "));
      return l.pick(names + QStringLiteral(" was disconnected to make room for you."),
                    QStringLiteral("Se desconectó ") + names + QStringLiteral(" para dejarte sitio."));
    }
    case TunnelStatus::disconnecting:
      return std::nullopt;
    case TunnelStatus::failed:
      break;
  }
  // Without an error the code is empty, matches none of the cases below and leads to the general
  // sentence.
  const QString code = s.error ? s.error->code() : QString();
  // showRetryAndAllow() tests the same code, so the button this text mentions appears together
  // with it; change both together.
  if (code == QLatin1String("TUNNEL_PERMISSION_DENIED")) {
    return l.pick(QStringLiteral("Couldn't create the VPN connection because permission is missing. Tap \"Retry and "
                                 "allow\" and accept the system prompt."),
                  QStringLiteral("No se pudo crear la conexión VPN porque falta el permiso. Toca «Reintentar y "
                                 "permitir» y acepta el aviso del sistema."));
  }
  if (code == QLatin1String("VPN_SLOT_UNAVAILABLE")) {
    return l.pick(QStringLiteral("Android hasn't granted us VPN permission. Accept the system prompt; if you already "
                                 "did, check that no other VPN is active — Android allows only one at a time."),
                  QStringLiteral("Android no nos ha dado el permiso de VPN. Acepta el aviso del sistema; si ya lo "
                                 "aceptaste, comprueba que no tengas otra VPN activa: Android solo permite una a la "
                                 "vez."));
  }
  if (code == QLatin1String("MAX_CONNECTIONS_REACHED")) {
    return l.pick(QStringLiteral("Your plan is already in use on another device. Disconnect it first, or wait a few "
                                 "minutes if that device is switched off."),
                  QStringLiteral("Tu plan ya se está usando en otro dispositivo. Desconéctalo primero, o espera unos "
                                 "minutos si ese aparato está apagado."));
  }
  if (s.error) {
    if (auto text = nonBlankErrorText(*s.error, l)) return text;
  }
  return l.pick(QStringLiteral("Couldn't connect. Check your internet or try another server."),
                QStringLiteral("No se pudo conectar. Revisa tu internet o prueba otro servidor."));
}

// The lookup ignores case, so "mx" gives "Mexico" in English. A code outside the table is returned
// as it was passed, which keeps the title from being empty.
QString countryName(const QString& code, const AppLocalizations& l) {
  struct Names {
    const char* es;
    const char* en;
  };
  static const QHash<QString, Names> table{
      {QStringLiteral("US"), {"Estados Unidos", "United States"}}, {QStringLiteral("MX"), {"México", "Mexico"}},
      {QStringLiteral("ES"), {"España", "Spain"}},                 {QStringLiteral("BR"), {"Brasil", "Brazil"}},
      {QStringLiteral("DE"), {"Alemania", "Germany"}},             {QStringLiteral("NL"), {"Países Bajos", "Netherlands"}},
      {QStringLiteral("JP"), {"Japón", "Japan"}},                  {QStringLiteral("SG"), {"Singapur", "Singapore"}},
  };
  const auto it = table.constFind(code.toUpper());
  if (it == table.constEnd()) return code;
  return l.pick(QString::fromUtf8(it->en), QString::fromUtf8(it->es));
}

// When connected, the title is the city, else the country, else the general label. City Berlin
// with code DE gives the title "Berlin", the subtitle "Germany" and the accessible name "Berlin.
// Germany".
ServerSelectorLook serverSelectorLook(const std::optional<QString>& countryCode, const std::optional<QString>& city,
                                      bool connected, const AppLocalizations& l) {
  ServerSelectorLook look;
  look.connected = connected;
  const QString best = l.pick(QStringLiteral("Best server"), QStringLiteral("Mejor servidor"));
  // Any country or city passed in is ignored while disconnected, so a server from an earlier
  // connection is not shown as current.
  if (!connected) {
    look.title = best;
  } else {
    if (city) {
      look.title = *city;
    } else if (countryCode) {
      look.title = countryName(*countryCode, l);
    } else {
      look.title = best;
    }
    // The country becomes the subtitle only beside a city; without one it is already the title.
    if (city && countryCode) look.subtitle = countryName(*countryCode, l);
  }
  look.accessibleName = look.subtitle.isEmpty() ? look.title : look.title + QStringLiteral(". ") + look.subtitle;
  return look;
}

// Finds the city by comparing server names exactly and takes the first match. An unknown name
// gives no city, and the selector then shows the country.
std::optional<QString> resolveCity(const std::optional<QString>& serverName, const QVector<ServerDto>& servers) {
  if (!serverName) return std::nullopt;
  for (const ServerDto& s : servers) {
    if (s.name == *serverName) return s.city;
  }
  return std::nullopt;
}

ConnectViewModel::ConnectViewModel(QObject* parent) : QObject(parent) {
  // The set is copied, but its press flag is a shared pointer, so all view models built from the
  // installed set share one flag. With no valid set ui_ stays empty.
  if (const ConnectionUi* ui = ConnectionUi::installed(); ui && ui->valid()) ui_ = *ui;
  attach();
}

ConnectViewModel::ConnectViewModel(const ConnectionUi& ui, QObject* parent) : QObject(parent), ui_(ui) { attach(); }

ConnectViewModel::~ConnectViewModel() = default;

// Current values are read before the subscriptions are added, so the getters are correct from the
// start. Without dependencies only language changes are followed and the default state remains.
void ConnectViewModel::attach() {
  connect(&ActiveLocale::instance(), &ActiveLocale::changed, this, &ConnectViewModel::changed);
  if (!ui_) return;
  state_ = ui_->providers->currentState();
  showTransportDetails_ = ui_->providers->showTransportDetails.value();
  // The callbacks capture this, so the subscriptions are kept as members and must not outlive the
  // view model.
  subscriptions_.push_back(ui_->providers->states.subscribe([this](const ConnectionState& s) {
    state_ = s;
    emit changed();
  }));
  subscriptions_.push_back(ui_->providers->showTransportDetails.changes.subscribe([this](bool show) {
    showTransportDetails_ = show;
    emit changed();
  }));
  // The data line keeps the last figures while a refetch runs or after it failed.
  subscriptions_.push_back(ui_->bandwidthUsage->watch([this](const BandwidthUsageProvider::Value::Snapshot& s) {
    // An equal value is skipped, so a refetch that brings the same figures causes no update.
    if (s.value && s.value != usage_) {
      usage_ = s.value;
      emit changed();
    }
  }));
  // Takes over figures the provider already holds, so the data line need not wait for the next
  // fetch.
  if (const auto& s = ui_->bandwidthUsage->snapshot(); s.value) usage_ = s.value;
}

QString ConnectViewModel::statusDetailText() const { return statusDetail(state_, l10n()).value_or(QString()); }

bool ConnectViewModel::showRetryAndAllow() const {
  return state_.status == TunnelStatus::failed && state_.error &&
         state_.error->code() == QLatin1String("TUNNEL_PERMISSION_DENIED");
}

bool ConnectViewModel::showTransportBadge() const { return connected() && showTransportDetails_; }

ServerSelectorLook ConnectViewModel::server() const {
  // Reads the list without fetching it. Until it has loaded the city is unknown and the title is
  // the country.
  const QVector<ServerDto> servers = ui_ ? currentServers(*ui_->serverList) : QVector<ServerDto>{};
  return serverSelectorLook(state_.serverCountry, resolveCity(state_.serverName, servers), connected(), l10n());
}

QString ConnectViewModel::downloadText() const {
  // The counter reads zero unless connected, even if the state still carries statistics from
  // before.
  return AppFormat::bytes(connected() && state_.stats ? state_.stats->bytesIn : 0);
}

QString ConnectViewModel::uploadText() const {
  return AppFormat::bytes(connected() && state_.stats ? state_.stats->bytesOut : 0);
}

QString ConnectViewModel::timeText() const {
  if (!connected() || !state_.stats) return QStringLiteral("00:00");
  return AppFormat::duration(state_.stats->duration);
}

// Gives the kind as a string for the view; it runs the same calculation as usageText(), so the two
// agree.
QString ConnectViewModel::usageKind() const {
  if (!usage_) return QStringLiteral("none");
  switch (consumptionGuide(*usage_, l10n()).kind) {
    case ConsumptionGuide::Kind::exhausted: return QStringLiteral("exhausted");
    case ConsumptionGuide::Kind::runningLow: return QStringLiteral("runningLow");
    case ConsumptionGuide::Kind::used: return QStringLiteral("used");
    case ConsumptionGuide::Kind::none: break;
  }
  return QStringLiteral("none");
}

QString ConnectViewModel::usageText() const { return usage_ ? consumptionGuide(*usage_, l10n()).text : QString(); }

// The state is passed by value, so the whole press acts on the status at the time it was made.
void ConnectViewModel::toggle() { fireAndForget(handleConnectionToggle(state_)); }

QCoro::Task<void> ConnectViewModel::handleConnectionToggle(ConnectionState state) {
  if (!ui_) co_return;
  // A local copy keeps the callables and the press flag alive if the view model is destroyed
  // during an await.
  const ConnectionUi ui = *ui_;
  switch (state.status) {
    // A teardown is already running, so the press does nothing.
    case TunnelStatus::disconnecting:
      co_return;
    case TunnelStatus::connected:
    case TunnelStatus::connecting:
    case TunnelStatus::negotiating:
      // The task is not awaited: progress reaches the screen through the state stream. False means
      // the session is not preserved, unlike in a region change.
      fireAndForget(ui.actions.disconnect(false));
      co_return;
    default:
      break;
  }
  // While the identity is being fetched the status still looks idle, so the status alone could not
  // stop a second press. Every path from here on must clear the flag.
  if (*ui.pressRunning) co_return;
  *ui.pressRunning = true;
  // Used only for reporting errors; the connect itself goes on if the view model disappears.
  QPointer<ConnectViewModel> self(this);
  Result<DeviceIdentity> identity = co_await ui.actions.ensureIdentity();
  if (identity.isFailure()) {
    *ui.pressRunning = false;
    if (self) {
      emit self->snackBar(
          l10n().pick(QStringLiteral("Couldn't set up the device: "), QStringLiteral("No se pudo preparar el dispositivo: ")) +
              identity.error().message(),
          QStringLiteral("error"));
    }
    co_return;
  }
  co_await connectFlow(ui, identity.value(), true, self);
}

// Works only on its parameters, which are held by value in the coroutine. It is entered with the
// press flag set and clears it once the connect has started.
QCoro::Task<void> ConnectViewModel::connectFlow(ConnectionUi ui, DeviceIdentity identity, bool allowReregister,
                                                QPointer<ConnectViewModel> self) {
  ConnectionOptions options;
  options.preferredServerId = ui.providers->selectedServerId.value();
  options.preferredCountry = ui.providers->selectedCountry.value();
  // An explicit server or country wins; the stored region is consulted only when both are absent.
  if (!options.preferredServerId && !options.preferredCountry) {
    if (const auto region = regionFromKey(ui.selectedRegion->state())) {
      // May wait for a pending fetch. If the list is empty or has no server in the region, the
      // connect goes ahead without a preference.
      const QVector<ServerDto> servers = co_await currentOrPendingServers(*ui.serverList);
      if (const auto server = RegionClassifier::firstServerForRegion(servers, *region)) {
        options.preferredServerId = server->id;
        options.preferredCountry = server->countryCode;
      }
    }
  }
  // The task is started and held instead of being awaited at once, so the press flag can be
  // cleared while the connect is still running.
  auto connecting = ui.actions.connect(identity.deviceId, identity.publicKey, options);
  *ui.pressRunning = false;  // the state has left the idle statuses: a press now disconnects
  Result<void> result = co_await connecting;
  // Only an unknown device leads to another try. Other failures return silently here, since
  // statusDetail() words them from the connection state.
  if (!allowReregister || result.isSuccess() || result.error().code() != QLatin1String("DEVICE_NOT_FOUND")) co_return;
  *ui.pressRunning = true;
  // The flag is set again because the failed connect may have left an idle status, and a press
  // during registration would start a second attempt. The old registration is cleared before a new
  // identity is requested.
  co_await ui.actions.clearDeviceRegistration();
  Result<DeviceIdentity> again = co_await ui.actions.ensureIdentity();
  if (again.isFailure()) {
    *ui.pressRunning = false;
    if (self) {
      emit self->snackBar(l10n().pick(QStringLiteral("Couldn't re-register the device: "),
                                      QStringLiteral("No se pudo re-registrar el dispositivo: ")) +
                              again.error().message(),
                          QStringLiteral("error"));
    }
    co_return;
  }
  // Passing false limits this to one repeat: if the second connect also answers DEVICE_NOT_FOUND,
  // the flow ends. The nested call clears the press flag.
  co_await connectFlow(ui, again.value(), false, self);
}

}  // namespace tarnek

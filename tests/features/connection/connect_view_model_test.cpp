/*
 * Drives the connect screen's view model through presses, state changes and time, and checks the
 * texts it derives. ConnectionUiFixture stands in for the services: a test queues results and
 * delays in it, then reads back the calls, their arguments and their order. Time moves only when a
 * test advances the fixture's scheduler, so a step can be observed while it is still pending. A
 * press ensures a device identity, picks a server if a region asks for one, then connects. The
 * remaining tests call the text functions directly, in both languages.
 */
#include <gtest/gtest.h>

#include "core/utils/format.h"
#include "features/connection/domain/negotiation_cancel.h"
#include "features/connection/presentation/screens/connect_view_model.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "support/task_probe.h"
#include "features/connection/connection_ui_fixture.h"

namespace tarnek::testing {
namespace {

const AppLocalizations& en() { return AppLocalizations::english(); }
const AppLocalizations& es() { return AppLocalizations::spanish(); }

// Builds a state with just a status and an error; all other fields keep their defaults, so a row
// can't depend on a server, a protocol or a message.
ConnectionState stateOf(TunnelStatus status, std::optional<AppError> error = std::nullopt) {
  ConnectionState s;
  s.status = status;
  s.error = error;
  return s;
}

// The press by status: what reaches the manager.
TEST(ConnectViewModel, PressByStatus) {
  // Expected number of calls for one press. A row with all zeros means that the press is ignored.
  struct Case {
    TunnelStatus status;
    int ensures;
    int connects;
    int disconnects;
  };
  // Reconnecting counts as a fresh start: it ensures the identity and connects again. Connecting
  // and negotiating go the other way, so a press there cancels through a disconnect without
  // touching the identity.
  const std::vector<Case> cases{
      {TunnelStatus::disconnected, 1, 1, 0}, {TunnelStatus::failed, 1, 1, 0},
      {TunnelStatus::reconnecting, 1, 1, 0}, {TunnelStatus::connected, 0, 0, 1},
      {TunnelStatus::connecting, 0, 0, 1},   {TunnelStatus::negotiating, 0, 0, 1},
      {TunnelStatus::disconnecting, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ConnectionUiFixture f;
    // With no region set, the connect doesn't need the server list, which keeps this test to the
    // press itself.
    f.region.setRegion(std::nullopt);
    ConnectViewModel vm(f.ui());
    // The status under test goes in as an argument; no state is published through the fixture
    // first.
    auto probe = observe(vm.handleConnectionToggle(stateOf(c.status)));
    f.scheduler.advance(Millis(100));
    ASSERT_TRUE(probe->done);
    const std::string name = tunnelStatusName(c.status).toStdString();
    EXPECT_EQ(f.ensureCalls, c.ensures) << name;
    EXPECT_EQ(static_cast<int>(f.connects.size()), c.connects) << name;
    EXPECT_EQ(f.disconnects, c.disconnects) << name;
    // A disconnect asked for by the user must not preserve the session. The vector is compared as
    // a whole, so this also fixes the number of calls.
    if (c.disconnects) {
      EXPECT_EQ(f.disconnectPreserve, std::vector<bool>{false}) << name;
    }
    if (c.connects) {
      EXPECT_EQ(f.connectDevices, std::vector<QString>{"device-1"}) << name;
    }
  }
}

// The region preference counts only when neither server nor country is chosen.
TEST(ConnectViewModel, PreferredServerFromChoicesAndRegion) {
  // One set of choices and the preference that the connect must carry. An empty wanted value means
  // that the connect names no server or country at all.
  struct Case {
    const char* name;
    std::optional<QString> region;  // none: automatic
    std::optional<QString> serverId;
    std::optional<QString> country;
    bool listFails;
    std::optional<QString> wantServer;
    std::optional<QString> wantCountry;
  };
  // With "eu", jp-1 and ca-1 are skipped and de-1 is taken ahead of de-2, so list order decides
  // between equals. The Canadian server is listed as "ca" and must be matched and passed on in
  // that same lower case. A failed list fetch doesn't stop the connect; it just goes out without a
  // preference.
  const std::vector<Case> cases{
      {"europe picks the first German server", "eu", {}, {}, false, "de-1", "DE"},
      {"united states picks the Canadian one", "us", {}, {}, false, "ca-1", "ca"},
      {"automatic carries nothing", {}, {}, {}, false, {}, {}},
      {"list failed carries nothing", "eu", {}, {}, true, {}, {}},
      {"chosen server and country win", "eu", "jp-1", "JP", false, "jp-1", "JP"},
      {"a chosen country alone is used as it is", "eu", {}, "MX", false, {}, "MX"},
  };
  for (const Case& c : cases) {
    ConnectionUiFixture f;
    f.servers = {server("jp-1", "JP"), server("ca-1", "ca"), server("de-1", "DE"), server("de-2", "DE")};
    if (c.listFails) f.serverError = AppError(QStringLiteral("NETWORK_ERROR"), QStringLiteral("x"));
    // The 50 ms delay leaves the fetch unfinished at the 20 ms check below and finished by the
    // later one.
    f.serverDelay = Millis(50);
    f.region.setRegion(c.region);
    f.providers.selectedServerId.set(c.serverId);
    f.providers.selectedCountry.set(c.country);
    ConnectViewModel vm(f.ui());
    auto probe = observe(vm.handleConnectionToggle(stateOf(TunnelStatus::disconnected)));
    f.scheduler.advance(Millis(20));
    // The connect waits for the pending list fetch when a region needs it.
    const bool needsList = c.region && !c.serverId && !c.country;
    // At 20 ms a row that needs the list must not have connected yet, while the other rows must
    // have.
    EXPECT_EQ(f.connects.empty(), needsList) << c.name;
    f.scheduler.advance(Millis(200));
    ASSERT_TRUE(probe->done) << c.name;
    ASSERT_EQ(f.connects.size(), 1u) << c.name;
    EXPECT_EQ(f.connects[0].preferredServerId, c.wantServer) << c.name;
    EXPECT_EQ(f.connects[0].preferredCountry, c.wantCountry) << c.name;
    EXPECT_FALSE(f.connects[0].preserveSession) << c.name;
    // Rows that can do without the list must not fetch it, even though a region is set in two of
    // them.
    EXPECT_EQ(f.serverFetches, needsList ? 1 : 0) << c.name;
  }
}

// Watching the provider and running the pending work loads the list before the press. The connect
// must then happen inside the call itself, which is why it is checked before the scheduler moves.
// The one fetch counted is the one made for the watch.
TEST(ConnectViewModel, LoadedListIsUsedWithoutAnotherFetch) {
  ConnectionUiFixture f;
  f.servers = {server("nl-1", "NL")};
  auto watch = f.serverList.watch([](const auto&) {});
  f.scheduler.runPending();
  f.region.setRegion(QStringLiteral("eu"));
  ConnectViewModel vm(f.ui());
  auto probe = observe(vm.handleConnectionToggle(stateOf(TunnelStatus::disconnected)));
  ASSERT_EQ(f.connects.size(), 1u);  // no wait at all
  EXPECT_EQ(f.connects[0].preferredServerId, QStringLiteral("nl-1"));
  EXPECT_EQ(f.serverFetches, 1);
  f.scheduler.advance(Millis(100));
  EXPECT_TRUE(probe->done);
}

// DEVICE_NOT_FOUND re-registers at most once per press.
TEST(ConnectViewModel, DeviceNotFoundReRegistersOncePerPress) {
  const AppError notFound(QStringLiteral("DEVICE_NOT_FOUND"), QStringLiteral("no existe"));
  // Results are handed out in order, one for each connect. The wanted clears count how often the
  // stored identity was thrown away.
  struct Case {
    const char* name;
    std::vector<Result<void>> results;
    int wantConnects;
    int wantClears;
  };
  // In the second row both connects fail with the same code. The limit of one re-registration
  // stops the press at two connects and one clear, where a plain retry loop would go on.
  const std::vector<Case> cases{
      {"once then success", {Failure{notFound}, Success<void>{}}, 2, 1},
      {"twice: left to the state", {Failure{notFound}, Failure{notFound}}, 2, 1},
      {"other failure: no re-registration", {fail("TIMEOUT", "t")}, 1, 0},
  };
  for (const Case& c : cases) {
    ConnectionUiFixture f;
    f.region.setRegion(std::nullopt);
    f.connectResults.assign(c.results.begin(), c.results.end());
    // The second identity differs from the first, so the device check below proves that the retry
    // uses the new registration and not the one the service has just rejected.
    f.identities = {Success{DeviceIdentity{"device-1", "pub"}}, Success{DeviceIdentity{"device-2", "pub"}}};
    ConnectViewModel vm(f.ui());
    QSignalSpy snacks(&vm, &ConnectViewModel::snackBar);
    auto probe = observe(vm.handleConnectionToggle(stateOf(TunnelStatus::disconnected)));
    f.scheduler.advance(Millis(200));
    ASSERT_TRUE(probe->done) << c.name;
    EXPECT_EQ(static_cast<int>(f.connects.size()), c.wantConnects) << c.name;
    EXPECT_EQ(f.clearCalls, c.wantClears) << c.name;
    if (c.wantConnects == 2) {
      // The order matters: the old identity must be cleared before the second ensure, or that
      // ensure could return the same device again.
      EXPECT_EQ(f.calls, (std::vector<QString>{"ensure", "connect", "clear", "ensure", "connect"})) << c.name;
      EXPECT_EQ(f.connectDevices, (std::vector<QString>{"device-1", "device-2"})) << c.name;
    }
    // Even when the last connect fails there is no snack bar, because connect failures are shown
    // through the connection state.
    EXPECT_EQ(snacks.count(), 0) << c.name;
  }
}

// Failures to get an identity happen outside the connection state, so they are told through the
// snack bar: a translated lead-in followed by the error's own message as it came.
TEST(ConnectViewModel, SetUpFailuresShowTheErrorsOwnMessage) {
  // The view model takes its language from this shared instance, so the test chooses English here
  // and sets Spanish again at the end.
  ActiveLocale::instance().setLanguage(QStringLiteral("en"));
  {
    ConnectionUiFixture f;
    f.identities = {fail("NETWORK_ERROR", "sin red")};
    ConnectViewModel vm(f.ui());
    QSignalSpy snacks(&vm, &ConnectViewModel::snackBar);
    auto probe = observe(vm.handleConnectionToggle(stateOf(TunnelStatus::disconnected)));
    f.scheduler.advance(Millis(100));
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0].toString(), QStringLiteral("Couldn't set up the device: sin red"));
    EXPECT_EQ(snacks[0][1].toString(), QStringLiteral("error"));
    // Without an identity nothing may connect, and the status must stay disconnected rather than
    // turn to failed.
    EXPECT_TRUE(f.connects.empty());
    EXPECT_EQ(f.providers.currentState().status, TunnelStatus::disconnected);
  }
  {
    ConnectionUiFixture f;
    f.region.setRegion(std::nullopt);
    f.connectResults = {fail("DEVICE_NOT_FOUND", "x")};
    // The first identity works and the connect is refused; getting the replacement then fails.
    // This must use the re-register text, not the set-up text, and must not try a second connect.
    f.identities = {Success{DeviceIdentity{"device-1", "pub"}}, fail("SERVICE_DOWN", "caído")};
    ConnectViewModel vm(f.ui());
    QSignalSpy snacks(&vm, &ConnectViewModel::snackBar);
    auto probe = observe(vm.handleConnectionToggle(stateOf(TunnelStatus::disconnected)));
    f.scheduler.advance(Millis(100));
    ASSERT_EQ(snacks.count(), 1);
    EXPECT_EQ(snacks[0][0].toString(), QStringLiteral("Couldn't re-register the device: caído"));
    EXPECT_EQ(f.connects.size(), 1u);
  }
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
}

// The view model is destroyed while the identity call is still waiting. When the failure arrives
// at 50 ms, the pending work must cope with the missing screen. The single ensure shows that the
// press had really started.
TEST(ConnectViewModel, NoSnackBarOnceTheScreenIsGone) {
  ConnectionUiFixture f;
  f.identityDelay = Millis(50);
  f.identities = {fail("NETWORK_ERROR", "sin red")};
  auto vm = std::make_unique<ConnectViewModel>(f.ui());
  // The counter is declared outside the view model's lifetime, so it can still be read after the
  // reset.
  int snacks = 0;
  QObject::connect(vm.get(), &ConnectViewModel::snackBar, [&] { ++snacks; });
  vm->toggle();
  vm.reset();
  f.scheduler.advance(Millis(100));
  EXPECT_EQ(snacks, 0);
  EXPECT_EQ(f.ensureCalls, 1);
}

// The presses fall at 0, 10 and 20 ms, while the identity needs 50 ms, so all three arrive before
// the first connect. Without a guard each would start its own.
TEST(ConnectViewModel, TwoPressesWhileTheIdentityIsEnsuredGiveOneConnect) {
  ConnectionUiFixture f;
  f.region.setRegion(std::nullopt);
  f.identityDelay = Millis(50);
  ConnectViewModel vm(f.ui());
  vm.toggle();
  f.scheduler.advance(Millis(10));
  vm.toggle();  // still disconnected on screen
  f.scheduler.advance(Millis(10));
  // The third press comes from a second view model, so the guard can't be a member of one screen:
  // it must be shared between them.
  ConnectViewModel other(f.ui());  // a rebuilt screen shares the guard
  other.toggle();
  f.scheduler.advance(Millis(200));
  EXPECT_EQ(f.ensureCalls, 1);
  EXPECT_EQ(f.connects.size(), 1u);
  // Confirms that the single connect finished, which also shows that the guard lets go: the next
  // press is accepted and disconnects.
  EXPECT_EQ(f.providers.currentState().status, TunnelStatus::connected);
  // Once the connect is under way a press disconnects.
  vm.toggle();
  f.scheduler.advance(Millis(50));
  EXPECT_EQ(f.disconnects, 1);
}

// A superseded attempt was replaced by a newer action, so its failure is not news to the user: it
// gives no snack bar and no detail line.
TEST(ConnectViewModel, SupersededFailureShowsNothing) {
  ConnectionUiFixture f;
  f.region.setRegion(std::nullopt);
  f.connectResults = {supersededFailure()};
  ConnectViewModel vm(f.ui());
  QSignalSpy snacks(&vm, &ConnectViewModel::snackBar);
  auto probe = observe(vm.handleConnectionToggle(stateOf(TunnelStatus::disconnected)));
  f.scheduler.advance(Millis(100));
  EXPECT_EQ(snacks.count(), 0);
  EXPECT_EQ(vm.statusDetailText(), QString());
  // An ordinary failed state falls back to a general text, so the superseded code needs its own
  // exception; the failed status here would expose its absence.
  for (TunnelStatus s : {TunnelStatus::failed, TunnelStatus::disconnected}) {
    EXPECT_FALSE(statusDetail(stateOf(s, AppError(kSupersededCode, QStringLiteral("m"))), en()).has_value());
  }
}

TEST(ConnectViewModel, StatusDetailTexts) {
  // Sets the key and the free message separately, so that a row can give both and show which one
  // wins.
  auto withKey = [](TunnelStatus s, std::optional<ConnectionStatusMessage> key, std::optional<QString> message) {
    ConnectionState st;
    st.status = s;
    st.negotiationMessageKey = key;
    st.negotiationMessage = message;
    return st;
  };
  // Two names, to show how they are joined with a comma inside the sentence.
  ConnectionState displaced;
  displaced.status = TunnelStatus::connected;
  displaced.displacedDevices = {QStringLiteral("Laptop"), QStringLiteral("Phone")};
  struct Case {
    const char* name;
    ConnectionState state;
    std::optional<QString> english;
    std::optional<QString> spanish;
  };
  // The status decides first which fields count: an error is ignored while disconnecting, for
  // example. While a connection is being set up, a key beats a message, and the default text is
  // used when both are absent. Known Spanish negotiator lines are translated for English, even
  // with a variable part such as wireguard/udp, while unknown ones pass through as sent. A blank
  // error counts as none, which means no text when disconnected but the general text when failed.
  const std::vector<Case> cases{
      {"disconnected, no error", stateOf(TunnelStatus::disconnected), {}, {}},
      {"disconnected, blank error", stateOf(TunnelStatus::disconnected, AppError("ODD", "  ")), {}, {}},
      {"disconnected, error", stateOf(TunnelStatus::disconnected, AppError("ODD", "Algo")), "Algo", "Algo"},
      {"connecting default", stateOf(TunnelStatus::connecting), "Connecting and bypassing blocks…",
       "Conectando y esquivando bloqueos…"},
      {"key wins over message", withKey(TunnelStatus::reconnecting, ConnectionStatusMessage::switchingProtocol, "m"),
       "Switching protocol…", "Cambiando de protocolo…"},
      {"unknown message as sent", withKey(TunnelStatus::negotiating, {}, "Probando WireGuard"), "Probando WireGuard",
       "Probando WireGuard"},
      {"negotiator's line", withKey(TunnelStatus::negotiating, {}, "Intentando wireguard/udp..."),
       "Trying wireguard/udp...", "Intentando wireguard/udp..."},
      {"fixed negotiator line", withKey(TunnelStatus::connecting, {}, "Intentando conexión ofuscada..."),
       "Trying an obfuscated connection...", "Intentando conexión ofuscada..."},
      {"protected", withKey(TunnelStatus::connecting, ConnectionStatusMessage::retryingProtected, {}),
       "Connection protected: retrying…", "Conexión protegida: reintentando…"},
      {"connected, nobody displaced", stateOf(TunnelStatus::connected), {}, {}},
      {"connected, two displaced", displaced, "Laptop, Phone was disconnected to make room for you.",
       "Se desconectó Laptop, Phone para dejarte sitio."},
      {"disconnecting", stateOf(TunnelStatus::disconnecting, AppError("ODD", "x")), {}, {}},
      {"failed, max connections", stateOf(TunnelStatus::failed, AppError("MAX_CONNECTIONS_REACHED", "x")),
       "Your plan is already in use on another device. Disconnect it first, or wait a few minutes if that device is "
       "switched off.",
       "Tu plan ya se está usando en otro dispositivo. Desconéctalo primero, o espera unos minutos si ese aparato "
       "está apagado."},
      {"failed, blank", stateOf(TunnelStatus::failed, AppError("ODD", " ")),
       "Couldn't connect. Check your internet or try another server.",
       "No se pudo conectar. Revisa tu internet o prueba otro servidor."},
      {"failed, no error", stateOf(TunnelStatus::failed), "Couldn't connect. Check your internet or try another server.",
       "No se pudo conectar. Revisa tu internet o prueba otro servidor."},
      {"failed, own message", stateOf(TunnelStatus::failed, AppError("ODD", "Servidor lleno")), "Servidor lleno",
       "Servidor lleno"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(statusDetail(c.state, en()), c.english) << c.name;
    EXPECT_EQ(statusDetail(c.state, es()), c.spanish) << c.name;
  }
  // Compares just the part that names the button, so the rest of the sentence may change without
  // breaking this test.
  EXPECT_TRUE(statusDetail(stateOf(TunnelStatus::failed, AppError("TUNNEL_PERMISSION_DENIED", "x")), en())
                  ->contains(QStringLiteral("Tap \"Retry and allow\"")));
}

TEST(ConnectViewModel, ConsumptionGuide) {
  // Takes the four fields that these rows vary; everything else in the usage record stays at its
  // default.
  auto usage = [](bool throttled, std::optional<double> pct, std::int64_t bytes, std::optional<std::int64_t> capGb) {
    BandwidthUsageDto u;
    u.isThrottled = throttled;
    u.percentageUsed = pct;
    u.bytesUsed = bytes;
    u.dataCapGb = capGb;
    return u;
  };
  using K = ConsumptionGuide::Kind;
  struct Case {
    BandwidthUsageDto u;
    K kind;
    QString english;
    QString spanish;
  };
  // One gigabyte is 1024 × 1024 × 1024 bytes here, so this count must print as 1.00 GB.
  const std::int64_t gb = 1073741824;
  // The rows fix the order of the checks. Throttled or at least 100% is exhausted, even with 0
  // bytes used; then 0 bytes gives none, even at 50%; then 80% or more is running low; the rest is
  // plain use, with the cap added if there is one. The share left is shown as a whole number: 81.5
  // leaves 18.5, shown as 19, and 99.5 leaves 0.5, shown as 1 rather than 0.
  const std::vector<Case> cases{
      {usage(true, 10, gb, 5), K::exhausted, {}, {}},
      {usage(false, 100, gb, 5), K::exhausted, {}, {}},
      {usage(false, 120, 0, {}), K::exhausted, {}, {}},
      {usage(false, 50, 0, 5), K::none, {}, {}},
      {usage(false, 81.5, gb, 5), K::runningLow, "You have 19% of your data left", "Te queda el 19% de tus datos"},
      {usage(false, 85.4, gb, 5), K::runningLow, "You have 15% of your data left", "Te queda el 15% de tus datos"},
      {usage(false, 80, gb, {}), K::runningLow, "You have 20% of your data left", "Te queda el 20% de tus datos"},
      {usage(false, 99.5, gb, {}), K::runningLow, "You have 1% of your data left", "Te queda el 1% de tus datos"},
      {usage(false, {}, gb, {}), K::used, "Data used: 1.00 GB", "Datos usados: 1.00 GB"},
      {usage(false, 79.9, gb, 10), K::used, "Data used: 1.00 GB / 10 GB", "Datos usados: 1.00 GB / 10 GB"},
  };
  for (const Case& c : cases) {
    const ConsumptionGuide g = consumptionGuide(c.u, en());
    EXPECT_EQ(g.kind, c.kind) << c.u.toString().toStdString();
    EXPECT_EQ(g.text, c.english) << c.u.toString().toStdString();
    EXPECT_EQ(consumptionGuide(c.u, es()).text, c.spanish);
  }
}

TEST(ConnectViewModel, ServerCard) {
  // Country code and city can each be absent, and the connected flag decides whether they are used
  // at all.
  struct Case {
    std::optional<QString> code;
    std::optional<QString> city;
    bool connected;
    QString title;
    QString subtitle;
    QString accessible;
  };
  // While not connected, the card offers the best server even if a city is known. Once connected,
  // the city is the title and the country the subtitle; without a city, the country moves up to
  // the title. A lower-case "de" still finds Germany, and a code without a known name, such as FI,
  // is shown as it is.
  const std::vector<Case> cases{
      {"DE", "Frankfurt", false, "Best server", "", "Best server"},
      {"de", "Frankfurt", true, "Frankfurt", "Germany", "Frankfurt. Germany"},
      {"de", {}, true, "Germany", "", "Germany"},
      {"FI", {}, true, "FI", "", "FI"},
      {{}, "Tokyo", true, "Tokyo", "", "Tokyo"},
      {{}, {}, true, "Best server", "", "Best server"},
  };
  for (const Case& c : cases) {
    const ServerSelectorLook look = serverSelectorLook(c.code, c.city, c.connected, en());
    EXPECT_EQ(look.title, c.title);
    EXPECT_EQ(look.subtitle, c.subtitle);
    EXPECT_EQ(look.accessibleName, c.accessible);
  }
  EXPECT_EQ(countryName(QStringLiteral("nl"), es()), QStringLiteral("Países Bajos"));
  EXPECT_EQ(countryName(QStringLiteral("jp"), en()), QStringLiteral("Japan"));
  // Two names that differ just in case: a search that ignored case and took the first match would
  // give Berlin, but "alpha" must give Munich.
  const QVector<ServerDto> list{server("a", "DE", "Berlin", "Alpha"), server("b", "DE", "Munich", "alpha")};
  EXPECT_EQ(resolveCity(QStringLiteral("alpha"), list), QStringLiteral("Munich"));
  EXPECT_FALSE(resolveCity(QStringLiteral("Beta"), list).has_value());
  EXPECT_FALSE(resolveCity(std::nullopt, list).has_value());
}

// Checks that published states and a settings change reach the view model's properties without a
// press or a reload.
TEST(ConnectViewModel, ScreenFollowsTheStateAndTheSwitch) {
  ActiveLocale::instance().setLanguage(QStringLiteral("en"));
  ConnectionUiFixture f;
  // The list is loaded first because the state carries a server name and not a city: "DE Frankfurt
  // 1" becomes Frankfurt by looking it up there.
  f.servers = {server("de-1", "DE", "Frankfurt", "DE Frankfurt 1")};
  auto watch = f.serverList.watch([](const auto&) {});
  f.scheduler.runPending();
  ConnectViewModel vm(f.ui());
  EXPECT_EQ(vm.downloadText(), QStringLiteral("0 B"));
  EXPECT_EQ(vm.timeText(), QStringLiteral("00:00"));
  ConnectionState::Changes c;
  c.serverName = QStringLiteral("DE Frankfurt 1");
  c.serverCountry = QStringLiteral("DE");
  c.protocol = VpnProtocol::wireguard;
  c.engineCoverage = TunnelCoverage::systemProxyOnly;
  // Download comes before upload: 2048 bytes show as 2.0 KB and 1024 as 1.0 KB. The time is 65
  // seconds.
  c.stats = ByteStats{2048, 1024, std::chrono::milliseconds(65000)};
  f.publish(TunnelStatus::connected, c);
  EXPECT_EQ(vm.status(), QStringLiteral("connected"));
  EXPECT_TRUE(vm.showProxyNote());
  EXPECT_TRUE(vm.showTransportBadge());
  EXPECT_TRUE(vm.hasProtocol());
  EXPECT_EQ(vm.serverTitle(), QStringLiteral("Frankfurt"));
  EXPECT_EQ(vm.serverSubtitle(), QStringLiteral("Germany"));
  EXPECT_EQ(vm.downloadText(), QStringLiteral("2.0 KB"));
  EXPECT_EQ(vm.uploadText(), QStringLiteral("1.0 KB"));
  EXPECT_EQ(vm.timeText(), AppFormat::duration(std::chrono::milliseconds(65000)));
  // The switch must hide the badge at once, while the connection and its protocol stay as they
  // were.
  f.providers.showTransportDetails.set(false);
  EXPECT_FALSE(vm.showTransportBadge());
  // This error offers the retry that asks for permission again, besides marking the detail line as
  // an error.
  ConnectionState::Changes denied;
  denied.error = AppError(QStringLiteral("TUNNEL_PERMISSION_DENIED"), QStringLiteral("x"));
  f.publish(TunnelStatus::failed, denied);
  EXPECT_TRUE(vm.showRetryAndAllow());
  EXPECT_TRUE(vm.statusDetailIsError());
  EXPECT_EQ(vm.downloadText(), QStringLiteral("0 B"));  // not connected
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
}

// Follows one screen through three fetches: on opening, after 60 seconds, and when the connection
// settles.
TEST(ConnectViewModel, UsageRefreshesEvery60sAndOnSettlingAndKeepsTheLastFigures) {
  ConnectionUiFixture f;
  BandwidthUsageDto first;
  first.bytesUsed = 1073741824;
  BandwidthUsageDto second = first;
  second.percentageUsed = 90;
  // The queued answers give each fetch its own mark: no percentage reads as used, 90% as running
  // low, and the last one fails.
  f.bandwidth.results = {Success{first}, Success{second},
                         Result<BandwidthUsageDto>(fail("FORBIDDEN", "no"))};
  auto vm = std::make_unique<ConnectViewModel>(f.ui());
  f.scheduler.runPending();
  EXPECT_EQ(f.bandwidth.calls, 1);
  EXPECT_EQ(vm->usageKind(), QStringLiteral("used"));
  // Stops one second short of the period to show that no refresh comes early; the next second
  // completes it.
  f.scheduler.advance(Millis(59000));
  EXPECT_EQ(f.bandwidth.calls, 1);
  f.scheduler.advance(Millis(1000));
  EXPECT_EQ(f.bandwidth.calls, 2);
  EXPECT_EQ(vm->usageKind(), QStringLiteral("runningLow"));
  f.publish(TunnelStatus::connected);  // settles: fetched at once
  f.scheduler.runPending();
  EXPECT_EQ(f.bandwidth.calls, 3);
  EXPECT_EQ(vm->usageKind(), QStringLiteral("runningLow"));  // the failed refetch keeps the figures
  // Two full periods pass after the screen is gone, so a timer left running would raise the count
  // above 3.
  vm.reset();  // unwatched: no timer
  f.scheduler.advance(Millis(120000));
  EXPECT_EQ(f.bandwidth.calls, 3);
}

}  // namespace
}  // namespace tarnek::testing

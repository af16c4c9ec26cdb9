/*
 * Drives a ProtocolSheetViewModel through faked switching dependencies and checks the badge, the
 * tiles, the pin switch and the snack bars that come out. The fakes read their answers from
 * fixture fields and record the calls they get there, so a test steers the model and inspects it
 * through the same object. Switch and pin requests are coroutines that sleep on a manual clock,
 * which leaves the model pending until the test advances 300 ms or 100 ms. The usual order is
 * make, connectWith, open, then select or setPin, then advance.
 */
#include <gtest/gtest.h>

#include "core/async/manual_scheduler.h"
#include "core/l10n/active_locale.h"
#include "features/connection/presentation/protocol_sheet_view_model.h"
#include "support/connection_harness.h"

using namespace tarnek;
using tarnek::testing::testProfile;

namespace {

struct Snack {
  QString text;
  SnackBarController::Kind kind;
};

class ProtocolSheetTest : public ::testing::Test {
 protected:
  void SetUp() override { ActiveLocale::instance().setLanguage("en"); }
  // The locale is one shared instance, so a language chosen here would otherwise leak into tests
  // that run later in the same process.
  void TearDown() override { ActiveLocale::instance().setLanguage("es"); }

  // The lambdas capture the fixture and read its fields at call time, so changing inForce, stored
  // or switchAnswer after this call still reaches the model. The model must not outlive the
  // fixture.
  std::unique_ptr<ProtocolSheetViewModel> make() {
    ProtocolSwitching deps;
    deps.currentState = [this] { return state; };
    deps.states = &states;
    deps.pinnedProtocol = [this] { return inForce; };
    deps.persistedPinnedProtocol = [this] { return stored; };
    deps.switchToProtocol = [this](VpnProtocol p, bool pin) -> QCoro::Task<Result<void>> {
      // Recorded before the first suspension, so a test can check the request right after
      // select(), while the answer is still 300 ms away.
      switches.push_back({p, pin});
      co_await scheduler.sleep(Millis{300});
      // Read after the sleep: the model gets the value that is set when the clock reaches 300 ms,
      // not the one at the press.
      co_return switchAnswer;
    };
    deps.setProtocolPin = [this](bool pin) -> QCoro::Task<std::optional<VpnProtocol>> {
      pins.push_back(pin);
      co_await scheduler.sleep(Millis{100});
      // An unpin request answers nullopt whatever pinAnswer holds.
      co_return pin ? pinAnswer : std::nullopt;
    };
    deps.supportsProtocol = [this](VpnProtocol p) { return !unsupported.contains(p); };
    deps.showSnackBar = [this](const QString& text, SnackBarController::Kind kind) { snacks.push_back({text, kind}); };
    auto vm = std::make_unique<ProtocolSheetViewModel>();
    QObject::connect(vm.get(), &ProtocolSheetViewModel::closeRequested, [this] { ++closes; });
    vm->attach(std::move(deps));
    return vm;
  }

  // Stores the state before publishing it, so currentState() and the stream agree for a model that
  // reads either one.
  void connectWith(QVector<ConnectionProfile> profiles, VpnProtocol active = VpnProtocol::wireguard) {
    state = state.copyWith({.status = TunnelStatus::connected, .protocol = active, .availableProfiles = profiles});
    states.publish(state);
  }

  // Reduces the tiles to their keys in order, so one list comparison checks both which tiles exist
  // and how they are sorted.
  static QStringList keys(const QVariantList& tiles) {
    QStringList out;
    for (const auto& t : tiles) out << t.toMap()["key"].toString();
    return out;
  }

  ManualScheduler scheduler;
  ConnectionState state = ConnectionState::initial();
  Broadcast<ConnectionState> states;
  // Either this or stored is enough for the pin switch to start on. Neither one drives the badge,
  // which follows the published state.
  std::optional<VpnProtocol> inForce;
  std::optional<VpnProtocol> stored;
  Result<void> switchAnswer = Success<void>{};
  std::optional<VpnProtocol> pinAnswer = VpnProtocol::wireguard;
  QVector<VpnProtocol> unsupported;
  std::vector<std::pair<VpnProtocol, bool>> switches;
  std::vector<bool> pins;
  std::vector<Snack> snacks;
  int closes = 0;
};

const auto wg = [] { return testProfile("wireguard", 1); };
const auto awg = [] { return testProfile("amneziawg", 2, "amneziawg"); };
const auto tls = [] { return testProfile("websocket", 3, "tls"); };

}  // namespace

TEST_F(ProtocolSheetTest, BadgeByProtocolStatusAndProfiles) {
  auto vm = make();
  EXPECT_FALSE(vm->badgeVisible());
  // Opening the sheet needs a connected status and more than one offered protocol. Row two fails
  // with its single profile and row three because it is reconnecting; row four is row three with
  // connected status, and it opens.
  struct Case {
    VpnProtocol protocol;
    TunnelStatus status;
    QVector<ConnectionProfile> profiles;
    const char* name;
    const char* colour;
    const char* icon;
    bool opens;
  } cases[] = {
      {VpnProtocol::wireguard, TunnelStatus::connected, {wg(), awg()}, "WireGuard", "#88171A", "speed", true},
      {VpnProtocol::amneziaWg, TunnelStatus::connected, {awg()}, "AmneziaWG", "#6A1B9A", "security", false},
      {VpnProtocol::websocket, TunnelStatus::reconnecting, {wg(), tls()}, "WebSocket TLS", "#00695C", "lock", false},
      {VpnProtocol::websocket, TunnelStatus::connected, {wg(), tls()}, "WebSocket TLS", "#00695C", "lock", true},
  };
  for (const auto& c : cases) {
    state = state.copyWith({.status = c.status, .protocol = c.protocol, .availableProfiles = c.profiles});
    states.publish(state);
    EXPECT_TRUE(vm->badgeVisible());
    EXPECT_EQ(vm->badgeName(), c.name);
    EXPECT_EQ(vm->badgeColor(), c.colour);
    EXPECT_EQ(vm->badgeIcon(), c.icon);
    EXPECT_EQ(vm->badgeOpensSheet(), c.opens) << c.name;
    // The prefix is added only when the badge can be pressed; otherwise the bare protocol name is
    // the accessible name.
    EXPECT_EQ(vm->badgeAccessibleName(), c.opens ? QString("Connection protocol: ") + c.name : QString(c.name));
  }
  EXPECT_FALSE(vm->badgePinned());
  // The pin mark comes from pinnedProtocol in the published state; inForce stays empty here and
  // the mark still appears.
  state = state.copyWith({.pinnedProtocol = VpnProtocol::websocket});
  states.publish(state);
  EXPECT_TRUE(vm->badgePinned());
}

// Tiles keep a fixed order whatever order the profiles arrive in, and duplicates collapse: wg,
// awg, wg gives two tiles. The line below names the supported protocols that have no tile, and it
// is empty when there are no profiles.
TEST_F(ProtocolSheetTest, TilesAndTheNotOfferedLine) {
  struct Case {
    const char* name;
    QVector<ConnectionProfile> profiles;
    QVector<VpnProtocol> unsupported;
    QStringList tiles;
    QString notOffered;
  } cases[] = {
      {"all three", {tls(), wg(), awg()}, {}, {"wireguard", "amneziaWg", "websocket"}, ""},
      {"no TLS offered", {wg(), awg(), wg()}, {}, {"wireguard", "amneziaWg"},
       "This server does not offer TLS Tunnel / Xray. Another location may."},
      {"only WireGuard", {wg()}, {}, {"wireguard"},
       "This server does not offer AmneziaWG, TLS Tunnel / Xray. Another location may."},
      {"unsupported ones are neither tiles nor named", {wg()}, {VpnProtocol::amneziaWg}, {"wireguard"},
       "This server does not offer TLS Tunnel / Xray. Another location may."},
      {"no profiles", {}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    unsupported = c.unsupported;
    auto vm = make();
    connectWith(c.profiles);
    vm->open();
    EXPECT_EQ(keys(vm->tiles()), c.tiles) << c.name;
    EXPECT_EQ(vm->notOfferedText(), c.notOffered) << c.name;
  }
  // This part does not call open(), so texts and tiles must be ready as soon as a state with
  // profiles is published.
  ActiveLocale::instance().setLanguage("es");
  unsupported.clear();
  auto vm = make();
  connectWith({wg(), awg()});
  EXPECT_EQ(vm->notOfferedText(), "Este servidor no ofrece TLS Tunnel / Xray. Puede que otro país sí.");
  EXPECT_EQ(vm->title(), "Protocolo de conexión");
  EXPECT_EQ(vm->pinLabel(), "Fijar este protocolo");
  EXPECT_EQ(vm->tiles()[1].toMap()["accessibleName"].toString(), "AmneziaWG. Ofuscado (evade DPI)");
}

// Recommended and active are independent marks: WireGuard keeps the recommendation while AmneziaWG
// is in use. The active tile stays enabled.
TEST_F(ProtocolSheetTest, TileMarksTheActiveOneAndTheRecommendedOne) {
  auto vm = make();
  connectWith({wg(), awg()}, VpnProtocol::amneziaWg);
  vm->open();
  const auto tiles = vm->tiles();
  const auto first = tiles[0].toMap();
  const auto second = tiles[1].toMap();
  EXPECT_TRUE(first["recommended"].toBool());
  EXPECT_FALSE(first["active"].toBool());
  EXPECT_EQ(first["description"].toString(), "The fastest (recommended)");
  EXPECT_EQ(first["accessibleName"].toString(), "WireGuard. The fastest (recommended)");
  EXPECT_FALSE(second["recommended"].toBool());
  EXPECT_TRUE(second["active"].toBool());
  EXPECT_TRUE(second["enabled"].toBool());
}

// One source with a value turns the switch on, whichever protocol it names. Taking over that value
// is not a user flip, so it must not make the sheet busy.
TEST_F(ProtocolSheetTest, SwitchStartsFromThePinInForceOrStored) {
  struct Case {
    std::optional<VpnProtocol> inForce, stored;
    bool pin;
  } cases[] = {{std::nullopt, std::nullopt, false},
               {VpnProtocol::amneziaWg, std::nullopt, true},
               {std::nullopt, VpnProtocol::websocket, true}};
  for (const auto& c : cases) {
    inForce = c.inForce;
    stored = c.stored;
    auto vm = make();
    vm->open();
    EXPECT_EQ(vm->pin(), c.pin);
    EXPECT_FALSE(vm->busy());
  }
}

// The reminder about WireGuard is left out when WireGuard itself was chosen, and the pinned note
// comes last. The websocket key appears under its option label here, not under the "WebSocket TLS"
// name that the badge uses.
TEST_F(ProtocolSheetTest, SuccessSnacksByOptionAndPin) {
  struct Case {
    const char* key;
    bool pin;
    QString text;
  } cases[] = {
      {"wireguard", false, "Connected via WireGuard."},
      {"wireguard", true, "Connected via WireGuard. Protocol pinned."},
      {"amneziaWg", false, "Connected via AmneziaWG. Remember: WireGuard is the fastest."},
      {"websocket", true, "Connected via TLS Tunnel / Xray. Remember: WireGuard is the fastest. Protocol pinned."},
  };
  for (const auto& c : cases) {
    // The recorders belong to the fixture, so without clearing them the previous row's entries
    // would break the size checks.
    snacks.clear();
    switches.clear();
    closes = 0;
    // The pin flag reaches select() by way of open(), which reads inForce. The old pin names
    // WireGuard, yet the last row passes the flag along with websocket.
    inForce = c.pin ? std::optional(VpnProtocol::wireguard) : std::nullopt;
    auto vm = make();
    connectWith({wg(), awg(), tls()});
    vm->open();
    vm->select(c.key);
    EXPECT_TRUE(vm->busy());
    // The first tile is checked whichever key was pressed, which shows that the lock covers the
    // sheet and not just the chosen tile.
    EXPECT_FALSE(vm->tiles()[0].toMap()["enabled"].toBool());
    ASSERT_EQ(switches.size(), 1u);
    EXPECT_EQ(switches[0].second, c.pin);
    scheduler.advance(Millis{300});
    ASSERT_EQ(snacks.size(), 1u) << c.key;
    EXPECT_EQ(snacks[0].text, c.text);
    EXPECT_EQ(snacks[0].kind, SnackBarController::Kind::normal);
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(vm->shown());
  }
}

// Known codes map to a fixed text and drop the error's own message "x"; an unmapped code shows its
// message as it came. The sheet stays open and stops being busy, so another choice can be made.
TEST_F(ProtocolSheetTest, FailuresKeepTheSheetOpen) {
  struct Case {
    AppError error;
    QString en;
  } cases[] = {
      {AppError("NO_MULTI_PROFILE", "x"), "Manual protocol switching is not available."},
      {AppError("PROTOCOL_NOT_AVAILABLE", "x"), "The selected protocol is not available."},
      {AppError("SOMETHING_ELSE", "The engine said no"), "The engine said no"},
  };
  for (const auto& c : cases) {
    snacks.clear();
    closes = 0;
    switchAnswer = Failure{c.error};
    auto vm = make();
    connectWith({wg(), awg()});
    vm->open();
    vm->select("amneziaWg");
    scheduler.advance(Millis{300});
    ASSERT_EQ(snacks.size(), 1u);
    EXPECT_EQ(snacks[0].text, c.en);
    EXPECT_EQ(snacks[0].kind, SnackBarController::Kind::error);
    EXPECT_FALSE(vm->busy());
    EXPECT_TRUE(vm->shown());
    EXPECT_EQ(closes, 0);
  }
}

// While a switch is pending, select() and setPin() return without calling a dependency, so one
// press gives one request and one snack bar.
TEST_F(ProtocolSheetTest, ASecondPressWhileSwitchingDoesNothing) {
  auto vm = make();
  connectWith({wg(), awg(), tls()});
  vm->open();
  vm->select("amneziaWg");
  vm->select("websocket");
  vm->setPin(true);  // the switch is disabled while busy
  EXPECT_EQ(switches.size(), 1u);
  EXPECT_TRUE(pins.empty());
  vm->select("unknown");
  scheduler.advance(Millis{300});
  EXPECT_EQ(switches.size(), 1u);
  EXPECT_EQ(snacks.size(), 1u);
}

// An answer belongs to the opening that asked for it. The sheet is open again when the answer
// lands at 300 ms, so testing shown() alone would not be enough to discard it.
TEST_F(ProtocolSheetTest, AnAnswerAfterTheSheetClosedShowsNothing) {
  auto vm = make();
  connectWith({wg(), awg()});
  vm->open();
  vm->select("amneziaWg");
  vm->dismissed();
  vm->open();  // a new opening is not the one that asked
  scheduler.advance(Millis{300});
  EXPECT_TRUE(snacks.empty());
  EXPECT_EQ(closes, 0);
  // A busy flag left over from the old opening would make the new one ignore its presses.
  EXPECT_FALSE(vm->busy());
}

// A nullopt answer means that no protocol was pinned. The switch stays on as a wish, and the next
// select() carries it out by passing pin as true.
TEST_F(ProtocolSheetTest, PinningWithNothingToPinKeepsTheSwitchOnAndPinsTheNextChoice) {
  pinAnswer = std::nullopt;
  auto vm = make();
  connectWith({wg(), awg()});
  vm->open();
  vm->setPin(true);
  EXPECT_TRUE(vm->pin());  // shown at once
  scheduler.advance(Millis{100});
  EXPECT_EQ(pins, std::vector<bool>{true});
  EXPECT_TRUE(vm->pin());
  // The badge stays unpinned because no state with a pinned protocol has been published.
  EXPECT_FALSE(vm->badgePinned());
  vm->select("amneziaWg");
  ASSERT_EQ(switches.size(), 1u);
  EXPECT_EQ(switches[0], std::make_pair(VpnProtocol::amneziaWg, true));
  scheduler.advance(Millis{300});
  EXPECT_EQ(snacks.at(0).text, "Connected via AmneziaWG. Remember: WireGuard is the fastest. Protocol pinned.");
}

TEST_F(ProtocolSheetTest, PinAnswersTable) {
  struct Case {
    const char* name;
    std::vector<bool> flips;
    std::optional<VpnProtocol> answer;
    bool finalPin;
  } cases[] = {
      {"pin", {true}, VpnProtocol::wireguard, true},
      {"unpin", {false}, VpnProtocol::wireguard, false},
      // The first answer (pinned) lands while the switch is off, then the unpin answer.
      {"on then off before the answer", {true, false}, VpnProtocol::wireguard, false},
  };
  for (const auto& c : cases) {
    pins.clear();
    pinAnswer = c.answer;
    auto vm = make();
    connectWith({wg(), awg()});
    vm->open();
    // The flips go in without advancing the clock, so in the last row both requests are pending
    // together: a pending pin does not block another flip. The unpin row sends its request
    // although the switch is already off.
    for (bool f : c.flips) vm->setPin(f);
    scheduler.advance(Millis{100});
    EXPECT_EQ(vm->pin(), c.finalPin) << c.name;
    EXPECT_EQ(pins, c.flips) << c.name;
  }
}

// The stream is compared by address: the dependencies point into the manager, which must therefore
// outlive them.
TEST(ProtocolSwitchingOfManager, ReadsTheManager) {
  tarnek::testing::ConnectionHarness h;
  auto deps = ProtocolSwitching::of(*h.manager);
  EXPECT_EQ(deps.currentState().status, TunnelStatus::disconnected);
  EXPECT_EQ(deps.states, &h.manager->stateStream());
  EXPECT_EQ(deps.pinnedProtocol(), std::nullopt);
  EXPECT_EQ(deps.persistedPinnedProtocol(), std::nullopt);
}

/*
 * Exercises the location picker from the tile list up to a reconnect. The pure functions get their
 * servers, stored region and translations as arguments, while the view model reads them through a
 * fixture with scripted connects and a manual scheduler. Selecting a region starts work that
 * finishes when the scheduler is advanced, and the outcome arrives as a snackBar signal. The
 * active language is shared by the process, so tests that need English set it first and put
 * Spanish back at the end.
 */
#include <gtest/gtest.h>

#include "features/connection/presentation/location_selector.h"
#include "core/l10n/active_locale.h"
#include "core/l10n/app_error_l10n.h"
#include "support/task_probe.h"
#include "features/connection/connection_ui_fixture.h"

namespace tarnek::testing {
namespace {

const AppLocalizations& en() { return AppLocalizations::english(); }

// Marked keys are appended to `selected` without clearing it, so callers pass a fresh list.
QStringList keysOf(const QVector<RegionTile>& tiles, QStringList* selected = nullptr) {
  QStringList keys;
  for (const RegionTile& t : tiles) {
    keys << t.look.key;
    if (selected && t.selected) *selected << t.look.key;
  }
  return keys;
}

// Tiles come from the countries on offer: DE yields eu, while US, CA and JP all fall under us. The
// order is fixed, so `both` lists DE first and still gives us before eu.
TEST(LocationSelector, TilesFollowTheListAndTheStoredChoice) {
  struct Case {
    const char* name;
    std::optional<QVector<ServerDto>> servers;
    std::optional<Region> stored;
    QStringList keys;
    QStringList selected;
  };
  const QVector<ServerDto> both{server("de", "DE"), server("us", "US")};
  const QVector<ServerDto> caJp{server("ca", "CA"), server("jp", "JP")};
  const std::vector<Case> cases{
      {"loading or failed: automatic only", std::nullopt, Region::us, {""}, {}},
      {"both regions, us first", both, Region::eu, {"", "us", "eu"}, {"eu"}},
      {"automatic marked", both, std::nullopt, {"", "us", "eu"}, {""}},
      {"Canada and Japan only", caJp, std::nullopt, {"", "us"}, {""}},
      {"stored region not covered: nothing marked", caJp, Region::eu, {"", "us"}, {}},
  };
  for (const Case& c : cases) {
    QStringList selected;
    EXPECT_EQ(keysOf(regionTiles(c.servers, c.stored, en()), &selected), c.keys) << c.name;
    EXPECT_EQ(selected, c.selected) << c.name;
  }
}

TEST(LocationSelector, CardTextsAndMessages) {
  ActiveLocale::instance().setLanguage(QStringLiteral("en"));
  ConnectionUiFixture f;  // nothing stored: United States
  LocationSelectorViewModel vm(f.ui());
  EXPECT_EQ(vm.title(), QStringLiteral("United States"));
  EXPECT_EQ(vm.flag(), QStringLiteral("🇺🇸"));
  EXPECT_EQ(vm.accessibleName(), QStringLiteral("Location: United States. Americas · low latency"));
  EXPECT_EQ(regionAppliedMessage(std::nullopt, false, en()), QStringLiteral("Location: Automatic"));
  EXPECT_EQ(regionAppliedMessage(Region::eu, true, en()), QStringLiteral("Switching to Europe: reconnecting your VPN…"));
  // The translations passed in decide the text, so this is Spanish although the active language is
  // English.
  EXPECT_EQ(regionAppliedMessage(Region::us, false, AppLocalizations::spanish()),
            QStringLiteral("Ubicación: Estados Unidos"));
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
}

TEST(LocationSelector, ChoosingEuropeWhileConnectedReconnectsThenTellsSo) {
  ActiveLocale::instance().setLanguage(QStringLiteral("en"));
  ConnectionUiFixture f;
  // The US server comes first, so a later connect to de-1 shows that the chosen region decided and
  // not the list order.
  f.servers = {server("us-1", "US"), server("de-1", "DE")};
  f.publish(TunnelStatus::connected);
  LocationSelectorViewModel vm(f.ui());
  QSignalSpy snacks(&vm, &LocationSelectorViewModel::snackBar);
  vm.setPickerOpen(true);
  // Opening the picker leaves work queued; once it has run, the tiles are automatic, us and eu.
  f.scheduler.runPending();
  EXPECT_EQ(vm.tiles().size(), 3);
  vm.select(QStringLiteral("eu"));
  EXPECT_EQ(snacks.count(), 0);  // only after the reconnect
  f.scheduler.advance(Millis(100));
  ASSERT_EQ(snacks.count(), 1);
  EXPECT_EQ(snacks[0][0].toString(), QStringLiteral("Switching to Europe: reconnecting your VPN…"));
  EXPECT_EQ(vm.title(), QStringLiteral("Europe"));
  ASSERT_EQ(f.connects.size(), 1u);
  EXPECT_EQ(f.connects[0].preferredServerId, QStringLiteral("de-1"));
  EXPECT_EQ(f.providers.currentState().status, TunnelStatus::connected);
  // The same region again applies it again.
  vm.select(QStringLiteral("eu"));
  f.scheduler.advance(Millis(100));
  EXPECT_EQ(f.connects.size(), 2u);
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
}

TEST(LocationSelector, AFailedReconnectShowsTheLocalisedErrorAndKeepsTheChoice) {
  ActiveLocale::instance().setLanguage(QStringLiteral("en"));
  ConnectionUiFixture f;
  f.publish(TunnelStatus::connected);
  // Makes the reconnect after the selection fail, so the message takes the error path.
  f.connectResults = {fail("NETWORK_ERROR", "x")};
  LocationSelectorViewModel vm(f.ui());
  QSignalSpy snacks(&vm, &LocationSelectorViewModel::snackBar);
  vm.select(QString());
  f.scheduler.advance(Millis(100));
  ASSERT_EQ(snacks.count(), 1);
  EXPECT_EQ(snacks[0][1].toString(), QStringLiteral("error"));
  EXPECT_EQ(snacks[0][0].toString(), AppErrorL10n::localized(AppError("NETWORK_ERROR", "x"), en()));
  // Automatic is stored as an explicit marker, because an absent setting means United States. It
  // stays stored although the connect failed.
  EXPECT_EQ(f.settings.getText(QStringLiteral("selected_region")), std::optional<QString>(QStringLiteral("__auto__")));
  ActiveLocale::instance().setLanguage(QStringLiteral("es"));
}

}  // namespace
}  // namespace tarnek::testing

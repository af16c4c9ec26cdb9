/*
 * Covers the values the connection screens read and the controller that applies a region choice.
 * Published states pass through a filter that reduces them to a plain connected or disconnected
 * signal, while the current state follows each change. Applying a region stores the choice, picks
 * a matching server from the list if it is loaded, and then, in an active status, disconnects,
 * makes sure of the identity and connects again.
 */
#include <gtest/gtest.h>

#include "features/connection/presentation/providers/connection_providers.h"
#include "support/task_probe.h"
#include "features/connection/connection_ui_fixture.h"

namespace tarnek::testing {
namespace {

// Nothing has been published here, so these are the values a reader gets at startup.
TEST(ConnectionProviders, BeforeAnyStateTheInitialDisconnectedStateIsCurrent) {
  Broadcast<ConnectionState> stream;
  ConnectionProviders providers(stream);
  EXPECT_EQ(providers.currentState().status, TunnelStatus::disconnected);
  EXPECT_FALSE(providers.isConnected());
  EXPECT_FALSE(providers.activeProtocol().has_value());
  EXPECT_TRUE(providers.showTransportDetails.value());
  EXPECT_TRUE(providers.autoUpgradeTransport.value());
  EXPECT_FALSE(providers.selectedCountry.value().has_value());
  EXPECT_FALSE(providers.selectedServerId.value().has_value());
}

TEST(ConnectionProviders, SettledStreamKeepsConnectedAndDisconnectedWithoutRepeats) {
  Broadcast<ConnectionState> stream;
  ConnectionProviders providers(stream);
  std::vector<bool> settled;
  auto sub = providers.settled.subscribe([&](bool v) { settled.push_back(v); });
  // The first connected gives true. The repeat, the reconnecting phase and the return to connected
  // add nothing, because the last settled value is still true. Disconnecting is passed over, and
  // disconnected gives false.
  for (TunnelStatus s : {TunnelStatus::connecting, TunnelStatus::negotiating, TunnelStatus::connected,
                         TunnelStatus::connected, TunnelStatus::reconnecting, TunnelStatus::connected,
                         TunnelStatus::disconnecting, TunnelStatus::disconnected}) {
    ConnectionState state;
    state.status = s;
    stream.publish(state);
  }
  EXPECT_EQ(settled, (std::vector<bool>{true, false}));
  EXPECT_EQ(providers.currentState().status, TunnelStatus::disconnected);
}

TEST(ConnectionProviders, SettledFilterTable) {
  struct Case {
    std::vector<TunnelStatus> in;
    std::vector<bool> out;
  };
  // Failed is not a settled status: it gives no value and does not clear the memory, so
  // disconnected, failed, disconnected yields a single false.
  const std::vector<Case> cases{
      {{TunnelStatus::disconnected}, {false}},
      {{TunnelStatus::disconnected, TunnelStatus::failed, TunnelStatus::disconnected}, {false}},
      {{TunnelStatus::failed, TunnelStatus::connecting}, {}},
      {{TunnelStatus::connected, TunnelStatus::disconnected, TunnelStatus::connected}, {true, false, true}},
  };
  for (const Case& c : cases) {
    // The filter remembers the last value it gave, so each row needs a new one.
    SettledConnectionFilter filter;
    std::vector<bool> out;
    for (TunnelStatus s : c.in) {
      // The condition tests whether a value is present, not what it is, so a settled false is
      // recorded too.
      if (auto v = filter.feed(s)) out.push_back(*v);
    }
    EXPECT_EQ(out, c.out);
  }
}

TEST(ConnectionProviders, SettableNotifiesOnlyOnChange) {
  Settable<std::optional<QString>> country;
  int notes = 0;
  auto sub = country.changes.subscribe([&](const std::optional<QString>&) { ++notes; });
  // The value starts empty, so this is the first change. Setting the same country again is silent,
  // and clearing it is the second change.
  country.set(QStringLiteral("DE"));
  country.set(QStringLiteral("DE"));
  country.set(std::nullopt);
  EXPECT_EQ(notes, 2);
  EXPECT_FALSE(country.value().has_value());
}

// applyRegion: only the active statuses reconnect.
TEST(RegionSelectionController, ReconnectsOnlyFromActiveStatuses) {
  struct Case {
    TunnelStatus status;
    bool reconnects;
  };
  const std::vector<Case> cases{
      {TunnelStatus::connected, true},     {TunnelStatus::connecting, true},
      {TunnelStatus::negotiating, true},   {TunnelStatus::reconnecting, true},
      {TunnelStatus::disconnected, false}, {TunnelStatus::failed, false},
      {TunnelStatus::disconnecting, false},
  };
  for (const Case& c : cases) {
    ConnectionUiFixture f;
    // The Japanese server comes first in the list, so ending up with de-1 shows that the region
    // was matched rather than the first entry taken.
    f.servers = {server(QStringLiteral("jp-1"), QStringLiteral("JP")), server(QStringLiteral("de-1"), QStringLiteral("DE"))};
    // Watching the list is what makes it load. Without a watcher the controller would find no
    // servers to choose from.
    auto watch = f.serverList.watch([](const auto&) {});
    f.scheduler.runPending();
    f.publish(c.status);
    auto probe = observe(f.controller.applyRegion(Region::eu));
    f.scheduler.advance(Millis(100));
    ASSERT_TRUE(probe->done) << tunnelStatusName(c.status).toStdString();
    EXPECT_TRUE(probe->get().isSuccess());
    // The choice is stored and the server selected in all the statuses, so with the tunnel down
    // they are ready for the next connect.
    EXPECT_EQ(f.settings.getText(QStringLiteral("selected_region")), std::optional<QString>(QStringLiteral("eu")));
    EXPECT_EQ(f.providers.selectedServerId.value(), QStringLiteral("de-1"));
    EXPECT_EQ(f.providers.selectedCountry.value(), QStringLiteral("DE"));
    EXPECT_EQ(f.disconnects, c.reconnects ? 1 : 0) << tunnelStatusName(c.status).toStdString();
    // Fatal, because the checks below index the first connect.
    ASSERT_EQ(f.connects.size(), c.reconnects ? 1u : 0u);
    if (c.reconnects) {
      // The identity is checked after the old tunnel is down and before the new connect.
      EXPECT_EQ(f.calls, (std::vector<QString>{"disconnect", "ensure", "connect"}));
      // Both halves must ask for the session to be preserved, or the change of region would start
      // the time and traffic totals again.
      EXPECT_EQ(f.disconnectPreserve, std::vector<bool>{true});
      EXPECT_TRUE(f.connects[0].preserveSession);
      EXPECT_EQ(f.connects[0].preferredServerId, QStringLiteral("de-1"));
      EXPECT_EQ(f.connects[0].preferredCountry, QStringLiteral("DE"));
    }
  }
}

TEST(RegionSelectionController, AutomaticWhileDisconnectedStoresAutoAndClearsTheSelection) {
  ConnectionUiFixture f;
  // A selection is made beforehand so that clearing it can be seen.
  f.providers.selectedServerId.set(QStringLiteral("us-1"));
  f.providers.selectedCountry.set(QStringLiteral("US"));
  auto probe = observe(f.controller.applyRegion(std::nullopt));
  f.scheduler.runPending();
  ASSERT_TRUE(probe->done);
  EXPECT_TRUE(probe->get().isSuccess());
  // Automatic is stored as a marker text of its own, while the region state itself becomes empty.
  EXPECT_EQ(f.settings.getText(QStringLiteral("selected_region")), std::optional<QString>(QStringLiteral("__auto__")));
  EXPECT_FALSE(f.region.state().has_value());
  EXPECT_FALSE(f.providers.selectedServerId.value().has_value());
  EXPECT_FALSE(f.providers.selectedCountry.value().has_value());
  EXPECT_TRUE(f.connects.empty());
}

TEST(RegionSelectionController, ListNotLoadedClearsTheSelectionAndStillReconnects) {
  ConnectionUiFixture f;
  // The list is not watched here, so it is not loaded and no server can be matched to the region.
  // The old selection is dropped instead of being used for the wrong region, and the reconnect
  // goes out without a preference.
  f.providers.selectedServerId.set(QStringLiteral("old"));
  f.publish(TunnelStatus::connected);
  auto probe = observe(f.controller.applyRegion(Region::us));
  f.scheduler.advance(Millis(100));
  ASSERT_TRUE(probe->done);
  EXPECT_EQ(f.serverFetches, 0);  // nothing fetched
  ASSERT_EQ(f.connects.size(), 1u);
  EXPECT_FALSE(f.connects[0].preferredServerId.has_value());
  EXPECT_FALSE(f.connects[0].preferredCountry.has_value());
}

TEST(RegionSelectionController, IdentityFailureAnswersItWithTheTunnelDown) {
  ConnectionUiFixture f;
  f.publish(TunnelStatus::connected);
  // This answer is used by the identity step, which runs between the disconnect and the connect.
  // The failure is returned unchanged, no connect follows, and the tunnel stays down.
  f.identities.push_back(fail(QStringLiteral("NETWORK_ERROR"), QStringLiteral("sin red")));
  auto probe = observe(f.controller.applyRegion(Region::eu));
  f.scheduler.advance(Millis(100));
  ASSERT_TRUE(probe->done);
  ASSERT_TRUE(probe->get().isFailure());
  EXPECT_EQ(probe->get().error().code(), QStringLiteral("NETWORK_ERROR"));
  EXPECT_TRUE(f.connects.empty());
  EXPECT_EQ(f.providers.currentState().status, TunnelStatus::disconnected);
}

}  // namespace
}  // namespace tarnek::testing

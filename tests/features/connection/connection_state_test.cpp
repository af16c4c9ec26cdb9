/*
 * Checks which fields of a connection state survive a copy, and how the config cache stores, reads
 * and clears protocol names. Error and negotiation notices belong to one state and are dropped by
 * the next plain copy, while the address and the pin carry over. The cache works on two in-memory
 * boxes and a fixed clock, so stored names and times can be compared as exact text.
 */
#include <gtest/gtest.h>

#include "features/connection/domain/config_cache.h"
#include "features/connection/domain/connection_state.h"
#include "support/memory_kv_box.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;

TEST(ConnectionState, CopyRules) {
  const ConnectionState initial = ConnectionState::initial();
  EXPECT_EQ(initial.status, TunnelStatus::disconnected);
  EXPECT_TRUE(initial.availableProfiles.isEmpty());
  EXPECT_TRUE(initial.displacedDevices.isEmpty());

  // Fills both kinds of field, those dropped by the next copy and those that stay, so the copies
  // below can show the difference.
  ConnectionState s = initial.copyWith({.status = TunnelStatus::failed,
                                        .tunnelIp = QString("10.8.0.2"),
                                        .error = AppError("TRANSPORT_NOT_ALIVE", "x"),
                                        .negotiationMessage = QString("Probando"),
                                        .negotiationMessageKey = ConnectionStatusMessage::reconnecting,
                                        .pinnedProtocol = VpnProtocol::websocket});
  const ConnectionState plain = s.copyWith({.status = TunnelStatus::connecting});
  EXPECT_FALSE(plain.error);
  EXPECT_FALSE(plain.negotiationMessage);
  EXPECT_FALSE(plain.negotiationMessageKey);
  EXPECT_EQ(plain.tunnelIp, QString("10.8.0.2")) << "kept fields stay";
  EXPECT_EQ(plain.pinnedProtocol, VpnProtocol::websocket);

  // Changes the status as a plain copy does, but carries the error and the negotiation message
  // along.
  const ConnectionState kept = s.copyPreservandoAviso(TunnelStatus::connecting);
  EXPECT_EQ(kept.status, TunnelStatus::connecting);
  EXPECT_EQ(kept.error->code(), "TRANSPORT_NOT_ALIVE");
  EXPECT_EQ(kept.negotiationMessage, QString("Probando"));

  // The flag wins even over a value given in the same change. It is needed because an empty
  // optional means "leave as it is", as the next line shows with tunnelIp.
  EXPECT_FALSE(s.copyWith({.pinnedProtocol = VpnProtocol::websocket, .clearPinnedProtocol = true}).pinnedProtocol);
  EXPECT_EQ(s.copyWith({.tunnelIp = std::nullopt}).tunnelIp, QString("10.8.0.2"));

  // With no coverage reported by the engine, websocket counts as full; a reported value is
  // returned instead.
  EXPECT_EQ(initial.copyWith({.protocol = VpnProtocol::websocket}).coverage(), TunnelCoverage::full);
  EXPECT_EQ(initial.copyWith({.engineCoverage = TunnelCoverage::systemProxyOnly}).coverage(),
            TunnelCoverage::systemProxyOnly);
}

TEST(ConfigCache, ExactNamesPinAndClear) {
  tt::MemoryKeyValueBox config("config_cache"), profiles("connection_profile_cache");
  ConfigCache cache(config, profiles, [] { return QDateTime(QDate(2025, 3, 5), QTime(9, 7, 3, 120), Qt::LocalTime); });

  // Stored names must match exactly, letter case included. A near miss reads as no pin and not as
  // an error.
  for (const char* stored : {"AmneziaWG", "amneziawg", "WEBSOCKET"}) {
    config.values["pinned_protocol"] = QString(stored);
    EXPECT_FALSE(cache.getPinnedProtocol()) << stored;
  }
  config.values["pinned_protocol"] = QString("amneziaWg");
  EXPECT_EQ(cache.getPinnedProtocol(), VpnProtocol::amneziaWg);

  // Empties the box and the write count, so the count covers the unpinning call alone.
  config.values.clear();
  config.writes = 0;
  ASSERT_TRUE(tt::waitFor(cache.savePinnedProtocol(std::nullopt)).isSuccess());
  EXPECT_EQ(config.writes, 0) << "unpinning an absent key writes nothing";

  ASSERT_TRUE(tt::waitFor(cache.saveLastSuccessfulProtocol(VpnProtocol::websocket)).isSuccess());
  EXPECT_EQ(config.values.value("last_successful_protocol").toString(), "websocket");
  // The clock's 120 milliseconds are written with six fraction digits, and the local time carries
  // no zone mark.
  EXPECT_EQ(config.values.value("last_successful_protocol_at").toString(), "2025-03-05T09:07:03.120000");
  EXPECT_EQ(tt::waitFor(cache.getLastSuccessfulProtocol()), VpnProtocol::websocket);

  ASSERT_TRUE(tt::waitFor(cache.savePinnedProtocol(VpnProtocol::wireguard)).isSuccess());
  // Gives the second box an entry, so that clearAll can be seen to empty both.
  profiles.values["x"] = QString("y");
  ASSERT_TRUE(tt::waitFor(cache.clearAll()).isSuccess());
  EXPECT_TRUE(config.values.isEmpty()) << "clearAll also removes the _at key";
  EXPECT_TRUE(profiles.values.isEmpty());
  EXPECT_FALSE(tt::waitFor(cache.getLastSuccessfulProtocol()));
  EXPECT_FALSE(cache.getPinnedProtocol());
}

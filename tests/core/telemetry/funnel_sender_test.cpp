/*
 * Checks that FunnelSenderImpl posts the given body unchanged to the funnel route and reports only
 * success or the error.
 */
#include <gtest/gtest.h>

#include "core/telemetry/funnel_sender.h"
#include "support/fake_api_poster.h"
#include "support/task_probe.h"

using namespace tarnek;
namespace tt = tarnek::testing;

TEST(FunnelSenderImpl, PostsTheBodyToTheFunnelRouteAndIgnoresTheAnswer) {
  tt::FakeApiPoster api;
  // The answer carries content to show that send needs nothing from it.
  api.responder = [](const QString&, const nlohmann::ordered_json&) -> Result<nlohmann::ordered_json> {
    return Success{nlohmann::ordered_json{{"anything", 1}}};
  };
  FunnelSenderImpl sender(api);
  EXPECT_TRUE(tt::waitFor(sender.send({{"step", "app_instalada"}})).isSuccess());
  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_EQ(api.calls[0].path, "/telemetry/funnel");
  EXPECT_EQ(api.dumpedBodies().at(0), R"({"step":"app_instalada"})");

  // The poster's error code reaches the caller unaltered.
  api.failWith("NETWORK_ERROR");
  EXPECT_EQ(tt::waitFor(sender.send({{"step", "app_instalada"}})).error().code(), "NETWORK_ERROR");
}

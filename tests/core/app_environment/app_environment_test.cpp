/*
 * Checks that a URL counts as production when its whole host equals the expected one, ignoring
 * letter case, and not when that name is merely its beginning; whatever is not production gets the
 * "dev" subdirectory.
 */
#include <gtest/gtest.h>

#include "core/app_environment/app_environment.h"

using tarnek::AppEnvironment;

TEST(AppEnvironment, ProductionHostRule) {
  struct Case {
    const char* url;
    bool production;
  } cases[] = {
      {"https://api.tarnekvpn.example/v1", true},
      {"https://API.TarnekVPN.Example/v1", true},
      {"https://127.0.0.1:8443/v1", false},
      {"https://api.tarnekvpn.example.evil/v1", false},
      {"not a url at all", false},
      {"", false},
      {"https://", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppEnvironment::esProduccionPara(c.url, "api.tarnekvpn.example"), c.production) << c.url;
    EXPECT_EQ(AppEnvironment::dataSubdirectoryPara(c.production), c.production ? "" : "dev") << c.url;
  }
}

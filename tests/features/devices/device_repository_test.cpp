#include <gtest/gtest.h>

#include "features/devices/data/device_repository_impl.h"
#include "features/devices/domain/repository_device_registrar.h"
#include "support/fake_api_poster.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::FakeApiPoster;
namespace tt = tarnek::testing;

namespace {
using Json = nlohmann::ordered_json;

Json parse(const char* text) { return *json::parse(std::string_view(text)); }
}  // namespace

TEST(DeviceDto, ReadsRequiredAndOptionalMembers) {
  struct Case {
    const char* name;
    const char* json;
    bool readable;
    bool isActive;
    bool connected;
  } cases[] = {
      {"minimal", R"({"id":"d1","name":"PC","platform":"windows","public_key":"k"})", true, true, false},
      {"inactive, null connection",
       R"({"id":"d1","name":"PC","platform":"windows","public_key":"k","is_active":false,"connection":null})", true,
       false, false},
      {"connected",
       R"({"id":"d1","name":"PC","platform":"windows","public_key":"k","connection":{"connected":true}})", true, true,
       true},
      {"connection without connected",
       R"({"id":"d1","name":"PC","platform":"windows","public_key":"k","connection":{"server_name":"x"}})", false,
       true, false},
      {"missing public_key", R"({"id":"d1","name":"PC","platform":"windows"})", false, true, false},
      {"numeric id", R"({"id":7,"name":"PC","platform":"windows","public_key":"k"})", false, true, false},
      {"not an object", R"(["d1"])", false, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DeviceDto> dto = DeviceDto::fromJson(parse(c.json));
    ASSERT_EQ(dto.has_value(), c.readable);
    if (!dto) continue;
    EXPECT_EQ(dto->isActive, c.isActive);
    EXPECT_EQ(dto->isConnected(), c.connected);
    EXPECT_EQ(DeviceDto::fromJson(dto->toJson()), dto);  // the writer uses the reader's keys
  }
}

TEST(DeviceDto, ConnectionFieldsAndTextForm) {
  std::optional<DeviceDto> dto = DeviceDto::fromJson(parse(
      R"({"id":"d1","name":"PC","platform":"windows","public_key":"k","last_seen_at":"2025-01-01T00:00:00Z",)"
      R"("connection":{"connected":true,"server_name":"Bogotá 1","server_country":"CO","tunnel_ip":"10.8.0.2",)"
      R"("connected_at":"2025-01-01T00:00:00Z","bandwidth_mbps":99.9}})"));
  ASSERT_TRUE(dto.has_value());
  ASSERT_TRUE(dto->connection.has_value());
  EXPECT_EQ(dto->connection->serverName, QStringLiteral("Bogotá 1"));
  EXPECT_EQ(dto->connection->bandwidthMbps, 99);
  EXPECT_EQ(dto->toString(),
            QStringLiteral("DeviceDto(id: d1, name: PC, platform: windows, publicKey: k, isActive: true, lastSeenAt: "
                           "2025-01-01T00:00:00Z, connection: DeviceConnectionDto(connected: true, serverName: Bogotá 1, "
                           "serverCountry: CO, tunnelIp: 10.8.0.2, connectedAt: 2025-01-01T00:00:00Z, bandwidthMbps: 99))"));
}

TEST(DeviceRepositoryImpl, RegisterPostsNamePlatformAndKeyInOrder) {
  FakeApiPoster api;
  api.responder = [](const QString&, const Json&) -> Result<Json> {
    return Success{parse(R"({"id":"dev-42","name":"Office-PC","platform":"Windows","public_key":"pub="})")};
  };
  DeviceRepositoryImpl repository(api);
  Result<DeviceDto> created = tt::waitFor(repository.registerDevice("Office-PC", "Windows", "pub="));
  ASSERT_TRUE(created.isSuccess());
  EXPECT_EQ(created.value().id, "dev-42");
  ASSERT_EQ(api.calls.size(), 1u);
  EXPECT_EQ(api.calls[0].path, "/devices");
  EXPECT_EQ(api.dumpedBodies().at(0), R"({"name":"Office-PC","platform":"Windows","public_key":"pub="})");

  RepositoryDeviceRegistrar registrar(repository);
  EXPECT_EQ(tt::waitFor(registrar.registerDevice("Office-PC", "Windows", "pub=")).value(), "dev-42");
}

TEST(DeviceRepositoryImpl, FailuresKeepTheServiceCodeAndUnreadableRepliesAreInternalErrors) {
  FakeApiPoster api;
  DeviceRepositoryImpl repository(api);
  RepositoryDeviceRegistrar registrar(repository);

  api.failWith("PUBLIC_KEY_EXISTS");
  EXPECT_EQ(tt::waitFor(repository.registerDevice("n", "Windows", "k")).error().code(), "PUBLIC_KEY_EXISTS");
  EXPECT_EQ(tt::waitFor(registrar.registerDevice("n", "Windows", "k")).error().code(), "PUBLIC_KEY_EXISTS");

  api.responder = [](const QString&, const Json&) -> Result<Json> { return Success{Json::object()}; };
  Result<DeviceDto> unreadable = tt::waitFor(repository.registerDevice("n", "Windows", "k"));
  ASSERT_TRUE(unreadable.isFailure());
  EXPECT_EQ(unreadable.error().code(), "INTERNAL_ERROR");
}

/*
 * Checks how device records are read from JSON and how the repository lists, registers and removes
 * devices through the API client. A fake transport stands behind the client: a test scripts the
 * answer for a method and path, runs the repository's task to its end, then compares the result or
 * error code and, where it matters, the request that was sent. A registrar on top of the
 * repository reduces a created device to its id.
 */
#include <gtest/gtest.h>

#include "features/devices/data/device_repository_impl.h"
#include "features/devices/domain/repository_device_registrar.h"
#include "core/network/api_client_fixture.h"
#include "support/task_probe.h"

using namespace tarnek;
using tarnek::testing::ApiClientTest;
using tarnek::testing::FakeAnswer;
namespace tt = tarnek::testing;

namespace {
using Json = nlohmann::ordered_json;

// The parse result is dereferenced without a check, so callers must pass valid JSON.
Json parse(const char* text) { return *json::parse(std::string_view(text)); }
}  // namespace

// A missing is_active reads as true, and a missing or null connection reads as not connected. A
// connection object without its connected member is different: it makes the whole device
// unreadable instead of counting as offline.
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
    // Unreadable rows end here, so their last two columns are not compared.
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
  // The service sent 99.9: the fraction is cut off, not rounded up to 100.
  EXPECT_EQ(dto->connection->bandwidthMbps, 99);
  // The whole text is compared, so adding, renaming or reordering a field in toString() also means
  // changing this string.
  EXPECT_EQ(dto->toString(),
            QStringLiteral("DeviceDto(id: d1, name: PC, platform: windows, publicKey: k, isActive: true, lastSeenAt: "
                           "2025-01-01T00:00:00Z, connection: DeviceConnectionDto(connected: true, serverName: Bogotá 1, "
                           "serverCountry: CO, tunnelIp: 10.8.0.2, connectedAt: 2025-01-01T00:00:00Z, bandwidthMbps: 99))"));
}

class DeviceRepositoryTest : public ApiClientTest {
 protected:
  // Member initialisers run before SetUp(), so the base fixture must already have created client
  // during its own construction.
  DeviceRepositoryImpl repository{*client};
};

TEST_F(DeviceRepositoryTest, RegisterPostsNamePlatformAndKeyInOrder) {
  transport->script("POST", "/devices", {FakeAnswer::json(201, R"({"data":{"id":"dev-42","name":"Office-PC",)"
                                                               R"("platform":"Windows","public_key":"pub="}})")});
  Result<DeviceDto> created = run(repository.registerDevice("Office-PC", "Windows", "pub="));
  ASSERT_TRUE(created.isSuccess());
  EXPECT_EQ(created.value().id, "dev-42");
  ASSERT_EQ(transport->sentTo("POST", "/devices").size(), 1u);
  // The body is compared as exact text, so the order of the members counts and an extra member
  // would fail the test.
  EXPECT_EQ(transport->sentTo("POST", "/devices")[0].body, R"({"name":"Office-PC","platform":"Windows","public_key":"pub="})");

  RepositoryDeviceRegistrar registrar(repository);
  // The single scripted answer serves this second POST too, and the registrar passes on only the
  // id.
  EXPECT_EQ(run(registrar.registerDevice("Office-PC", "Windows", "pub=")).value(), "dev-42");
}

// An error code from the service passes unchanged through both the repository and the registrar,
// so callers of either can branch on it.
TEST_F(DeviceRepositoryTest, FailuresKeepTheServiceCodeAndUnreadableRepliesAreInternalErrors) {
  RepositoryDeviceRegistrar registrar(repository);
  transport->script("POST", "/devices",
                    {FakeAnswer::json(409, R"({"error":{"code":"PUBLIC_KEY_EXISTS","message":"ya existe"}})")});
  EXPECT_EQ(run(repository.registerDevice("n", "Windows", "k")).error().code(), "PUBLIC_KEY_EXISTS");
  EXPECT_EQ(run(registrar.registerDevice("n", "Windows", "k")).error().code(), "PUBLIC_KEY_EXISTS");

  // Scripting the path again replaces the earlier answer. The status reports success, but an empty
  // data object holds no device, so the call must fail and not return a blank record.
  transport->script("POST", "/devices", {FakeAnswer::json(201, R"({"data":{}})")});
  Result<DeviceDto> unreadable = run(repository.registerDevice("n", "Windows", "k"));
  ASSERT_TRUE(unreadable.isFailure());
  EXPECT_EQ(unreadable.error().code(), "INTERNAL_ERROR");
}

// The ids arrive as b, a and must stay that way, so the repository does not sort. The two answers
// are used in turn, one for each getDevices() call.
TEST_F(DeviceRepositoryTest, ListKeepsTheServiceOrderAndAnUnreadableEntryFailsTheList) {
  transport->script("GET", "/devices",
                    {FakeAnswer::json(200, R"({"data":[{"id":"b","name":"B","platform":"android","public_key":"k1"},)"
                                           R"({"id":"a","name":"A","platform":"windows","public_key":"k2",)"
                                           R"("connection":{"connected":true,"server_name":"Madrid 1"}}]})"),
                     FakeAnswer::json(200, R"({"data":[{"id":"b","name":"B","platform":"android"}]})")});
  auto listed = run(repository.getDevices());
  ASSERT_TRUE(listed.isSuccess()) << listed.error().toString().toStdString();
  ASSERT_EQ(listed.value().size(), 2u);
  EXPECT_EQ(listed.value()[0].id, "b");
  EXPECT_TRUE(listed.value()[1].isConnected());
  // The entry lacks public_key. It is not skipped: the whole call fails, so a caller cannot take a
  // shortened list for the full one.
  auto unreadable = run(repository.getDevices());
  ASSERT_TRUE(unreadable.isFailure());
  EXPECT_EQ(unreadable.error().code(), "INTERNAL_ERROR");
}

struct DeletePathCase {
  const char* id;
  const char* path;  // empty: nothing may be sent
};
// The quotes keep the empty id visible in the test output.
void PrintTo(const DeletePathCase& c, std::ostream* os) { *os << '"' << c.id << '"'; }

// WithParamInterface adds only the parameter. TestWithParam would bring in a second Test base
// beside the one inherited through DeviceRepositoryTest.
class DeviceDeletePathTest : public DeviceRepositoryTest, public ::testing::WithParamInterface<DeletePathCase> {};

// Encoding keeps the id within one path segment: a/b is sent as a%2Fb, so its slash does not start
// a new segment. Dots are not changed by encoding, so "." and ".." would still act as path steps;
// they are refused before anything is sent, as is the empty id.
TEST_P(DeviceDeletePathTest, TheIdIsOneEncodedSegment) {
  const DeletePathCase& c = GetParam();
  // The first character of an empty path is the terminating zero, so the refused ids script no
  // answer.
  if (*c.path) transport->script("DELETE", QString::fromUtf8(c.path), {FakeAnswer::json(200, R"({"data":null})")});
  Result<void> removed = run(repository.removeDevice(QString::fromUtf8(c.id)));
  if (*c.path) {
    EXPECT_TRUE(removed.isSuccess()) << removed.error().toString().toStdString();
    ASSERT_EQ(transport->sent.size(), 1u);
    EXPECT_EQ(transport->pathOf(transport->sent[0]), QString::fromUtf8(c.path));
  } else {
    EXPECT_TRUE(removed.isFailure());
    EXPECT_TRUE(transport->sent.empty());
  }
}

// The escaped bytes are the UTF-8 form of one letter, and each byte is encoded separately, giving
// %C3%BC.
INSTANTIATE_TEST_SUITE_P(Ids, DeviceDeletePathTest,
                         ::testing::Values(DeletePathCase{"dev_1", "/devices/dev_1"},
                                           DeletePathCase{"dev 1", "/devices/dev%201"},
                                           DeletePathCase{"a/b", "/devices/a%2Fb"},
                                           DeletePathCase{"\xc3\xbc", "/devices/%C3%BC"},
                                           DeletePathCase{"..", ""}, DeletePathCase{".", ""},
                                           DeletePathCase{"", ""}));

// A 404 on removal is reported as a failure with the service's code; it is not taken to mean that
// the device is already gone.
TEST_F(DeviceRepositoryTest, ARemovalFailureCarriesTheServiceCode) {
  transport->script("DELETE", "/devices/other",
                    {FakeAnswer::json(404, R"({"error":{"code":"DEVICE_NOT_FOUND","message":"no"}})")});
  EXPECT_EQ(run(repository.removeDevice("other")).error().code(), "DEVICE_NOT_FOUND");
}

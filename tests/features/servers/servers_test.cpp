/*
 * Checks how server entries are read from JSON, how country codes map to regions, and how the
 * repository turns an HTTP answer into a list. The plain tests call the readers and the classifier
 * directly, on entries built by a small helper. The repository test goes through the real API
 * client over a scripted transport, so an answer has to be scripted before the call that consumes
 * it, and the sent URL can be inspected afterwards.
 */
#include <gtest/gtest.h>

#include "core/network/api_client_fixture.h"
#include "features/servers/data/server_repository_impl.h"
#include "features/servers/domain/region.h"

using namespace tarnek;
using J = nlohmann::ordered_json;
using tarnek::testing::FakeAnswer;

namespace {
// The id doubles as the name and the code as the country name. A load of 10 is fixed, and members
// after the status keep their defaults.
ServerDto server(const char* id, const char* code, const char* status = "online") {
  return ServerDto{id, id, code, code, "City", 10, status};
}
}  // namespace

TEST(ServerDto, ReaderDefaultsAndTypes) {
  // The sample mixes odd inputs: an integer load, mixed-case status, a null premium flag, no tags
  // and a fractional latency.
  auto s = ServerDto::fromJson(J::parse(R"({"id":"s1","name":"Madrid 1","country_code":"es","country_name":"España",
    "city":"Madrid","load_percent":40,"status":"OnLine","is_premium":null,"latency_estimate_ms":87.9})"));
  ASSERT_TRUE(s);
  EXPECT_EQ(s->loadPercent, 40.0);
  EXPECT_FALSE(s->isPremium);
  EXPECT_TRUE(s->tags.isEmpty());
  // The fraction is cut off: rounding 87.9 would give 88.
  EXPECT_EQ(s->latencyEstimateMs, 87);
  EXPECT_TRUE(s->isOnline());
  EXPECT_EQ(*ServerDto::fromJson(s->toJson()), *s);
  EXPECT_TRUE(s->toString().startsWith("ServerDto(id: s1, name: Madrid 1"));
  EXPECT_FALSE(server("x", "ES", "").isOnline());
  EXPECT_FALSE(server("x", "ES", "maintenance").isOnline());
  // A required text given as a number makes the whole read fail; it is not converted to "1".
  EXPECT_FALSE(ServerDto::fromJson(J::parse(R"({"id":1,"name":"n","country_code":"es","country_name":"c","city":"c",)"
                                            R"("load_percent":1,"status":"online"})")));
  // One tag that is not text rejects the entire entry instead of being dropped from the list.
  EXPECT_FALSE(ServerDto::fromJson(J::parse(R"({"id":"1","name":"n","country_code":"es","country_name":"c","city":"c",)"
                                            R"("load_percent":1,"status":"online","tags":["a",2]})")));
}

TEST(RegionClassifier, CountriesKeysAndPicking) {
  struct Case {
    const char* code;
    std::optional<Region> region;
  } cases[] = {{"ca", Region::us}, {"US", Region::us}, {"gb", Region::eu}, {"NO", Region::eu},
               {"ch", Region::eu}, {"JP", std::nullopt}, {"MX", std::nullopt}, {"", std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(RegionClassifier::fromCountryCode(c.code), c.region) << c.code;

  EXPECT_EQ(regionFromKey(QString("eu")), Region::eu);
  // Region keys are case-sensitive, unlike the country codes above.
  EXPECT_FALSE(regionFromKey(QString("EU")));
  EXPECT_FALSE(regionFromKey(QString("__auto__")));
  EXPECT_FALSE(regionFromKey(std::nullopt));

  const QVector<ServerDto> servers{server("jp", "JP"), server("de-off", "DE", "offline"), server("us", "US"),
                                   server("fr", "FR")};
  EXPECT_EQ(RegionClassifier::firstServerForRegion(servers, Region::eu)->id, "fr") << "an online server goes first";
  const QVector<ServerDto> allDown{server("de-off", "DE", "offline"), server("fr-off", "FR", "OFFLINE")};
  EXPECT_EQ(RegionClassifier::firstServerForRegion(allDown, Region::eu)->id, "de-off") << "none online: list order";
  EXPECT_EQ(RegionClassifier::availableRegions(allDown), QVector<Region>{Region::eu});
  // Germany comes before the US in the list, yet us is reported first, so the result does not
  // follow list order. Offline servers count too, as the previous check shows.
  EXPECT_EQ(RegionClassifier::availableRegions(servers), (QVector<Region>{Region::us, Region::eu}));
  EXPECT_TRUE(RegionClassifier::availableRegions({}).isEmpty());
  EXPECT_FALSE(RegionClassifier::firstServerForRegion({}, Region::us));
}

class ServerRepositoryTest : public tarnek::testing::ApiClientTest {};

TEST_F(ServerRepositoryTest, LoadSortedListAndUnreadableElement) {
  ServerRepositoryImpl repo(*client);
  transport->script("GET", "/servers",
                    {FakeAnswer::json(200, QByteArray(R"({"data":[)") + QByteArray::fromStdString(json::dump(server("a", "US").toJson())) + "]}")});
  auto list = run(repo.getServers("load"));
  ASSERT_TRUE(list.isSuccess());
  EXPECT_EQ(list.value().size(), 1);
  EXPECT_EQ(transport->sent.back().url.query(QUrl::FullyEncoded), "sort=load");

  // One unreadable element fails the whole list, so a caller never gets a silently shortened one.
  transport->script("GET", "/servers", {FakeAnswer::json(200, R"({"data":[{"id":7}]})")});
  EXPECT_EQ(run(repo.getServers("load")).error().code(), "INTERNAL_ERROR");
  transport->script("GET", "/servers", {FakeAnswer::json(200, R"({})")});
  EXPECT_TRUE(run(repo.getServers("load")).value().isEmpty()) << "no data member: empty list";
}

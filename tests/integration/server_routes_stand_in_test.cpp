/*
 * Drives the service's HTTP routes through the real client and checks the JSON that comes back. A
 * test normally signs in by having tokens minted into the secure store, then reads a list or an
 * object with a converter that changes nothing, so its assertions see the service's own members.
 * GoogleTest builds a new fixture, with its own service, client and settings, for each test, so
 * nothing carries over between tests; within one test the loops reuse the same client.
 */
#include "integration/stand_in_fixture.h"

namespace tarnek::testing {
namespace {

json::Json identity(const json::Json& j) { return j; }

using ServerRoutesStandInTest = StandInTest;

TEST_F(ServerRoutesStandInTest, ServersSortedByLoadAcrossBothRegions) {
  signInAs("usr_demo");
  auto sorted = tarnek::testing::waitFor(api->getList(QStringLiteral("/servers"), identity, {{"sort", "load"}}));
  ASSERT_TRUE(sorted.isSuccess()) << sorted.error().toString().toStdString();
  // Starts at the value an absent load reads as. The first entry passes either way, but loads of
  // 10, 30 and then an absent one end in -1 >= 30, which fails.
  double last = -1;
  QSet<QString> countries, cities, statuses;
  for (const auto& s : sorted.value()) {
    const double load = json::number(s, "load_percent").value_or(-1);
    EXPECT_GE(load, last);
    last = load;
    countries << *json::text(s, "country_code");
    cities << *json::text(s, "city");
    statuses << *json::text(s, "status");
    EXPECT_FALSE(s.contains("ip")) << "addresses and keys stay inside the service";
    EXPECT_FALSE(s.contains("public_key"));
  }
  EXPECT_TRUE(countries.contains("US") && countries.contains("CA") && countries.contains("DE") && countries.contains("GB"));
  EXPECT_GE(cities.size(), 6);
  EXPECT_TRUE(statuses.contains("online") && statuses.contains("offline"));
  // Differs from the seed's first entry checked below, so a service that ignored sort could not
  // pass both.
  EXPECT_EQ(json::text(sorted.value().front(), "id"), "us-mia-1");

  // Without sort the seed's order stands.
  auto unsorted = tarnek::testing::waitFor(api->getList(QStringLiteral("/servers"), identity));
  ASSERT_TRUE(unsorted.isSuccess());
  EXPECT_EQ(json::text(unsorted.value().front(), "id"), "us-nyc-1");
}

// Country names follow the language the client sends with every request.
TEST_F(ServerRoutesStandInTest, CountryNamesInTheClientsLanguage) {
  const struct {
    const char* locale;
    const char* germany;
    const char* netherlands;
    const char* usa;
  } cases[] = {{"es", "Alemania", "Países Bajos", "Estados Unidos"},
               {"en", "Germany", "Netherlands", "United States"},
               {"en_US", "Germany", "Netherlands", "United States"},
               {"fr", "Alemania", "Países Bajos", "Estados Unidos"}};  // anything but English reads as Spanish
  signInAs("usr_demo");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.locale);
    // The client was given a pointer to this box, so the existing client picks the locale up and
    // no new one is built per case.
    ASSERT_TRUE(settings.putText(QStringLiteral("locale"), QString::fromLatin1(c.locale)).isSuccess());
    auto list = tarnek::testing::waitFor(api->getList(QStringLiteral("/servers"), identity));
    ASSERT_TRUE(list.isSuccess()) << list.error().toString().toStdString();
    QMap<QString, QString> names;
    for (const auto& s : list.value()) names[*json::text(s, "country_code")] = *json::text(s, "country_name");
    EXPECT_EQ(names.value("DE"), QString::fromUtf8(c.germany));
    EXPECT_EQ(names.value("NL"), QString::fromUtf8(c.netherlands));
    EXPECT_EQ(names.value("US"), QString::fromUtf8(c.usa));
  }
}

TEST_F(ServerRoutesStandInTest, UsageOfTheSignedInUser) {
  const struct {
    const char* user;
    bool throttled;
    std::int64_t days;
  } cases[] = {{"usr_demo", false, 18}, {"usr_seller", true, 18}, {"usr_admin", false, 30}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.user);
    // Replaces both tokens, so the same client asks as the next user.
    signInAs(c.user);
    auto usage = tarnek::testing::waitFor(api->get(QStringLiteral("/bandwidth/usage"), identity));
    ASSERT_TRUE(usage.isSuccess());
    EXPECT_EQ(json::boolean(usage.value(), "is_throttled"), c.throttled);
    EXPECT_EQ(json::integer(usage.value(), "days_remaining"), c.days);
    // Pins the member count too: a field added or dropped fails here even if the two above still
    // match.
    EXPECT_EQ(usage.value().size(), 11u);
  }
}

TEST_F(ServerRoutesStandInTest, AuthenticatedRoutesRefuseWithoutAValidToken) {
  // No refresh token is stored beside this malformed one.
  store.entries["access_token"] = "a.b.c";
  for (const char* path : {"/servers", "/bandwidth/usage", "/connection/status", "/users/me"}) {
    SCOPED_TRACE(path);
    auto result = tarnek::testing::waitFor(api->get(QString::fromLatin1(path), identity));
    ASSERT_TRUE(result.isFailure());
    EXPECT_EQ(result.error().code(), "UNAUTHORIZED");
  }
}

}  // namespace
}  // namespace tarnek::testing

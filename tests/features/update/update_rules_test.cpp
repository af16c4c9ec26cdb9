/*
 * Checks the rules behind an update decision with plain values: how versions are ordered, when a
 * download's hash matches, which characters of a version may enter a file name, how a manifest is
 * read and when an update is forced. Most tests walk a table of inputs and expected answers. The
 * forced cases follow the whole path: JSON text goes through AppVersionDto::fromJson, and its
 * result, with the running version, into UpdateService::infoFor. The last test covers the install
 * source, which is read once and then kept.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/json/json.h"
#include "features/update/data/app_version_dto.h"
#include "features/update/domain/desktop_updater.h"
#include "features/update/domain/install_source.h"
#include "features/update/domain/update_guard.h"
#include "features/update/domain/update_service.h"

namespace tarnek {
namespace {

// `order` is seen from `a`: -1 means `a` is the older version, 0 that both count as the same
// release.
struct VersionCase {
  const char* a;
  const char* b;
  int order;  // sign of compare(a, b)
};
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// VersionCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os) { *os << c.a << " vs " << c.b; }

class VersionRuleTest : public ::testing::TestWithParam<VersionCase> {};

TEST_P(VersionRuleTest, ComparesTheFirstThreeNumbers) {
  const auto& c = GetParam();
  const int got = UpdateGuard::compare(QString::fromUtf8(c.a), QString::fromUtf8(c.b));
  // Folds the result to -1, 0 or 1, so compare may return a number of any size: 7 gives 1 - 0 = 1,
  // and -3 gives 0 - 1 = -1.
  EXPECT_EQ((got > 0) - (got < 0), c.order);
  // The current version comes first, the candidate second. Equal versions are no upgrade, so going
  // from 1.2.0+45 to 1.2.0 answers false.
  EXPECT_EQ(UpdateGuard::isUpgrade(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.order < 0);
}

// A piece is taken whole or not at all: "1.4a.0" equals 1.0.0, not 1.4.0, because the letter costs
// the piece its digits too. Some pairs appear in both directions to show that swapping the
// arguments flips the sign.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionRuleTest,
    ::testing::Values(
        // Missing pieces count 0; build numbers and pre-release tags are cut off.
        VersionCase{"1.2", "1.2.0", 0}, VersionCase{"1.2.0+45", "1.2.0", 0}, VersionCase{"1.2.0-rc1", "1.2", 0},
        VersionCase{"1.2.0-rc1+7", "1.2.0+99", 0},
        // Numbers, not text: 10 is above 9.
        VersionCase{"1.10.0", "1.9.9", 1}, VersionCase{"1.9.9", "1.10.0", -1}, VersionCase{"2", "1.99.99", 1},
        // A fourth piece is ignored.
        VersionCase{"1.2.3.9", "1.2.3", 0}, VersionCase{"1.2.3", "1.2.3.9", 0},
        // A piece that is not a number counts 0; blanks around a piece are trimmed.
        VersionCase{"1.x.3", "1.0.3", 0}, VersionCase{" 1 . 4 . 0 ", "1.4.0", 0}, VersionCase{"1.4a.0", "1.0.0", 0},
        VersionCase{"", "0.0.0", 0}, VersionCase{"abc", "0", 0},
        // A piece beyond 64 bits counts 0; the largest that fits does not.
        VersionCase{"1.99999999999999999999.0", "1.0.0", 0}, VersionCase{"1.18446744073709551615.0", "1.9.0", 1},
        // The first differing pair decides.
        VersionCase{"1.4.0", "1.5.0", -1}, VersionCase{"1.5.0", "1.4.9", 1}, VersionCase{"0.9.9", "1.0.0", -1}));

struct HashCase {
  const char* expected;
  const char* actual;
  bool matches;
};
void PrintTo(const HashCase& c, std::ostream* os) { *os << "'" << c.expected << "' vs '" << c.actual << "'"; }

class HashMatchTest : public ::testing::TestWithParam<HashCase> {};

// Both sides are normalised before they are compared: "  ABC123\n" and "abc123 " both become
// abc123. Two empty strings would then be equal, so the empty expectation needs its own refusal;
// otherwise a manifest without a hash could match an empty result.
TEST_P(HashMatchTest, IgnoresCaseAndBlanksButNeverAcceptsAnEmptyExpectation) {
  const auto& c = GetParam();
  EXPECT_EQ(UpdateGuard::hashMatches(QString::fromUtf8(c.expected), QString::fromUtf8(c.actual)), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Table, HashMatchTest,
                         ::testing::Values(HashCase{"abc123", "abc123", true}, HashCase{"  ABC123\n", "abc123 ", true},
                                           HashCase{"abc123", "ABC123", true}, HashCase{"abc123", "abc124", false},
                                           HashCase{"", "", false}, HashCase{"  ", "  ", false},
                                           HashCase{"", "abc123", false}, HashCase{"abc123", "", false}));

TEST(VersionSegment, KeepsOnlySafeCharacters) {
  // Letters, digits, dots, hyphens, underscores and plus signs stay; separators, blanks, quotes,
  // shell signs and the accented letter are dropped. "..\\..\\evil" keeps its four dots but loses
  // both backslashes, so it remains one path segment. When nothing is left, a fixed word stands
  // in, so the file name never has a gap there.
  const struct {
    const char* version;
    const char* segment;
  } cases[] = {
      {"1.5.0", "1.5.0"},
      {"1.5.0 beta/2", "1.5.0beta2"},
      {"1.5.0-rc_1+45", "1.5.0-rc_1+45"},
      {"///", "desconocida"},
      {"", "desconocida"},
      {"..\\..\\evil", "....evil"},
      {"1.5\u00e9", "1.5"},
      {"a\"b;c$(d)'e", "abcde"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.version);
    EXPECT_EQ(DesktopUpdater::versionSegmentoSeguro(QString::fromUtf8(c.version)), QString::fromUtf8(c.segment));
  }
  EXPECT_EQ(DesktopUpdater::installerFileName(QStringLiteral("1.5.0 beta/2")), QStringLiteral("TarnekVPN-Update-1.5.0beta2.exe"));
}

TEST(AppVersionDtoTest, ReadsDefaultsTrimsTheHashAndRefusesWrongTypes) {
  // An object without fields is a valid manifest. The default minimum 0.0.0 forces nobody, since
  // no version sorts below it, even though `mandatory` defaults to true.
  const auto empty = AppVersionDto::fromJson(json::Json::object());
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty->latestVersion, QStringLiteral("0.0.0"));
  EXPECT_EQ(empty->minSupported, QStringLiteral("0.0.0"));
  EXPECT_TRUE(empty->mandatory);
  EXPECT_TRUE(empty->url.isEmpty());
  EXPECT_TRUE(empty->sha256.isEmpty());

  // An explicit null counts as a missing field, not as a wrong type.
  const auto nulls = AppVersionDto::fromJson(*json::parse(std::string_view(R"({"latest_version":null,"mandatory":null,"sha256":null})")));
  ASSERT_TRUE(nulls);
  EXPECT_EQ(nulls->latestVersion, QStringLiteral("0.0.0"));
  EXPECT_TRUE(nulls->mandatory);

  // Inside the raw string, \n is a JSON escape that the parser turns into a line break. The hash
  // must lose it along with the blanks and come out in lower case.
  const auto full = AppVersionDto::fromJson(*json::parse(std::string_view(
      R"({"latest_version":"1.5.0","min_supported":"1.0.0","mandatory":false,"url":"https://x.example/a.exe",)"
      R"("notes":"Notas","sha256":"  ABCDEF0123 \n"})")));
  ASSERT_TRUE(full);
  EXPECT_EQ(full->latestVersion, QStringLiteral("1.5.0"));
  EXPECT_FALSE(full->mandatory);
  EXPECT_EQ(full->sha256, QStringLiteral("abcdef0123"));
  EXPECT_EQ(full->notes, QStringLiteral("Notas"));

  // One field of the wrong type refuses the whole manifest, and nothing is converted: the text
  // "false" and the number 0 are not accepted as booleans. The last entry is valid JSON whose root
  // is not an object.
  for (const char* wrong : {R"({"latest_version":150})", R"({"mandatory":"false"})", R"({"mandatory":0})",
                            R"({"url":["https://x"]})", R"({"sha256":{}})", R"({"notes":true})", R"([])"}) {
    SCOPED_TRACE(wrong);
    EXPECT_FALSE(AppVersionDto::fromJson(*json::parse(std::string_view(wrong))));
  }
}

TEST(UpdateInfoTest, ForcedOnlyBelowTheMinimumOfAMandatoryRelease) {
  // Forcing needs both a mandatory release and a current version below the minimum. 1.2.3 is below
  // 1.3.0, so only `mandatory: false` lifts it; 1.2.3+9 equals the minimum 1.2.3 once its build
  // number is cut off. A far newer latest version forces nothing by itself.
  const struct {
    const char* name;
    const char* manifest;
    const char* current;
    bool forced;
  } cases[] = {
      {"empty payload", "{}", "1.2.3", false},
      {"below minimum, mandatory absent", R"({"min_supported":"1.3.0"})", "1.2.3", true},
      {"below minimum, mandatory", R"({"min_supported":"1.3.0","mandatory":true})", "1.2.3", true},
      {"below minimum, not mandatory", R"({"min_supported":"1.3.0","mandatory":false})", "1.2.3", false},
      {"at the minimum", R"({"min_supported":"1.2.3","mandatory":true})", "1.2.3+9", false},
      {"above the minimum", R"({"min_supported":"1.0.0","latest_version":"9.0.0"})", "1.2.3", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto dto = AppVersionDto::fromJson(*json::parse(std::string_view(c.manifest)));
    ASSERT_TRUE(dto);
    const UpdateInfo info = UpdateService::infoFor(QString::fromUtf8(c.current), *dto);
    EXPECT_EQ(info.forced, c.forced);
    // The current version is carried over as given, build number included.
    EXPECT_EQ(info.current, QString::fromUtf8(c.current));
  }
}

TEST(InstallSourceTest, TheDesktopIsAlwaysUnknownAndReadsOnce) {
  int reads = 0;
  // The reader only counts its calls, so the test can tell a cached answer from a fresh read.
  InstallSourceResolver resolver([&reads] {
    ++reads;
    return InstallSource::unknown;
  });
  EXPECT_FALSE(resolver.cached());
  auto first = resolver.resolve();
  // This one must be answered from the cache, which leaves the count at 1.
  auto second = resolver.resolve();
  EXPECT_EQ(reads, 1);
  EXPECT_EQ(resolver.cached(), InstallSource::unknown);
  EXPECT_EQ(toString(InstallSource::unknown), QStringLiteral("InstallSource.unknown"));
  EXPECT_EQ(installSourceName(InstallSource::play), QStringLiteral("play"));
  EXPECT_FALSE(AndroidUpdater().isUpdateAvailable());
  // Without a reader of its own, the resolver still settles on unknown and caches it.
  InstallSourceResolver desktop;
  (void)desktop.resolve();
  EXPECT_EQ(desktop.cached(), InstallSource::unknown);
}

}  // namespace
}  // namespace tarnek

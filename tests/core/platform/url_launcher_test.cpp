/*
 * Checks the gate that decides which URLs may reach the browser, and the site address the program
 * builds its own links from. The launcher gets a function in place of a browser, so the tests see
 * what would be opened and choose its answer. A refused URL must give false and never reach that
 * function.
 */
#include <gtest/gtest.h>

#include "core/platform/url_launcher.h"

namespace tarnek {
namespace {

struct Case {
  const char* url;
  bool opens;
};

void PrintTo(const Case& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class UrlGate : public ::testing::TestWithParam<Case> {};

TEST_P(UrlGate, OpensOnlyAbsoluteHttpsWithAHost) {
  QList<QUrl> opened;
  // The opener answers true each time, so a false result in this test comes from the gate.
  UrlLauncher launcher([&opened](const QUrl& url) {
    opened << url;
    return true;
  });
  const QString text = QString::fromUtf8(GetParam().url);
  EXPECT_EQ(launcher.openExternalUrlIfSafe(text), GetParam().opens);
  // This must be an ASSERT: front() below is invalid on an empty list.
  ASSERT_EQ(opened.size(), GetParam().opens ? 1 : 0);
  if (GetParam().opens) {
    EXPECT_EQ(opened.front().toString(QUrl::FullyEncoded), text);
  }
}

// User info is refused even with https and a proper host. Spaces and control characters are
// refused rather than trimmed or encoded, as the leading space and the trailing tab show.
INSTANTIATE_TEST_SUITE_P(
    Urls, UrlGate,
    ::testing::Values(Case{"https://127.0.0.1:8443/checkout/cs_1", true}, Case{"https://tarnekvpn.example/pricing", true},
                      Case{"http://tarnekvpn.example/pricing", false}, Case{"javascript:alert(1)", false},
                      Case{"file:///etc/passwd", false}, Case{"https:///no-host", false}, Case{"https:/x", false},
                      Case{"/relative/path", false}, Case{"https://user:pw@tarnekvpn.example/", false},
                      Case{"https://user@tarnekvpn.example/", false}, Case{" https://tarnekvpn.example/", false},
                      Case{"https://tarnekvpn.example/\r\nx", false}, Case{"https://tarnekvpn.example/a b", false},
                      Case{"https://tarnekvpn.example/\t", false}, Case{"", false}));

// This case does not fit the table: QUrl lower-cases the scheme, so the text comparison there
// would fail although the URL is accepted.
TEST(UrlGate, UpperCaseSchemeStillPassesTheGate) {
  EXPECT_TRUE(UrlLauncher::safeExternalUrl(QStringLiteral("HTTPS://tarnekvpn.example/pricing")).has_value());
}

// The URL passes the gate, so the false comes from the opener and must reach the caller.
TEST(UrlGate, ARefusingBrowserAnswersFalse) {
  UrlLauncher launcher([](const QUrl&) { return false; });
  EXPECT_FALSE(launcher.openExternalUrlIfSafe(QStringLiteral("https://tarnekvpn.example/")));
}

TEST(SiteAddress, DomainOfTheCompiledSite) {
  // Paths are appended with their own leading slash, as in the last check here; a trailing slash
  // would double it.
  EXPECT_FALSE(siteBaseUrl().endsWith(QLatin1Char('/')));
  EXPECT_TRUE(siteBaseUrl().startsWith(QStringLiteral("https://")));
  EXPECT_FALSE(siteDomain().isEmpty());
  EXPECT_TRUE(UrlLauncher::safeExternalUrl(siteBaseUrl() + QStringLiteral("/pricing")).has_value());
}

}  // namespace
}  // namespace tarnek

/*
 * Encodes a one-part form with the fixed boundary "B" and compares the first line after that
 * boundary with the exact text expected for the part's name and file name. Every table row runs
 * through the same test body, so another escaping case needs only another row. The rows pin a
 * double quote to %22, CR and LF to %0D and %0A, and a backslash to two backslashes.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "core/network/http_types.h"

namespace tarnek::http {
namespace {

// How a part's name and file name are written into its Content-Disposition line.
struct QuoteCase {
  const char* what;
  QByteArray name;
  QString fileName;
  QByteArray line;  // the whole line as encoded
};

void PrintTo(const QuoteCase& c, std::ostream* os) { *os << c.what; }

class MultipartQuoting : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(MultipartQuoting, EscapesWhatWouldEndTheQuotedText) {
  const QuoteCase& c = GetParam();
  MultipartForm form;
  form.parts.push_back({c.name, c.fileName, "image/png", "x"});
  const QByteArray body = form.encode("B").first;
  const QByteArray prefix = "--B\r\n";
  ASSERT_TRUE(body.startsWith(prefix));
  // The line ends at the first CRLF after the prefix. A raw line break left in a file name would
  // therefore cut it short, and the comparison below would fail.
  const QByteArray line = body.mid(prefix.size(), body.indexOf("\r\n", prefix.size()) - prefix.size());
  EXPECT_EQ(line, c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Names, MultipartQuoting,
    ::testing::Values(
        QuoteCase{"plain", "file", "proof.png", R"(Content-Disposition: form-data; name="file"; filename="proof.png")"},
        QuoteCase{"quote", "file", "a\"b.png", R"(Content-Disposition: form-data; name="file"; filename="a%22b.png")"},
        // A trailing backslash would otherwise escape the closing quote.
        QuoteCase{"trailing backslash", "file", "dir\\", R"(Content-Disposition: form-data; name="file"; filename="dir\\")"},
        QuoteCase{"backslash then quote", "f\\\"", "x\\\\y",
                  R"(Content-Disposition: form-data; name="f\\%22"; filename="x\\\\y")"},
        QuoteCase{"line breaks", "file", "a\r\nContent-Type: text/html",
                  R"(Content-Disposition: form-data; name="file"; filename="a%0D%0AContent-Type: text/html")"},
        QuoteCase{"non-ASCII as UTF-8", "file", QStringLiteral("comprobante ñ.png"),
                  "Content-Disposition: form-data; name=\"file\"; filename=\"comprobante \xc3\xb1.png\""}));

}  // namespace
}  // namespace tarnek::http

// The access token as the service (or a damaged store) hands it: three dot-separated parts whose
// middle one is Base64url JSON with an `exp`. The expiry rule answers for every text and every
// clock, and a token it calls valid really expires more than 30 s after now.

#include <QDateTime>
#include <QTimeZone>

#include "core/json/json.h"
#include "features/auth/data/token_manager.h"
#include "fuzz_support.h"

using namespace tarnek;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::initQt();
  fuzz::Input in(data, size);
  // The clock: any instant QDateTime can hold, taken from the first eight bytes.
  const auto rawNow = in.raw<std::int64_t>();
  const QDateTime now = QDateTime::fromMSecsSinceEpoch(rawNow % 4'000'000'000'000'000LL, QTimeZone::utc());
  const QByteArray rest = in.rest();

  // The text as it is, and (second form) as the middle part of a token with that payload.
  const QString raw = QString::fromUtf8(rest);
  const bool rawValid = accessTokenIsValid(raw, now);
  const QString wrapped = QStringLiteral("h.") +
                          QString::fromLatin1(rest.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) +
                          QStringLiteral(".s");
  const bool wrappedValid = accessTokenIsValid(wrapped, now);

  // A valid wrapped token holds an integer `exp` beyond now + 30 s.
  if (wrappedValid) {
    const auto payload = json::parse(rest);
    FUZZ_CHECK(payload && payload->is_object());
    const auto exp = json::integer(*payload, "exp");
    FUZZ_CHECK(exp.has_value());
    FUZZ_CHECK(now.isValid());
    FUZZ_CHECK(*exp > now.toSecsSinceEpoch() + 29);
  }
  (void)rawValid;
  return 0;
}

// Dates and numbers from the service turned into text: the ISO date reader on any text, and the
// data-size, price, load and duration formatters on any double or integer (NaN, infinities,
// 1e308, denormals, the int64 ends). Every formatter answers a short text and never crashes.

#include <chrono>
#include <cmath>
#include <limits>

#include "core/utils/format.h"
#include "core/utils/iso_date.h"
#include "core/utils/rounding.h"
#include "fuzz_support.h"

using namespace tarnek;

namespace {

// Bounded: the widest double prints 309 digits before the point, 415 characters as a price.
void checkShort(const QString& text) {
  FUZZ_CHECK(!text.isEmpty());
  FUZZ_CHECK(text.size() < 500);
}

// A double from eight bytes, or (by the selector) one of the values a hostile service could send.
double hostileDouble(fuzz::Input& in) {
  const std::uint8_t pick = in.byte();
  switch (pick % 8) {
    case 0: return std::numeric_limits<double>::quiet_NaN();
    case 1: return std::numeric_limits<double>::infinity();
    case 2: return -std::numeric_limits<double>::infinity();
    case 3: return 1e308;
    case 4: return std::numeric_limits<double>::denorm_min() * (1 + pick);
    default: return in.raw<double>();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::initQt();
  fuzz::Input in(data, size);
  const std::uint8_t mode = in.byte();

  if (mode % 2 == 0) {
    const QString text = QString::fromUtf8(in.rest());
    const auto parsed = parseIsoDateTime(text);
    if (parsed) {
      FUZZ_CHECK(parsed->isValid());
      // What the client writes back (local wall time, milliseconds) reads again as the same wall
      // time, within the four-digit years the reader takes.
      const QDateTime local = parsed->toLocalTime();
      if (local.date().year() >= 1000 && local.date().year() <= 9999) {
        const auto again = parseIsoDateTime(toLocalIsoMicros(*parsed));
        FUZZ_CHECK(again.has_value());
        FUZZ_CHECK(again->toLocalTime().toString(Qt::ISODateWithMs) == local.toString(Qt::ISODateWithMs));
      }
    }
    checkShort(AppFormat::dateFromIso(text));
    checkShort(AppFormat::dateTimeFromIso(text));
    return 0;
  }

  const double d = hostileDouble(in);
  const auto i = in.raw<std::int64_t>();
  const int decimals = static_cast<int>(static_cast<std::int8_t>(in.byte()));
  checkShort(formatFixedHalfUp(d, decimals % 4));
  (void)formatFixedHalfUp(d, decimals);
  (void)roundHalfAwayFromZero(d);
  checkShort(formatDataGb(d));
  checkShort(AppFormat::currency(d));
  checkShort(AppFormat::serverLoad(d));
  checkShort(formatDataMb(i));
  checkShort(formatDataBytes(i));
  checkShort(AppFormat::bytes(i));
  checkShort(AppFormat::bandwidth(i));
  checkShort(AppFormat::latency(i));
  checkShort(AppFormat::duration(std::chrono::milliseconds(i)));
  (void)formatCap(i, std::nullopt);
  (void)formatCap(std::nullopt, i);
  (void)dataCapLabel(i, i, QStringLiteral(" / mes"), QStringLiteral("∞"));
  return 0;
}

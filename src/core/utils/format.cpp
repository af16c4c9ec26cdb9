/*
 * Turns numbers, durations, dates and data amounts into short display text. The functions hold no
 * changing state; they pick a unit by size and leave most decimal rounding to shared helpers.
 * Dates from ISO text are parsed, moved to local time and then passed to the plain date functions,
 * with a dash standing in for a missing or unreadable value. Data amounts have two styles,
 * AppFormat::bytes and the formatData functions, which round differently and are not
 * interchangeable.
 */
#include "core/utils/format.h"

#include <charconv>
#include <cmath>

#include "core/utils/iso_date.h"
#include "core/utils/rounding.h"

namespace tarnek {

namespace {
constexpr double kKb = 1024.0;
constexpr double kMb = 1024.0 * 1024.0;
constexpr double kGb = 1024.0 * 1024.0 * 1024.0;

QString two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

// "1234567.89" → "1,234,567.89"
QString groupThousands(const QString& fixed) {
  const qsizetype point = fixed.indexOf(u'.');
  QString intPart = point < 0 ? fixed : fixed.left(point);
  const QString rest = point < 0 ? QString() : fixed.mid(point);
  QString out;
  const qsizetype n = intPart.size();
  for (qsizetype i = 0; i < n; ++i) {
    out += intPart[i];
    const qsizetype left = n - 1 - i;
    // A comma follows a digit when the number of digits still to come is a multiple of three: in
    // "1234567" that is after 1 (six left) and after 4 (three left). A sign would be counted as a
    // digit, so callers pass unsigned text.
    if (left > 0 && left % 3 == 0) out += u',';
  }
  return out + rest;
}
}  // namespace

const QString& AppFormat::missingDate() {
  static const QString dash = QString(QChar(0x2014));
  return dash;
}

QString AppFormat::monthAbbreviation(int month) {
  static const char* names[] = {"ene", "feb", "mar", "abr", "may", "jun",
                                "jul", "ago", "sep", "oct", "nov", "dic"};
  if (month < 1 || month > 12) return QString();
  return QString::fromLatin1(names[month - 1]);
}

QString AppFormat::bandwidth(std::int64_t mbps) {
  // Link speed steps by 1000, not by 1024 as the byte functions do: 2500 gives "2.5 Gbps".
  if (mbps < 1000) return QStringLiteral("%1 Mbps").arg(mbps);
  return formatFixedHalfUp(static_cast<double>(mbps) / 1000.0, 1) + QStringLiteral(" Gbps");
}

QString AppFormat::duration(std::chrono::milliseconds d) {
  using namespace std::chrono;
  if (d.count() < 0) d = milliseconds(0);
  // Fractions of a second are cut off, not rounded: 59,999 ms shows "59s".
  const auto totalSeconds = duration_cast<seconds>(d).count();
  const auto totalMinutes = totalSeconds / 60;
  const auto hours = totalSeconds / 3600;
  // For 3,725 seconds there are 62 whole minutes and 1 hour, so 62 - 60 leaves 2 and the text is
  // "1h 2m". Seconds are dropped once an hour is reached.
  const auto minutes = totalMinutes - 60 * hours;
  if (hours > 0) return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
  const auto secs = totalSeconds - 60 * totalMinutes;
  if (minutes < 1) return QStringLiteral("%1s").arg(secs);
  return QStringLiteral("%1m %2s").arg(minutes).arg(secs);
}

QString AppFormat::bytes(std::int64_t n) {
  const double v = static_cast<double>(n);
  // Negative amounts also end here and print as plain bytes. Above this, 1536 gives "1.5 KB" and
  // 1610612736 gives "1.50 GB", the gigabyte form having two decimals.
  if (n < 1024) return QStringLiteral("%1 B").arg(n);
  if (n < 1048576) return formatFixedHalfUp(v / kKb, 1) + QStringLiteral(" KB");
  if (n >= 1073741824LL) return formatFixedHalfUp(v / kGb, 2) + QStringLiteral(" GB");
  return formatFixedHalfUp(v / kMb, 1) + QStringLiteral(" MB");
}

QString AppFormat::date(const QDateTime& dt) {
  // The day is taken in the time zone `dt` already carries; conversion is up to the caller.
  const QDate d = dt.date();
  if (!d.isValid()) return missingDate();
  return two(d.day()) + u' ' + monthAbbreviation(d.month()) + u' ' + QString::number(d.year());
}

QString AppFormat::dateTime(const QDateTime& dt) {
  if (!dt.isValid()) return missingDate();
  const QTime t = dt.time();
  return date(dt) + u' ' + two(t.hour()) + u':' + two(t.minute());
}

QString AppFormat::dateFromIso(const std::optional<QString>& iso) {
  if (!iso || iso->isEmpty()) return missingDate();
  const auto parsed = parseIsoDateTime(*iso);
  if (!parsed) return missingDate();
  // Converting first can change the day: 23:30 UTC on 31 December shows as 1 January one hour
  // further east.
  return date(parsed->toLocalTime());
}

QString AppFormat::dateTimeFromIso(const std::optional<QString>& iso) {
  if (!iso || iso->isEmpty()) return missingDate();
  const auto parsed = parseIsoDateTime(*iso);
  if (!parsed) return missingDate();
  return dateTime(parsed->toLocalTime());
}

QString AppFormat::serverLoad(double percent) { return formatFixedHalfUp(percent, 0) + u'%'; }

QString AppFormat::latency(std::int64_t ms) { return QStringLiteral("%1ms").arg(ms); }

QString AppFormat::plainDecimal(double value) {
  // Infinity and NaN have no decimal form, so they take this way out before ".0" could be added.
  if (!std::isfinite(value)) return QString::number(value);
  char buffer[400];
  // Fixed format without a precision gives the fewest digits that read back as the same double,
  // and no exponent. The buffer has to be this long because the largest double has 309 digits
  // before the point.
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  if (ec != std::errc()) return QString::number(value);
  QString text = QString::fromLatin1(buffer, end - buffer);
  // Whole values keep a decimal part: 5 gives "5.0", while 0.25 stays "0.25".
  if (!text.contains(u'.')) text += QStringLiteral(".0");
  return text;
}

QString AppFormat::currency(double dollars) {
  QString fixed = formatFixedHalfUp(dollars, 2);
  // The sign is taken off before grouping and put back ahead of the dollar sign: -1234.5 becomes
  // "-1234.50", then "-$1,234.50".
  const bool negative = fixed.startsWith(u'-');
  if (negative) fixed.remove(0, 1);
  return (negative ? QStringLiteral("-$") : QStringLiteral("$")) + groupThousands(fixed);
}

QString formatDataGb(double gb) {
  // Below one gigabyte the amount is shown in whole megabytes: 0.5 gives "512 MB".
  if (gb < 1) return QStringLiteral("%1 MB").arg(roundHalfAwayFromZero(gb * 1024.0));
  // Whole amounts drop the decimals, so 5 gives "5 GB" and 1.5 gives "1.5 GB". Infinity equals its
  // own floor, hence the extra finite check.
  if (gb == std::floor(gb) && std::isfinite(gb)) {
    return formatFixedHalfUp(gb, 0) + QStringLiteral(" GB");
  }
  return formatFixedHalfUp(gb, 1) + QStringLiteral(" GB");
}

QString formatDataMb(std::int64_t mb) {
  // From 1024 upwards the quotient is at least 1, so formatDataGb stays in gigabytes: 1536 gives
  // "1.5 GB" and 1023 stays "1023 MB".
  if (mb > 1023) return formatDataGb(static_cast<double>(mb) / 1024.0);
  return QStringLiteral("%1 MB").arg(mb);
}

QString formatDataBytes(std::int64_t n) {
  if (n < 1) return QStringLiteral("0 MB");
  if (n < 1024) return QStringLiteral("%1 B").arg(n);
  const double kb = static_cast<double>(n) / 1024.0;
  // Kilobytes are rounded to whole numbers here: 1536 bytes are 1.5 and show as "2 KB", where
  // AppFormat::bytes gives "1.5 KB".
  if (kb < 1024) return QStringLiteral("%1 KB").arg(roundHalfAwayFromZero(kb));
  const double mb = kb / 1024.0;
  if (mb >= 1024) return formatFixedHalfUp(mb / 1024.0, 2) + QStringLiteral(" GB");
  // Small amounts get the second decimal: 5 MB shows as "5.00 MB" and 15 MB as "15.0 MB".
  return formatFixedHalfUp(mb, mb >= 10 ? 1 : 2) + QStringLiteral(" MB");
}

std::optional<QString> formatCap(std::optional<std::int64_t> capGb, std::optional<std::int64_t> capMb) {
  // Megabytes win when both caps are present: 500 MB beside 2 GB gives "500 MB". A cap of zero
  // still counts as present and gives "0 MB".
  if (capMb) return formatDataMb(*capMb);
  if (capGb) return formatDataGb(static_cast<double>(*capGb));
  return std::nullopt;
}

QString dataCapLabel(std::optional<std::int64_t> capGb, std::optional<std::int64_t> capMb, const QString& suffix,
                     const QString& fallback) {
  const auto cap = formatCap(capGb, capMb);
  // The suffix is joined only to a real cap; the fallback is returned as it stands.
  return cap ? *cap + suffix : fallback;
}

}  // namespace tarnek

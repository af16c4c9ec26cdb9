/*
 * Checks the text the app shows for numbers, data amounts and dates by comparing formatter output
 * with literal strings. Most tests are tables, so a new case is one more row or line. Rounding
 * comes first because the unit formatters show the same half-away-from-zero results, as in 1250
 * Mbps giving "1.3 Gbps". The date tests convert instants to local time, so their expected texts
 * hold only in the zone the run is started in.
 */
#include <gtest/gtest.h>

#include "core/utils/format.h"
#include "core/utils/iso_date.h"
#include "core/utils/rounding.h"

using namespace tarnek;
using namespace std::chrono_literals;

// Rounding looks at the double actually stored, not at the decimal written in the source. 2.25 is
// stored exactly, so it is a true half and gives "2.3". 1.005 and 9.995 are stored slightly below
// the half and give "1.00" and "9.99". Other rows cover a carry into a new digit (9.96 to "10.0")
// and a tiny negative that must not print as "-0.00".
TEST(Rounding, HalvesAwayFromZeroOnTheExactValue) {
  struct Case {
    double v;
    int decimals;
    const char* expected;
  } cases[] = {
      {2.25, 1, "2.3"},  {42.5, 0, "43"},    {1.25, 1, "1.3"},   {1.005, 2, "1.00"}, {-2.5, 0, "-3"},
      {0.5, 0, "1"},     {1.5, 0, "2"},      {2.5, 0, "3"},      {-0.001, 2, "0.00"}, {9.995, 2, "9.99"},
      {9.96, 1, "10.0"}, {999.95, 1, "1000.0"}, {0.0, 2, "0.00"}, {1234.5, 2, "1234.50"}, {1e-300, 3, "0.000"},
      {0.125, 2, "0.13"}, {123456789.125, 2, "123456789.13"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatFixedHalfUp(c.v, c.decimals), c.expected) << c.v << " @" << c.decimals;
  EXPECT_EQ(roundHalfAwayFromZero(2.5), 3);
  EXPECT_EQ(roundHalfAwayFromZero(-2.5), -3);
  // A value beyond the 64-bit range is pinned to the largest integer, since converting it directly
  // would be undefined behaviour.
  EXPECT_EQ(roundHalfAwayFromZero(1e300), std::numeric_limits<std::int64_t>::max());
}

TEST(AppFormat, NumbersTable) {
  EXPECT_EQ(AppFormat::bandwidth(999), "999 Mbps");
  EXPECT_EQ(AppFormat::bandwidth(1000), "1.0 Gbps");
  EXPECT_EQ(AppFormat::bandwidth(1250), "1.3 Gbps");
  EXPECT_EQ(AppFormat::bandwidth(2500), "2.5 Gbps");

  EXPECT_EQ(AppFormat::duration(0s), "0s");
  EXPECT_EQ(AppFormat::duration(59s), "59s");
  EXPECT_EQ(AppFormat::duration(61s), "1m 1s");
  EXPECT_EQ(AppFormat::duration(3600s), "1h 0m");
  // At most two units are shown and the rest is cut, not rounded: 3725 s is 1 h 2 m 5 s, and the 5
  // s are dropped.
  EXPECT_EQ(AppFormat::duration(3725s), "1h 2m");
  EXPECT_EQ(AppFormat::duration(-5s), "0s") << "negative durations format as zero";
  EXPECT_EQ(AppFormat::duration(1999ms), "1s");

  EXPECT_EQ(AppFormat::bytes(1023), "1023 B");
  EXPECT_EQ(AppFormat::bytes(1536), "1.5 KB");
  EXPECT_EQ(AppFormat::bytes(1048576), "1.0 MB");
  EXPECT_EQ(AppFormat::bytes(1073741824), "1.00 GB");

  EXPECT_EQ(AppFormat::serverLoad(42.5), "43%");
  EXPECT_EQ(AppFormat::latency(120), "120ms");
  EXPECT_EQ(AppFormat::currency(1234.5), "$1,234.50");
  EXPECT_EQ(AppFormat::currency(-1234567.891), "-$1,234,567.89");
  EXPECT_EQ(AppFormat::currency(0), "$0.00");
  // 999.995 is stored slightly above the half, so it rounds up, and the carry also brings in the
  // thousands separator.
  EXPECT_EQ(AppFormat::currency(999.995), "$1,000.00");
}

TEST(DataFormat, Table) {
  EXPECT_EQ(formatDataGb(0.5), "512 MB");
  EXPECT_EQ(formatDataGb(2), "2 GB");
  // Whole gigabytes print without decimals, but 1.04 is not whole, so it keeps its decimal even
  // though that rounds to zero.
  EXPECT_EQ(formatDataGb(1.04), "1.0 GB");
  EXPECT_EQ(formatDataGb(2.25), "2.3 GB");
  EXPECT_EQ(formatDataMb(1023), "1023 MB");
  EXPECT_EQ(formatDataMb(1024), "1 GB");
  EXPECT_EQ(formatDataMb(1536), "1.5 GB");
  EXPECT_EQ(formatDataBytes(0), "0 MB");
  EXPECT_EQ(formatDataBytes(-1), "0 MB");
  EXPECT_EQ(formatDataBytes(500), "500 B");
  // The unit is chosen before rounding: 1048575 bytes is one short of a megabyte, so it stays in
  // KB and rounds up to 1024.
  EXPECT_EQ(formatDataBytes(1048575), "1024 KB");
  EXPECT_EQ(formatDataBytes(5242880), "5.00 MB");
  EXPECT_EQ(formatDataBytes(15728640), "15.0 MB");
  EXPECT_EQ(formatDataBytes(1073741824), "1.00 GB");
  EXPECT_EQ(formatCap(100, 2048).value(), "2 GB") << "the MB allowance wins";
  EXPECT_EQ(formatCap(50, std::nullopt).value(), "50 GB");
  EXPECT_FALSE(formatCap(std::nullopt, std::nullopt));
  // The period suffix is added only to a real cap; the unlimited text stands alone.
  EXPECT_EQ(dataCapLabel(std::nullopt, std::nullopt, "/mes", "Datos ilimitados"), "Datos ilimitados");
  EXPECT_EQ(dataCapLabel(10, std::nullopt, "/mo", "Unlimited data"), "10 GB/mo");
}

// The test run's zone is UTC-5 without daylight saving (set by CTest).
TEST(AppFormat, DatesUnderFixedZone) {
  const QDateTime march5(QDate(2025, 3, 5), QTime(9, 7), Qt::LocalTime);
  EXPECT_EQ(AppFormat::date(march5), "05 mar 2025");
  EXPECT_EQ(AppFormat::dateTime(march5), "05 mar 2025 09:07");

  // Absent, empty and unparsable input all show this dash, including well-formed texts with
  // impossible dates such as 30 February.
  const QString dash = QString(QChar(0x2014));
  struct Case {
    std::optional<QString> iso;
    QString date;
    QString dateTime;
  } cases[] = {
      {std::nullopt, dash, dash},
      {QString(""), dash, dash},
      {QString("not a date"), dash, dash},
      {QString("2025-02-30T10:00:00Z"), dash, dash},
      {QString("2025-13-01"), dash, dash},
      {QString("2025-03-05T25:00:00Z"), dash, dash},
      {QString("2025-03-05T02:00:00Z"), "04 mar 2025", "04 mar 2025 21:00"},  // previous local day
      {QString("2025-03-05 23:30:00-03:00"), "05 mar 2025", "05 mar 2025 21:30"},
      {QString("2025-03-05T22:30:00-08:00"), "06 mar 2025", "06 mar 2025 01:30"},  // next local day
      {QString("2025-03-05T10:15:00.123456789+0130"), "05 mar 2025", "05 mar 2025 03:45"},
      {QString("2025-03-05T10:15:00+02"), "05 mar 2025", "05 mar 2025 03:15"},
      {QString("2025-03-05T10:15:00"), "05 mar 2025", "05 mar 2025 10:15"},  // no zone: local
      {QString("2024-02-29"), "29 feb 2024", "29 feb 2024 00:00"},
      {QString("2025-12-31T23:59:59.9Z"), "31 dic 2025", "31 dic 2025 18:59"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AppFormat::dateFromIso(c.iso), c.date) << c.iso.value_or("<absent>").toStdString();
    EXPECT_EQ(AppFormat::dateTimeFromIso(c.iso), c.dateTime) << c.iso.value_or("<absent>").toStdString();
  }
}

TEST(IsoDate, LocalMicrosecondForm) {
  const QDateTime t(QDate(2025, 3, 5), QTime(9, 7, 3, 120), Qt::LocalTime);
  // The time holds milliseconds, so the last three of the six digits are zeros. No zone is
  // written, and parsing reads such text as local time, which makes the round trip exact.
  EXPECT_EQ(toLocalIsoMicros(t), "2025-03-05T09:07:03.120000");
  const auto back = parseIsoDateTime(toLocalIsoMicros(t));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->toMSecsSinceEpoch(), t.toMSecsSinceEpoch());
}

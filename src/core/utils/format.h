#pragma once

#include <QDateTime>
#include <QString>
#include <chrono>
#include <cstdint>
#include <optional>

namespace tarnek {

// Texts for traffic, durations, dates, prices, load and latency. The same in both languages:
// Spanish month abbreviations, US currency format, "." as decimal separator.
class AppFormat {
 public:
  AppFormat() = delete;

  static QString bandwidth(std::int64_t mbps);
  static QString duration(std::chrono::milliseconds d);  // negative durations count as zero
  static QString bytes(std::int64_t bytes);
  static QString date(const QDateTime& dateTime);
  static QString dateTime(const QDateTime& dateTime);
  static QString dateFromIso(const std::optional<QString>& iso);
  static QString dateTimeFromIso(const std::optional<QString>& iso);
  static QString serverLoad(double percent);
  static QString latency(std::int64_t ms);
  static QString currency(double dollars);
  // The shortest decimal text that reads back as `value`, never with an exponent and always
  // with a digit after the point: 10 → "10.0", 9.99 → "9.99".
  static QString plainDecimal(double value);

  static const QString& missingDate();  // "—"
  static QString monthAbbreviation(int month);  // 1..12
};

// Data allowances.
QString formatDataGb(double gigabytes);
QString formatDataMb(std::int64_t megabytes);
QString formatDataBytes(std::int64_t bytes);
std::optional<QString> formatCap(std::optional<std::int64_t> capGb, std::optional<std::int64_t> capMb);
QString dataCapLabel(std::optional<std::int64_t> capGb, std::optional<std::int64_t> capMb, const QString& suffix,
                     const QString& fallback);

}  // namespace tarnek

/*
 * Reads ISO date-times with one left-to-right scan and writes local ones back as text. The parser
 * moves a cursor over the trimmed text; a mandatory piece that does not match ends the parse with
 * nullopt, and optional pieces are chosen by the next character. The zone decides the kind of
 * result: with one the value comes back in UTC, without one in local time, so callers that show it
 * convert it first.
 */
#include "core/utils/iso_date.h"

#include <QTimeZone>

namespace tarnek {

namespace {

// Reading position over a text it only refers to, so the text must outlive it. A failed take() or
// digits() leaves the position where it was, which lets the parser try one alternative after
// another.
class Cursor {
 public:
  explicit Cursor(const QString& s) : s_(s) {}
  bool atEnd() const { return i_ >= s_.size(); }
  // The null character at the end matches none of the separators, so take() needs no end check of
  // its own.
  QChar peek() const { return atEnd() ? QChar() : s_[i_]; }
  bool take(QChar c) {
    if (peek() != c) return false;
    ++i_;
    return true;
  }
  // Exactly n ASCII digits.
  std::optional<int> digits(int n) {
    if (i_ + n > s_.size()) return std::nullopt;
    int v = 0;
    for (int k = 0; k < n; ++k) {
      const QChar c = s_[i_ + k];
      if (c < u'0' || c > u'9') return std::nullopt;
      v = v * 10 + (c.unicode() - u'0');
    }
    i_ += n;
    return v;
  }
  bool isDigit() const { return !atEnd() && peek() >= u'0' && peek() <= u'9'; }

 private:
  const QString& s_;
  qsizetype i_ = 0;
};

}  // namespace

std::optional<QDateTime> parseIsoDateTime(const QString& input) {
  const QString text = input.trimmed();
  if (text.isEmpty()) return std::nullopt;
  Cursor c(text);
  const auto year = c.digits(4);
  if (!year || !c.take(u'-')) return std::nullopt;
  const auto month = c.digits(2);
  if (!month || !c.take(u'-')) return std::nullopt;
  const auto day = c.digits(2);
  if (!day) return std::nullopt;
  const QDate date(*year, *month, *day);
  // QDate refuses days a month lacks, and also year 0.
  if (!date.isValid() || date.month() != *month || date.day() != *day) return std::nullopt;

  int hour = 0, minute = 0, second = 0, msec = 0;
  std::optional<int> offsetSeconds;
  if (!c.atEnd()) {
    if (!c.take(u'T') && !c.take(u't') && !c.take(u' ')) return std::nullopt;
    const auto h = c.digits(2);
    if (!h || !c.take(u':')) return std::nullopt;
    const auto m = c.digits(2);
    if (!m) return std::nullopt;
    hour = *h;
    minute = *m;
    if (c.take(u':')) {
      const auto s = c.digits(2);
      if (!s) return std::nullopt;
      second = *s;
      if (c.take(u'.') || c.take(u',')) {
        if (!c.isDigit()) return std::nullopt;
        // The first three fraction digits weigh 100, 10 and 1; after that the scale is 0, so
        // further digits are consumed but dropped: ".5" gives 500 ms and ".1239" gives 100 + 20 +
        // 3 = 123 ms.
        int scale = 100;
        while (c.isDigit()) {
          const int d = *c.digits(1);
          msec += d * scale;
          scale /= 10;
        }
      }
    }
    // A leap second such as 23:59:60 is refused too.
    if (hour > 23 || minute > 59 || second > 59) return std::nullopt;
    if (c.take(u'Z') || c.take(u'z')) {
      offsetSeconds = 0;
    } else if (c.peek() == u'+' || c.peek() == u'-') {
      const int sign = c.peek() == u'-' ? -1 : 1;
      c.take(c.peek());
      const auto oh = c.digits(2);
      if (!oh) return std::nullopt;
      int om = 0;
      if (c.take(u':')) {
        const auto m2 = c.digits(2);
        if (!m2) return std::nullopt;
        om = *m2;
      } else if (c.isDigit()) {
        const auto m2 = c.digits(2);
        if (!m2) return std::nullopt;
        om = *m2;
      }
      if (*oh > 23 || om > 59) return std::nullopt;
      offsetSeconds = sign * (*oh * 3600 + om * 60);
    }
    if (!c.atEnd()) return std::nullopt;
  }

  const QTime time(hour, minute, second, msec);
  if (!time.isValid()) return std::nullopt;
  if (offsetSeconds) {
    QDateTime utc(date, time, Qt::UTC);
    // The offset is how far the written time runs ahead of UTC, so it is subtracted: "10:00+02:00"
    // has offset 7200 and becomes 08:00 UTC.
    return utc.addSecs(-*offsetSeconds);
  }
  QDateTime local(date, time, Qt::LocalTime);
  if (!local.isValid()) return std::nullopt;
  return local;
}

QString toLocalIsoMicros(const QDateTime& dateTime) {
  const QDateTime local = dateTime.toLocalTime();
  // QDateTime stores whole milliseconds, so the last three microsecond digits are always zeros.
  return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QStringLiteral("000");
}

}  // namespace tarnek

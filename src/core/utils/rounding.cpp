/*
 * Rounds doubles to fixed decimals or to whole numbers, with halves going away from zero. The text
 * form works on the exact decimal digits and carries by hand, because printf alone would round an
 * exact tie by the current rounding mode, as a rule to even.
 */
#include "core/utils/rounding.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace tarnek {

QString formatFixedHalfUp(double value, int decimals) {
  decimals = std::clamp(decimals, 0, 20);
  if (std::isnan(value)) return QStringLiteral("NaN");
  if (std::isinf(value)) return value > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity");
  const bool negative = std::signbit(value);
  const double magnitude = std::fabs(value);

  // The exact decimal expansion: a double m·2^e has at most -e fractional digits.
  int exponent = 0;
  std::frexp(magnitude, &exponent);
  // frexp scales the value into 0.5..1, so 53 - exponent digits suffice: 2.25 has exponent 2 and
  // gets 51. At least one digit beyond `decimals` is needed to decide the rounding, and 1100
  // covers the 1074 digits of the smallest double.
  const int exactDigits = std::clamp(53 - exponent, decimals + 1, 1100);
  // 330 leaves room for the 309 integer digits of the largest double, the point and the
  // terminator.
  std::string buf(static_cast<std::size_t>(exactDigits) + 330, '\0');
  const int n = std::snprintf(buf.data(), buf.size(), "%.*f", exactDigits, magnitude);
  buf.resize(static_cast<std::size_t>(std::max(n, 0)));

  const auto point = buf.find('.');
  std::string intPart = buf.substr(0, point);
  std::string frac = point == std::string::npos ? std::string() : buf.substr(point + 1);
  frac.resize(static_cast<std::size_t>(exactDigits), '0');
  // With exact digits the first dropped one decides alone.
  const bool roundUp = frac[static_cast<std::size_t>(decimals)] >= '5';
  std::string digits = intPart + frac.substr(0, static_cast<std::size_t>(decimals));
  if (roundUp) {
    // Carries through nines: 9.99 with one decimal has digits "99", which become "00", then "100",
    // printed as "10.0".
    int i = static_cast<int>(digits.size()) - 1;
    while (i >= 0) {
      if (digits[static_cast<std::size_t>(i)] == '9') {
        digits[static_cast<std::size_t>(i)] = '0';
        --i;
      } else {
        ++digits[static_cast<std::size_t>(i)];
        break;
      }
    }
    if (i < 0) digits.insert(digits.begin(), '1');
  }
  const std::size_t intLen = digits.size() - static_cast<std::size_t>(decimals);
  std::string out = digits.substr(0, intLen);
  if (decimals > 0) out += "." + digits.substr(intLen);
  const bool zero = std::all_of(digits.begin(), digits.end(), [](char c) { return c == '0'; });
  if (negative && !zero) out.insert(out.begin(), '-');
  return QString::fromStdString(out);
}

std::int64_t roundHalfAwayFromZero(double value) {
  if (std::isnan(value)) return 0;
  const double r = std::round(value);  // std::round rounds halves away from zero
  // The bound is 2^63, since the int64 maximum has no exact double; casting a value outside the
  // range would be undefined.
  if (r >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (r < -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(r);
}

}  // namespace tarnek

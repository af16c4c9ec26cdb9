#pragma once

#include <QString>
#include <cstdint>

namespace tarnek {

// Rounding with halves away from zero, decided on the exact value of the double (so 1.005,
// stored as 1.00499999…, gives "1.00" and 2.25 gives "2.3").
// `decimals` digits after the point, always printed; "." as separator; no "-0".
QString formatFixedHalfUp(double value, int decimals);
// Nearest whole number, halves away from zero; saturates at the int64 range; NaN → 0.
std::int64_t roundHalfAwayFromZero(double value);

}  // namespace tarnek

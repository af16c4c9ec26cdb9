#pragma once

#include <algorithm>
#include <utility>
#include <vector>

// Two sides measured in one run on a shared machine: blocks of each taken in turn, the first side
// changing every block, so a change of load falls on both alike.
namespace bench {

// `blocks` turns of `first()` and `second()`, each returning its seconds: the sums {first, second}.
template <class First, class Second>
std::pair<double, double> interleaved(int blocks, First first, Second second) {
  double a = 0, b = 0;
  for (int block = 0; block < blocks; ++block) {
    if (block % 2 == 0) {
      a += first();
      b += second();
    } else {
      b += second();
      a += first();
    }
  }
  return {a, b};
}

inline double median(std::vector<double> values) {
  if (values.empty()) return 0.0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

}  // namespace bench

#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// The median of a benchmark's repeated measurements (the mean of the middle two for an even
// count); `values` must not be empty.
inline double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

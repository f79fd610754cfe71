// Seeded random values for the tests that compare the engine's decisions in double arithmetic
// with its extended chains.
#pragma once

#include <cmath>
#include <cstdint>
#include <random>

namespace engine_tests {

class SeededRandom {
 public:
  explicit SeededRandom(std::uint64_t seed) : random_(seed) {}

  std::int64_t Integer(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }
  double Uniform(double low, double high) {
    return std::uniform_real_distribution<double>(low, high)(random_);
  }
  // ± m · 2^e with m in [1, 2) and e in low … high.
  double Scaled(int low, int high) {
    const double m = Uniform(1, 2) * (Integer(0, 1) ? 1 : -1);
    return std::ldexp(m, static_cast<int>(Integer(low, high)));
  }

 private:
  std::mt19937_64 random_;
};

}  // namespace engine_tests

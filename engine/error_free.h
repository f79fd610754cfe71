// Error-free transformations in double arithmetic, and the half gap that a rounding test
// compares with: the pieces the engine uses to decide, in plain doubles, values that its
// extended chains would round to the same double (objective_in_doubles.h,
// candidate_in_doubles.h).
//
// They need round-to-nearest double arithmetic without extended intermediates and without
// fused multiply-add (the project compiles with -ffp-contract=off): a fused product would break
// them.
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>

namespace engine {

static_assert(FLT_EVAL_METHOD == 0, "double arithmetic must round every operation to double");

namespace error_free {

struct TPair {
  double hi, lo;
};

// hi + lo = x + y exactly, hi the double nearest x + y (Knuth).
inline TPair TwoSum(double x, double y) {
  const double hi = x + y;
  const double yPart = hi - x;
  const double xPart = hi - yPart;
  return {hi, (x - xPart) + (y - yPart)};
}

// hi + lo = x + y exactly, hi the double nearest x + y, when x is 0 or |x| ≥ |y| (Dekker).
inline TPair FastTwoSum(double x, double y) {
  const double hi = x + y;
  return {hi, y - (hi - x)};
}

// hi + lo = x exactly, hi with at most 53 − BITS significant bits, lo with at most BITS − 1
// (Veltkamp's split with the factor 2^BITS + 1).
template <int BITS>
inline TPair Split(double x) {
  constexpr double kFactor = static_cast<double>(std::uint64_t{1} << BITS) + 1;
  const double scaled = kFactor * x;
  const double hi = scaled - (scaled - x);
  return {hi, x - hi};
}

// hi + lo = x² exactly, hi the double nearest x² (Dekker).
inline TPair TwoSquare(double x) {
  const double hi = x * x;
  const TPair halves = Split<27>(x);
  const double lo = ((halves.hi * halves.hi - hi) + 2 * halves.hi * halves.lo) +
                    halves.lo * halves.lo;
  return {hi, lo};
}

// Half the gap between x and its nearer neighbour: 2^(e − 53) for |x| in [2^e, 2^(e+1)),
// half that at a power of two, where the gap below is half the gap above. A value within
// less than that of x rounds to x. Zero for a zero or subnormal x, infinite for an infinite or
// NaN one.
inline double SmallerHalfGap(double x) {
  constexpr std::uint64_t kExponentBits = 0x7ff0000000000000u;
  constexpr std::uint64_t kFractionBits = 0x000fffffffffffffu;
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(x);
  double halfGap = std::bit_cast<double>(bits & kExponentBits) * 0x1p-53;
  if ((bits & kFractionBits) == 0) halfGap *= 0.5;
  return halfGap;
}

}  // namespace error_free
}  // namespace engine

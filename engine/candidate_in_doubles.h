// A candidate coordinate X + step, decided in double arithmetic where that is certain to give
// the bits of the run's extended chain. With n the fraction draw (0 … 32766) and s the step
// scale the choice draw picked:
//
//   q = R64(n / 32767);  p = R64(q · s);  C = RN53(W),  W = R64(X + p)
//
// (R64: rounded to a 64-bit significand, nearest even; RN53: rounded to double). On the
// portable build those three roundings are about a hundred instructions of software; the same
// value carried as an unevaluated sum of two doubles is about thirty.
//
// The method is the rounding test of objective_in_doubles.h. The exact value v = X + n · s / 32767
// is evaluated as V = c + r, c the double nearest V, to within ε1; W lies within ε2 of v. If
// |r| + τ, with τ ≥ ε1 + ε2, stays below half the gap from c to its nearer neighbour, then W
// rounds to c.
//
// The scale, once per run (TScaleInDoubles): s / 32767 = high + low + δ0. h, the double
// nearest s / 32767, is one division; s − 32767 · h is exact as (s − 2^15 · h) + h, two
// differences of values within a factor 2 of each other (Sterbenz). high is h with its last 15
// significand bits cleared, at most 38 significant bits, so that n · high is exact for every
// n < 2^15; low = (h − high) + (s − 32767 · h) / 32767, below 2^−37 · |h|, errs by 2^−90 · |h|
// at most. So |δ0| ≤ 2^−89.9 · |h|.
//
// ε1, the evaluation. A = n · high is exact. n · low rounds once, by 2^−53 · 2^−37 · |n · h|;
// with n · δ0, n · s / 32767 = A + B + δ1, B the rounded n · low, |δ1| ≤ 2^−88.9 · |n · h| ≤
// 2^−88.8 · |A| (|high| ≥ (1 − 2^−37) · |h|). X + A = S + e exactly (Knuth's sum). t = e + B
// rounds once: by 2^−53 · (2^−53 · |S| + 2^−36.9 · |A|). V = S + t = c + r exactly by Dekker's
// sum when |S| ≥ |t|. Otherwise |t| is mostly B, so |c| < 2^−35.8 · |A|, half a gap at c lies
// below 2^−88 · |A|, less than τ, and the test fails whatever r is. So ε1 < 2^−87.9 · |A| +
// 2^−105 · |c|.
//
// ε2, the run's chain. q ≥ 2^−15 (or 0) and p ≥ 2^−1090 lie far inside the extended range, so
// each rounding errs by 2^−64 of its result at most: |p − q* · s| ≤ 2^−64 · (|q* · s| + |q · s|),
// q* = n / 32767, and |W − (X + p)| ≤ 2^−64 · |X + p|. So ε2 ≤ 2^−62.99 · |q* · s| + 2^−64 · |v|
// ≤ 2^−62.98 · |A| + 2^−63.99 · |c|.
//
// τ = 2^−62 · (|A| + |c|) is 1.8 times ε1 + ε2 or more; that covers the rounding of τ and of
// the comparison.
//
// Underflow and overflow. A scale of magnitude 2^−900 … 2^1000 keeps every step of the scale's
// preparation exact and A's product exact; any other scale (zero, subnormal, huge, infinite or
// NaN) is given a NaN high, and its candidates are never decided here. The roundings of B and
// t may lose 2^−1074 more where they underflow, nothing against τ ≥ 2^−62 · 2^−930 unless
// A = 0; then n = 0 and B = 0, everything is exact and c = X. A c of zero or a subnormal c has
// no half gap and is never decided. X is finite; where X + A or S + t overflows, r is infinite
// or NaN and the test fails, so a decided candidate is finite and never an overflow fault.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/error_free.h"

namespace engine {

// A step scale s prepared for CandidateInDoubles: s / 32767 = high + low, to within
// 2^−89.9 · |s / 32767|, high with at most 38 significant bits.
struct TScaleInDoubles {
  // The magnitudes prepared; any other scale gets a NaN high.
  static constexpr double kSmallestScale = 0x1p-900;
  static constexpr double kLargestScale = 0x1p1000;

  double high, low;

  explicit TScaleInDoubles(double s) {
    if (!(std::fabs(s) >= kSmallestScale && std::fabs(s) <= kLargestScale)) {
      high = std::numeric_limits<double>::quiet_NaN();
      low = 0;
      return;
    }
    const double h = s / 32767;
    const double rest = (s - 0x1p15 * h) + h;  // s − 32767 · h, exactly
    high = std::bit_cast<double>(std::bit_cast<std::uint64_t>(h) & ~std::uint64_t{0x7FFF});
    low = (h - high) + rest / 32767;
  }
};

// The candidate X + fraction / 32767 · s, as the run's chain rounds it, into C, and true; or
// false, C untouched, where that cannot be decided in doubles: near a midpoint between doubles,
// where X and the step cancel to far below the step, at a zero or subnormal candidate, at an
// overflow, and for scales outside 2^−900 … 2^1000. Needs round-to-nearest.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool CandidateInDoubles(double X, std::int32_t fraction, const TScaleInDoubles& scale,
                               double& C) {
  using namespace error_free;
  const double n = fraction;
  const double A = n * scale.high;  // exact
  const double B = n * scale.low;
  const TPair sum = TwoSum(X, A);
  const TPair rounded = FastTwoSum(sum.hi, sum.lo + B);  // V = rounded.hi + rounded.lo
  const double tau = (std::fabs(A) + std::fabs(rounded.hi)) * 0x1p-62;
  if (!(std::fabs(rounded.lo) + tau < SmallerHalfGap(rounded.hi))) return false;
  C = rounded.hi;
  return true;
}

}  // namespace engine

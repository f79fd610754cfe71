// The objective f(a, b) = 100 · (a² − b)² + (a − 1)², decided in double arithmetic where that
// is certain to give the bits of ObjectiveF's extended evaluation:
//
//   x = a;  t = R64(R64(x · x) − b);  u = R64(x − 1);
//   F = RN53(E),  E = R64(R64(R64(t · 100) · t) + R64(u · u))
//
// (R64: rounded to a 64-bit significand, nearest even; RN53: rounded to double). On the
// portable build each extended operation is a few dozen instructions of software, about 330
// for the chain; the same value carried as an unevaluated sum of two doubles costs about 80
// plain double operations, about 113 instructions inlined.
//
// The method is a rounding test. f is evaluated as V = Fh + r (Fh the double nearest V) to
// within ε1 of its exact value f*, and the extended chain's E lies within ε2 of f*. If no
// midpoint between two adjacent doubles lies within τ ≥ ε1 + ε2 of V, then E rounds to the
// same double as V does, which is Fh. Otherwise the caller evaluates the extended chain.
//
// The bounds, with S = a² + |b|, R = |a| + 1 and M = 100 · S² + R² (M ≥ 1, f* ≤ M, and every
// term below is at most M in magnitude):
//
// ε2, the extended chain, with μ = 2^−64 per rounding. R64(x · x) errs by μ · a², the
// difference by μ · |t|, so |t − t*| ≤ 2μ · S (1 + μ). The two products of t with 100 and t
// add 2μ · 100 · t², and |t² − t*²| ≤ |t − t*| · |t + t*| ≤ 4μ · S² (1 + 2μ): in all about
// 6.1μ · 100 S². u = R64(a − 1) errs by μ · R, so u² errs by about 3.1μ · R². The last sum
// adds μ · (f* + …) ≤ 1.01μ · M. So |E − f*| ≤ 7.2μ · M < 2^−61 · M.
//
// ε1, the evaluation below. Every piece marked exact is exact by Dekker's and Knuth's
// error-free transformations while nothing underflows (see below):
//  - a² = p + pErr exactly (Dekker's product, split at 2^27 + 1: halves of at most 26 bits).
//  - p − b = s1 + e1 exactly (Knuth's sum). w = pErr + e1, with |w| ≤ 2^−52 · S (1 + 2^−52),
//    errs by 2^−105 · S (1 + …), so t* = s1 + w within 2^−104 · S, which moves 100 · t*² by
//    less than 2^−102 · M.
//  - s1 = s1h + s1l, split at 2^30 + 1: s1h has at most 23 significant bits, s1l at most 29
//    and |s1l| ≤ 2^−23 · |s1|. So s1h² has at most 46 bits and 100 · s1h² (100 = 25 · 4, five
//    bits) at most 51: exact. 2 · s1h · s1l (52 bits) is exact too.
//    The rest of 100 · t*², 100 · (2 s1h s1l + s1l² + 2 s1 w), is below 2^−21 · M and errs,
//    in its five roundings, by less than 2^−74 · M; 100 · w², below 2^−103 · M, is left out.
//  - (a − 1)² = a² − 2a + 1 = p + pErr + (1 − 2a). 1 − 2a = line + lineErr exactly by
//    Dekker's sum, although 1 comes first: while |2a| < 2^53, 1, 2a and every sum formed are
//    multiples of the last place of 2a, so the error is found exactly; beyond, lineErr errs by
//    at most 2, below 2^−200 · M.
//  - 100 · s1h² + p = big + bigErr and big + line = most + mostErr exactly (Knuth's sums).
//    The small terms, tRest, pErr, bigErr, lineErr and mostErr, are each below 2^−21 · M and
//    added in four roundings of at most 2^−73.9 · M each into rest.
//  - V = most + rest = Fh + r exactly by Dekker's sum when |most| ≥ |rest|. Otherwise
//    |V| < 2 · |rest| < 2^−19 · M, so half a gap at Fh lies below 2^−72 · M, less than τ,
//    and the test fails whatever r is.
// So ε1 < 2^−70 · M, and ε1 + ε2 < 2^−60.9 · M.
//
// τ = 2^−59 · M' with M' = 100 · S² + 2 · S + 2 ≥ M, since (|a| + 1)² ≤ 2 · a² + 2. Computed
// in double (six roundings, relative error below 2^−50), it is at least 3.7 times ε1 + ε2,
// which also covers the rounding of |r| + τ in the comparison.
//
// Underflow. Knuth's sum is exact whatever the operands; Dekker's product and the exact
// products of s1's halves need products above 2^−969. Every nonzero piece of a square is at
// least 2^−106 times that square, so nothing of a² or s1² underflows while the square is
// 2^−860 or more. Below that, the pieces err by less than 2^−850 whatever their rounding,
// which moves 100 · t² by less than 200 · S · 2^−850 < 2^−840 · M. The other roundings may
// err by 2^−1075 more each where their result underflows. Nothing of that counts against τ.
//
// The rounding test. The midpoints next to Fh lie half a gap away; above a power of two the
// gap below is half the gap above, and there both sides are taken as the smaller one. With
// |r| + τ below that half gap, the whole interval V ± τ rounds to Fh. A subnormal or zero Fh
// has no room for τ ≥ 2^−59 and is never decided, so +0 (at a = b = 1) comes from the chain.
//
// The guarded range, |a| ≤ 2^60 and |b| ≤ 2^120, keeps every value here far inside the double
// range (M < 2^250), so a decided value is never an overflow fault; NaN and infinite operands
// fall outside it. The evaluation needs round-to-nearest double arithmetic without extended
// intermediates and without fused multiply-add (the project compiles with
// -ffp-contract=off): a fused product would break the error-free transformations.
#pragma once

#include <cmath>

#include "engine/error_free.h"

namespace engine {

namespace objective_in_doubles {

using namespace error_free;

constexpr double kGuardA = 0x1p60;
constexpr double kGuardB = 0x1p120;
constexpr double kTauScale = 0x1p-59;

}  // namespace objective_in_doubles

// f(a, b) rounded to double into F, with the bits of ObjectiveF's extended evaluation, and
// true; or false, F untouched, where that cannot be decided in doubles: near a midpoint
// between doubles (always where f is much smaller than M above, as near the minimum), for
// f = 0, and outside |a| ≤ 2^60, |b| ≤ 2^120. Needs round-to-nearest. Always inlined: in the
// run's loop a call cost 15 instructions per iteration.
#if defined(__GNUC__)
[[gnu::always_inline]]
#endif
inline bool ObjectiveInDoubles(double a, double b, double& F) {
  using namespace objective_in_doubles;
  if (!(std::fabs(a) <= kGuardA && std::fabs(b) <= kGuardB)) [[unlikely]]
    return false;

  // t* = a² − b = s1 + w, with a² = p + pErr.
  const TPair square = TwoSquare(a);
  const TPair difference = TwoSum(square.hi, -b);
  const double s1 = difference.hi;
  const double w = square.lo + difference.lo;

  // 100 · t*² = 100 · s1h² (exact) + tRest.
  const TPair s1Parts = Split<30>(s1);
  const double tBig = (s1Parts.hi * s1Parts.hi) * 100;
  const double tRest =
      ((2 * s1Parts.hi * s1Parts.lo + s1Parts.lo * s1Parts.lo) + 2 * s1 * w) * 100;

  // (a − 1)² = p + pErr + (1 − 2a): the large terms summed exactly into most.hi, their
  // errors and the small terms into rest. Dekker's sums need their larger operand first only
  // where it matters (see above).
  const TPair big = TwoSum(tBig, square.hi);
  const TPair line = FastTwoSum(1.0, -2 * a);
  const TPair most = TwoSum(big.hi, line.hi);
  const double rest = ((tRest + square.lo) + (big.lo + line.lo)) + most.lo;
  const TPair sum = FastTwoSum(most.hi, rest);  // V = sum.hi + sum.lo

  // τ from M' = 100 · S² + 2 · S + 2 ≥ M, as (|a| + 1)² ≤ 2 · a² + 2.
  const double size = square.hi + std::fabs(b);
  const double tau = ((100 * kTauScale) * size + 2 * kTauScale) * size + 2 * kTauScale;

  if (!(std::fabs(sum.lo) + tau < SmallerHalfGap(sum.hi))) return false;
  F = sum.hi;
  return true;
}

}  // namespace engine

// The steps of one iteration of the run: the draws, the acceptance rule and the cooling step.
// Internal to the engine; the run (anneal.cpp) and the engine's tests use them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/anneal.h"
#include "engine/candidate_in_doubles.h"
#include "engine/flip_points.h"

namespace engine::detail {

// The divisor of a fraction draw: fractions are r / 32767 for r in 0 … 32766, always below 1.
constexpr std::int32_t kFractionDivisor = 32767;
static_assert(kFlipPointCount == kFractionDivisor, "one flip point per fraction draw");

// The two step scales, the bounds of the parameters, as operands of the run's arithmetic. A
// step picks one by index, not by a branch: in a run the choice is as good as random, and a
// branch on it would be mispredicted every other time.
struct TStepScales {
  numeric::DoubleOperand bound[2];  // the lower bound, then the upper one
#if ISILISLEM_PORTABLE_EXTENDED
  TScaleInDoubles inDoubles[2];  // the same, prepared for CandidateInDoubles
#endif
  explicit TStepScales(const TAnnealParams& params)
      : bound{params.LowerBound, params.UpperBound}
#if ISILISLEM_PORTABLE_EXTENDED
        ,
        inDoubles{TScaleInDoubles(params.LowerBound), TScaleInDoubles(params.UpperBound)}
#endif
  {
  }
  static std::int32_t Index(std::int32_t choice) { return choice > 50; }
  const numeric::DoubleOperand& Picked(std::int32_t choice) const { return bound[Index(choice)]; }
};

// The draws of one step: the choice of scale first, then the fraction.
// Choices 0 … 50 (51 of 100 outcomes) pick the lower bound.
struct TStepDraws {
  std::int32_t choice, fraction;
};
ENGINE_STEP TStepDraws DrawStep(TRandomSource& rng) {
  const std::int32_t choice = rng.NextBelow(100);
  return {choice, rng.NextBelow(kFractionDivisor)};
}

// The step those draws make: one step scale times one fraction.
ENGINE_STEP Working Step(const TStepScales& scales, TStepDraws draws) {
  return numeric::DivideBy32767(draws.fraction) * scales.Picked(draws.choice).AsWorking();
}

ENGINE_STEP Working ScaledStep(const TStepScales& scales, TRandomSource& rng) {
  return Step(scales, DrawStep(rng));
}

// The candidate coordinate X + step, rounded to extended precision and then to double.
// Throws ArithmeticFault(Overflow) when it lies beyond the double range.
#if ISILISLEM_PORTABLE_EXTENDED && defined(__GNUC__)
[[gnu::noinline]]  // rare on the portable build, and long: kept out of the run's loop
#endif
inline double CandidateInExtended(double X, const TStepScales& scales, TStepDraws draws) {
  return StoreSum(X, Step(scales, draws));  // rounded to double
}

// On the portable build the candidate is decided in double arithmetic wherever that gives the
// same bits (candidate_in_doubles.h): everywhere but near the midpoints between doubles and
// where X and the step nearly cancel.
ENGINE_STEP double Candidate(double X, const TStepScales& scales, TStepDraws draws) {
#if ISILISLEM_PORTABLE_EXTENDED
  double decided;
  if (CandidateInDoubles(X, draws.fraction, scales.inDoubles[TStepScales::Index(draws.choice)],
                         decided)) [[likely]]
    return decided;  // rounded to double, as the extended value would be
#endif
  return CandidateInExtended(X, scales, draws);
}

// A candidate coordinate X + step in double arithmetic, and how far the run's candidate, the
// sum in extended precision rounded to double, can lie from it. With s the step scale and
// q = fraction / 32767 < 1, the run rounds q, q · s and X + q · s to 64 bits (2^−64 of each,
// relative) and the sum to double (2^−53); here q is within 2^−52 of itself (the reciprocal
// and the product each round once), q · s and the sum round to double. Every error is a share
// of |X| + |s| at most, together below 2^−50 · (|X| + |s|); the reach is four times that,
// which also covers the rounding of the reach itself, plus 2^−1000 for what underflow loses
// (2^−1074 per operation).
struct TNearCoordinate {
  double value, reach;
};
constexpr double kFractionReciprocal = 1.0 / kFractionDivisor;
inline TNearCoordinate NearCandidate(double X, const TStepScales& scales, TStepDraws draws) {
  const double s = scales.Picked(draws.choice).Value();
  const double step = (draws.fraction * kFractionReciprocal) * s;
  return {X + step, (std::fabs(X) + std::fabs(s)) * 0x1p-48 + 0x1p-1000};
}

// The objective f(a, b) evaluated in double arithmetic, with a bound on how far ObjectiveF(a, b)
// can lie from it. Each of the seven operations errs by at most half a unit of its result, in
// double here and in extended precision in ObjectiveF, whose result is then rounded to double
// once; all of it together stays below 10 · 2^−53 · M, with M = 100 · (a² + |b|)² + (|a| + 1)²
// bounding every intermediate value (also where a² − b cancels). The slack is 2^−46 · M,
// twelve times that, which also covers the rounding of M and of the comparison made with it.
// Underflow errs by 2^−1074 at most, nothing against M ≥ 1. A value that overflows makes the
// estimate infinite or NaN, which decides nothing.
struct TObjectiveEstimate {
  double value, slack;
};
inline TObjectiveEstimate EstimateObjective(double a, double b) {
  const double t = a * a - b;
  const double u = a - 1;
  const double size = a * a + std::fabs(b);
  const double reach = std::fabs(a) + 1;
  return {(t * 100) * t + u * u, (100 * (size * size) + reach * reach) * 0x1p-46};
}

// The same estimate for a candidate known only to lie within reach of (a.value, b.value), as
// NearCandidate gives it. The slack is taken with |a| and |b| at the far edge of that box, so
// that it bounds both evaluations anywhere in it, and the estimate may move by as much as f
// does across the box: |∂f/∂a| · a.reach + |∂f/∂b| · b.reach, with
// |∂f/∂a| = |400 · a · (a² − b) + 2 · (a − 1)| ≤ 400 · |a| · (a² + |b|) + 2 · (|a| + 1) and
// |∂f/∂b| = 200 · |a² − b| ≤ 200 · (a² + |b|). The reaches are four times what they need to
// be, which covers the rounding of this bound. A reach too large to matter makes the slack
// infinite, which rejects nothing.
inline TObjectiveEstimate EstimateObjective(TNearCoordinate a, TNearCoordinate b) {
  const double t = a.value * a.value - b.value;
  const double u = a.value - 1;
  const double A = std::fabs(a.value) + a.reach;
  const double size = A * A + (std::fabs(b.value) + b.reach);
  const double reach = A + 1;
  const double change = (400 * A * size + 2 * reach) * a.reach + 200 * size * b.reach;
  return {(t * 100) * t + u * u, (100 * (size * size) + reach * reach) * 0x1p-46 + change};
}

// The temperature after a rejection: T · CoolingFactor, rounded to double.
inline double Cooled(double T, double coolingFactor) {
  return StoreDouble(Working(T) * Working(coolingFactor));  // rounded to double
}

// The acceptance rule at one temperature T: a candidate whose objective changes by D is
// accepted when D < 0, and otherwise when e^(−D/T) > U, with −D/T and the exponential in
// extended precision and U = uDraw / 32767 rounded to double (rounded so by make_flip_points,
// which makes the table). For T = 0 the quotient faults: division by zero for D > 0, invalid
// operation for D = 0. For T < 0, e^(−D/T) ≥ 1 > U unless the exponential overflows the
// extended range, which is a fault. For a NaN T, e^(−D/T) is NaN, above no U: rejected.
//
// No exponential is computed: e^x > U holds exactly when x is at or above U's flip point
// (flip_points.h), and e^x overflows exactly when x is at or above the overflow point.
class TAcceptance {
 public:
  // U ≥ 1/32767 > e^−16 for every draw but 0 (ln 32767 ≈ 10.4), so there −D/T ≤ −16 rejects.
  static constexpr double kCertainRejectRatio = 16;
  // e^8192 lies well inside the extended range (it overflows past 11356), so for T < 0,
  // −D/T ≤ 8192 accepts.
  static constexpr double kCertainAcceptRatio = 8192;
  // U ≤ 32766/32767 < e^−(2^−16) (ln(32766/32767) ≈ −2^−15), so for T > 0, −D/T ≥ −2^−17
  // accepts: e^−D/T lies above every U. Taken only from T = 2^−900 up, where T · 2^−17 is
  // exact and a unit of D is nothing against it.
  static constexpr double kWarmAcceptRatio = 0x1p-17;
  static constexpr double kWarmAcceptFrom = 0x1p-900;

  // The shortcuts are decided on doubles, which keeps the common cases from dividing, and
  // the cold rejection from dividing by a subnormal temperature, which is slow on the x87 unit.
  // Products with 16 and 8192 are exact in double unless they overflow: an infinite bound
  // never rejects, and accepts only where |T| > DBL_MAX / 8192, so that D / |T| < 8192 anyway.
  explicit TAcceptance(double T)
      : T_(T),
        minusT_(-Working(T)),
        points_(&FlipPointValues()),
        certainReject_(T > 0 ? kCertainRejectRatio * T : std::numeric_limits<double>::infinity()),
        certainAccept_(T < 0                 ? kCertainAcceptRatio * -T
                       : T >= kWarmAcceptFrom ? kWarmAcceptRatio * T
                                              : -std::numeric_limits<double>::infinity()),
        estimates_(certainReject_ < kEstimateLimit) {}

  double Temperature() const { return T_; }

  // Each shortcut holds on its own, so their order is free. The one that settles every
  // candidate of a run that accepts them all comes first: "better or not" is as good as random
  // there, and a branch on it would be mispredicted every other time.
  bool Accepts(double D, std::int32_t uDraw) const {
    if (D <= certainAccept_) return true;  // T < 0 and D ≤ 8192 · |T|, or T > 0 and D ≤ T / 2^17
    if (D < 0) return true;
    if (uDraw > 0 && D >= certainReject_) return false;  // T > 0 and D ≥ 16 · T
    return AcceptsExactly(D, uDraw);
  }

  // The same rule for a move from Fcur to Fnew, where D = Fnew − Fcur in extended precision,
  // rounded to double. The processor's double difference, rounded to double once instead of
  // twice, has the same sign as D (the exact difference of two doubles never rounds to zero)
  // and lies within a unit in the last place of it. That is close enough for the shortcuts:
  // within a unit of 16 · T the exact test rejects too (−D/T ≤ −15, below every flip point),
  // within a unit of 8192 · |T| it accepts too (−D/T ≤ 8193, far below the overflow point),
  // and within a unit of T / 2^17 as well (−D/T ≥ −2^−16, above every flip point). So D
  // itself is computed only for the exact test.
  bool Accepts(double Fnew, double Fcur, std::int32_t uDraw) const {
    const double nearD = Fnew - Fcur;  // rounded to double, once
    if (nearD <= certainAccept_) return true;
    if (nearD < 0) return true;
    if (uDraw > 0 && nearD >= certainReject_) return false;
    return AcceptsExactly(Difference(Fnew, Fcur), uDraw);
  }

  // True when the candidate (C1, C2) is rejected whatever its exact objective: when even its
  // estimate less the slack lies 16 · T or more above Fcur (T > 0), so that D ≥ 16 · T. Only
  // then may its exact evaluation be skipped; it could not overflow either (the estimate lies
  // far below the double range). Where 16 · T lies beyond the estimates that count (T ≤ 0,
  // or T above 2^996), nothing is estimated.
  static constexpr double kEstimateLimit = 0x1p1000;
  bool SurelyRejects(double C1, double C2, double Fcur, std::int32_t uDraw) const {
    return uDraw != 0 && estimates_ && SurelyAbove(EstimateObjective(C1, C2), Fcur);
  }
  // The same for the candidate X + step that the draws make, before it is computed, from the
  // estimate over its reach (NearCandidate): true only where the run's candidate would be
  // rejected too. That candidate is then finite, so leaving it uncomputed hides no fault: an
  // estimate below 2^1000 with a slack below it puts both coordinates and their reaches far
  // inside the double range.
  bool SurelyRejects(double X1, TStepDraws step1, double X2, TStepDraws step2,
                     const TStepScales& scales, double Fcur, std::int32_t uDraw) const {
    return uDraw != 0 && estimates_ &&
           SurelyAbove(EstimateObjective(NearCandidate(X1, scales, step1),
                                         NearCandidate(X2, scales, step2)),
                       Fcur);
  }

  // D for a move from Fcur to Fnew. Both are finite, so D is.
  static double Difference(double Fnew, double Fcur) {
    return StoreDouble(Working(Fnew) - Working(Fcur));  // rounded to double
  }

 private:
  bool SurelyAbove(TObjectiveEstimate Fnew, double Fcur) const {
    return Fnew.value < kEstimateLimit &&
           Fnew.value - Fcur - (Fnew.slack + Fcur * 0x1p-46) >= certainReject_;
  }

  // The exact test, kept out of the run's loop, which decides most candidates without it.
  [[gnu::noinline]] bool AcceptsExactly(double D, std::int32_t uDraw) const {
    // x = −D/T, computed as D / (−T), which rounds to the same value.
    if (T_ == 0) RaiseFault(D > 0 ? ArithmeticFault::DivisionByZero : ArithmeticFault::InvalidOperation);
    const Extended x = numeric::ToExtended(Working(D) / minusT_);
    if (T_ < 0) {
      if (x >= points_->overflow) RaiseFault(ArithmeticFault::Overflow);
      return true;
    }
    // T > 0, or T is NaN: then so is x, e^x > U holds for no U, and the candidate is rejected;
    // the run faults where it stores the cooled temperature, a NaN. The flip points rise with
    // U: at or above the highest one, every U accepts, and the table (half a megabyte, mostly
    // out of the cache) need not be read.
    return x >= points_->highestFlip || x >= points_->flip[uDraw];
  }

  double T_;
  Working minusT_;
  const TFlipPointValues* points_;
  double certainReject_;
  double certainAccept_;
  bool estimates_;  // 16 · T below kEstimateLimit: estimates can reject
};

}  // namespace engine::detail

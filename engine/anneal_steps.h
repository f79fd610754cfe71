// The steps of one iteration of the run: the draws, the acceptance rule and the cooling step.
// Internal to the engine; the run (anneal.cpp) and the engine's tests use them.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/anneal.h"

namespace engine::detail {

// The divisor of a fraction draw: fractions are r / 32767 for r in 0 … 32766, always below 1.
constexpr std::int32_t kFractionDivisor = 32767;

// A fraction draw r / 32767 in extended precision.
inline Extended Fraction(TRandomSource& rng) {
  return Extended(rng.NextBelow(kFractionDivisor)) / Extended(kFractionDivisor);
}

// One step scale times one fraction: the choice draw comes first, then the fraction draw.
// Choices 0 … 50 (51 of 100 outcomes) pick the lower bound.
inline Extended ScaledStep(const TAnnealParams& params, TRandomSource& rng) {
  const std::int32_t choice = rng.NextBelow(100);
  const Extended fraction = Fraction(rng);
  return fraction * Extended(choice > 50 ? params.UpperBound : params.LowerBound);
}

// The temperature after a rejection: T · CoolingFactor, rounded to double.
inline double Cooled(double T, double coolingFactor) {
  return StoreDouble(Extended(T) * Extended(coolingFactor));  // rounded to double
}

// The acceptance fraction U = uDraw / 32767 of a fraction draw, rounded to double.
inline double AcceptanceFraction(std::int32_t uDraw) {
  return StoreDouble(Extended(uDraw) / Extended(kFractionDivisor));  // rounded to double
}

// The acceptance rule at one temperature T: a candidate whose objective changes by D is
// accepted when D < 0, and otherwise when e^(−D/T) > U, with −D/T and the exponential kept in
// extended precision and U = AcceptanceFraction(uDraw). For T = 0 the quotient faults: division
// by zero for D > 0, invalid operation for D = 0; for T < 0 an exponential beyond the extended
// range overflows.
class TAcceptance {
 public:
  // With U ≥ 1/32767 > e^−16 (ln 32767 ≈ 10.4), −D/T ≤ −16 always rejects.
  static constexpr double kCertainRejectRatio = 16;

  explicit TAcceptance(double T)
      : T_(T),
        // D ≥ 16 · T, decided on doubles for T > 0 and U > 0. 16 · T is exact in double unless
        // it overflows, and then it is infinite and never decides. Comparing doubles keeps the
        // common cold rejection from loading a subnormal temperature into the x87 unit, which
        // is slow.
        certainReject_(T > 0 ? kCertainRejectRatio * T : std::numeric_limits<double>::infinity()) {}

  double Temperature() const { return T_; }

  bool Accepts(double D, std::int32_t uDraw) const {
    if (D < 0) return true;
    if (uDraw > 0 && D >= certainReject_) return false;
    // The exact test.
    if (T_ == 0) RaiseFault(D > 0 ? ArithmeticFault::DivisionByZero : ArithmeticFault::InvalidOperation);
    const long double d = D;
    // With U = 0 only e^(−D/T) = 0 rejects, certain below −16384 (extended underflows to 0
    // near −11400); with T < 0, e^(−D/T) ≥ 1 > U cannot overflow while D ≤ 8192 · |T|.
    if (T_ > 0 && d >= 16384.0L * T_) return false;
    if (T_ < 0 && d <= -8192.0L * T_) return true;
    const long double p = std::exp(-d / T_);
    if (std::isinf(p)) RaiseFault(ArithmeticFault::Overflow);
    return p > AcceptanceFraction(uDraw);
  }

 private:
  double T_;
  double certainReject_;
};

}  // namespace engine::detail

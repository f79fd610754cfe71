// A plain, obviously correct transcription of the annealing run, used to check the engine's
// fast path bit for bit. It evaluates every objective, every exponential and every cooling step,
// and finds faults through the floating-point unit's own exception flags rather than by
// reasoning about operands, so it shares none of the engine's shortcuts or guards.
//
// Where extended arithmetic is the x87 unit, the exponential is the C library's expl, the one
// the engine's flip points come from. Elsewhere there is no extended exponential to call, and
// the transcription decides e^x > U with the engine's own flip points: there it checks only the
// rest of the run, and the golden hashes of the differential test check the acceptance.
#pragma once

#include <cfenv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/anneal.h"
#include "engine/flip_points.h"
#include "run_outcome.h"

namespace plain {

using enginetest::Outcome;

class Run {
 public:
  Run(const engine::TAnnealParams& params, engine::TRandomSource& rng) : p_(params), rng_(rng) {}

  Outcome Go() {
    Outcome out;
    std::fenv_t saved;
    std::feholdexcept(&saved);  // masks traps and clears the flags
    try {
      out.result = Body(out.moves);
    } catch (const engine::ArithmeticFault& fault) {
      out.fault = fault.kind();
    }
    std::fesetenv(&saved);
    return out;
  }

 private:
  // Raises the fault whose flag the last operations set.
  static void Check() {
    if (std::fetestexcept(FE_INVALID))
      throw engine::ArithmeticFault(engine::ArithmeticFault::InvalidOperation);
    if (std::fetestexcept(FE_DIVBYZERO))
      throw engine::ArithmeticFault(engine::ArithmeticFault::DivisionByZero);
    if (std::fetestexcept(FE_OVERFLOW))
      throw engine::ArithmeticFault(engine::ArithmeticFault::Overflow);
  }
  // Forces value to be computed here, so that the flags checked next are its own.
  static engine::Extended Settled(engine::Extended value) {
#if ISILISLEM_PORTABLE_EXTENDED
    return value;  // the software type raises its flags as it computes
#else
    volatile engine::Extended settled = value;
    return settled;
#endif
  }
  static double Store(engine::Extended value) {
    volatile double stored = static_cast<double>(value);
    Check();
    return stored;
  }
  engine::Extended Fraction() {
    return engine::Extended(rng_.NextBelow(32767)) / engine::Extended(32767);
  }
  engine::Extended ScaledStep() {
    const int k = rng_.NextBelow(100);
    const engine::Extended fraction = Fraction();
    const engine::Extended scale = k > 50 ? p_.UpperBound : p_.LowerBound;
    return fraction * scale;
  }
  static double F(double a, double b) {
    const engine::Extended x = a;
    const engine::Extended t = x * x - engine::Extended(b);
    const engine::Extended one = 1;
    return Store((t * engine::Extended(100)) * t + (x - one) * (x - one));
  }
  // e^x > U, with the fault of an exponential beyond the extended range. With a NaN
  // temperature x is NaN, and an ordered comparison with a NaN is an invalid operation; the
  // flag is raised here, as some comparisons raise it (GCC's on the x87 unit) and others do
  // not (Clang's, the software type's).
  static bool ExceedsFraction(engine::Extended x, double U, std::int32_t uDraw) {
    if (numeric::IsNaN(x)) std::feraiseexcept(FE_INVALID);
#if ISILISLEM_PORTABLE_EXTENDED
    static_cast<void>(U);
    if (x >= numeric::FromX87Bits(engine::detail::kOverflowPoint)) std::feraiseexcept(FE_OVERFLOW);
    Check();
    return x >= 0 || x >= numeric::FromX87Bits(engine::detail::kFlipPoints[uDraw]);
#else
    static_cast<void>(uDraw);
    volatile long double p = std::exp(x);
    Check();
    return p > U;
#endif
  }

  engine::TAnnealResult Body(std::vector<engine::TAcceptedMove>& moves) {
    double T = p_.StartTemperature;
    double X1 = Store(ScaledStep());
    double X2 = Store(ScaledStep());
    for (int i = 0; i < p_.Iterations; ++i) {
      const std::int32_t uDraw = rng_.NextBelow(32767);
      const double U = Store(engine::Extended(uDraw) / engine::Extended(32767));
      const double C1 = Store(engine::Extended(X1) + ScaledStep());
      const double C2 = Store(engine::Extended(X2) + ScaledStep());
      const double Fcur = F(X1, X2);
      const double Fnew = F(C1, C2);
      const double D = Store(engine::Extended(Fnew) - engine::Extended(Fcur));
      bool accept = D < 0;
      if (!accept) {
        const engine::Extended x = Settled(-engine::Extended(D) / engine::Extended(T));
        Check();
        accept = ExceedsFraction(x, U, uDraw);
      }
      if (accept) {
        X1 = C1;
        X2 = C2;
        moves.push_back({X1, X2, Fnew});
      } else {
        T = Store(engine::Extended(T) * engine::Extended(p_.CoolingFactor));
      }
    }
    return {X1, X2, F(X1, X2)};
  }

  engine::TAnnealParams p_;
  engine::TRandomSource& rng_;
};

inline Outcome PlainAnneal(const engine::TAnnealParams& params, engine::TRandomSource& rng) {
  return Run(params, rng).Go();
}

}  // namespace plain

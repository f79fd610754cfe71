// A plain, obviously correct transcription of the annealing run, used to check the engine's
// fast path bit for bit. It evaluates every objective, every exponential and every cooling step,
// and finds faults through the floating-point unit's own exception flags rather than by
// reasoning about operands, so it shares none of the engine's shortcuts or guards.
#pragma once

#include <cfenv>
#include <cmath>
#include <optional>
#include <vector>

#include "engine/anneal.h"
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
  static double Store(long double value) {
    volatile double stored = static_cast<double>(value);
    Check();
    return stored;
  }
  long double Fraction() {
    volatile long double r = rng_.NextBelow(32767);
    return r / 32767.0L;
  }
  long double ScaledStep() {
    const int k = rng_.NextBelow(100);
    const long double fraction = Fraction();
    const long double scale = k > 50 ? p_.UpperBound : p_.LowerBound;
    return fraction * scale;
  }
  static double F(double a, double b) {
    const long double t = static_cast<long double>(a) * a - b;
    return Store((t * 100.0L) * t + (static_cast<long double>(a) - 1.0L) * (a - 1.0L));
  }

  engine::TAnnealResult Body(std::vector<engine::TAcceptedMove>& moves) {
    double T = p_.StartTemperature;
    double X1 = Store(ScaledStep());
    double X2 = Store(ScaledStep());
    for (int i = 0; i < p_.Iterations; ++i) {
      const double U = Store(Fraction());
      const double C1 = Store(X1 + ScaledStep());
      const double C2 = Store(X2 + ScaledStep());
      const double Fcur = F(X1, X2);
      const double Fnew = F(C1, C2);
      const double D = Store(static_cast<long double>(Fnew) - Fcur);
      bool accept = D < 0;
      if (!accept) {
        volatile long double x = -static_cast<long double>(D) / T;
        Check();
        volatile long double p = std::exp(static_cast<long double>(x));
        Check();
        accept = p > U;
      }
      if (accept) {
        X1 = C1;
        X2 = C2;
        moves.push_back({X1, X2, Fnew});
      } else {
        T = Store(static_cast<long double>(T) * p_.CoolingFactor);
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

// The search engine: the process-wide random source and the annealing run that minimises
//
//   f(X1, X2) = 100 · (X1² − X2)² + (X1 − 1)²
//
// Every formula is evaluated in x87 extended precision (64-bit significand, round to nearest)
// and rounded to double exactly where a named quantity is stored; each such place below is
// marked "rounded to double". Arithmetic faults are thrown as ArithmeticFault. The engine has
// no output of its own: the caller's sink receives every accepted move.
#pragma once

#include <atomic>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>

namespace engine {

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384,
              "the engine needs the x87 80-bit extended long double");
static_assert(std::numeric_limits<double>::has_denorm == std::denorm_present);

// 32-bit linear congruential generator, state' = state · 134775813 + 1 (mod 2^32).
// It starts at state 0 and cannot be reseeded: one instance serves the whole process.
class TRandomSource {
 public:
  TRandomSource() = default;

  // Advances the state first, then returns floor(state · n / 2^32), in 0 … n − 1 for n ≥ 1.
  std::int32_t NextBelow(std::int32_t n) {
    state_ = state_ * 134775813u + 1u;
    const std::uint64_t product =
        std::uint64_t{state_} * std::uint64_t{static_cast<std::uint32_t>(n)};
    return static_cast<std::int32_t>(product >> 32);
  }

  std::uint32_t State() const { return state_; }

 private:
  std::uint32_t state_ = 0;
};

// The five run parameters. None is validated: zero, negative or reversed values are used as given.
struct TAnnealParams {
  std::int32_t Iterations;  // search steps; zero or negative means none
  double CoolingFactor;     // T ← T · CoolingFactor after each rejected move
  double LowerBound;        // step scale for choice draws 0 … 50
  double UpperBound;        // step scale for choice draws 51 … 99
  double StartTemperature;  // T at the start of the run
};

// A newly accepted point and its objective value.
struct TAcceptedMove {
  double X1, X2, F;
};

// The current point when the run ends and its objective value.
struct TAnnealResult {
  double X1, X2, F;
};

// An arithmetic fault that ends a run. Underflow, subnormal operands and inexact results are
// never faults.
class ArithmeticFault : public std::runtime_error {
 public:
  enum Kind {
    DivisionByZero,    // −D / T with T = 0 and D > 0
    Overflow,          // a stored value beyond the double range, or e^(−D/T) beyond extended
    InvalidOperation,  // 0 / 0: D = 0 with T = 0
  };

  explicit ArithmeticFault(Kind kind);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};
using FaultKind = ArithmeticFault::Kind;

namespace detail {

[[noreturn]] void RaiseFault(FaultKind kind);

}  // namespace detail

// The one way a named quantity is stored: rounds an extended value to double. Parameters
// read as extended values are stored through it as well. A finite value
// beyond the double range overflows; a non-finite one can only come from non-finite inputs.
inline double StoreDouble(long double value) {
  const double stored = static_cast<double>(value);  // rounded to double
  if (!std::isfinite(stored)) [[unlikely]]
    detail::RaiseFault(std::isnan(stored) ? ArithmeticFault::InvalidOperation
                                          : ArithmeticFault::Overflow);
  return stored;
}

namespace detail {

// A fraction draw r / 32767 in extended precision, r in 0 … 32766, so always below 1.
inline long double Fraction(TRandomSource& rng) {
  return static_cast<long double>(rng.NextBelow(32767)) / 32767.0L;
}

// One step scale times one fraction: the choice draw comes first, then the fraction draw.
// Choices 0 … 50 (51 of 100 outcomes) pick the lower bound.
inline long double ScaledStep(const TAnnealParams& params, TRandomSource& rng) {
  const std::int32_t choice = rng.NextBelow(100);
  const long double fraction = Fraction(rng);
  return fraction * (choice > 50 ? params.UpperBound : params.LowerBound);
}

// The acceptance fraction U = uDraw / 32767 of a fraction draw, rounded to double.
inline double AcceptanceFraction(std::int32_t uDraw) {
  return StoreDouble(static_cast<long double>(uDraw) / 32767.0L);  // rounded to double
}

// Whether a candidate that is not better (D ≥ 0) is accepted: e^(−D/T) > U, with −D/T and the
// exponential kept in extended precision, U = AcceptanceFraction(uDraw). The guards only skip
// work whose outcome is already certain, so the answer is the same as computing it every time:
//  - T > 0, U ≥ 1/32767: e^(−D/T) > U needs −D/T > ln U ≥ −10.4, so D ≥ 16 · T rejects;
//  - T > 0, U = 0: only e^(−D/T) = 0 rejects, which is certain below −16384 (extended
//    underflows to 0 near −11400);
//  - T < 0: −D/T ≥ 0, so e^(−D/T) ≥ 1 > U unless it overflows the extended range (past
//    about 11356), which cannot happen while D ≤ 8192 · |T|.
// The products 16 · T, 16384 · T and 8192 · T are exact in extended precision. U itself is
// formed only where the exponential is compared with it (storing it can never fault).
inline bool AcceptNotBetter(double D, long double T, std::int32_t uDraw) {
  const long double d = D;
  if (T > 0) {
    if (d >= (uDraw > 0 ? 16.0L : 16384.0L) * T) return false;
    return std::exp(-d / T) > AcceptanceFraction(uDraw);
  }
  if (T == 0)
    RaiseFault(D > 0 ? ArithmeticFault::DivisionByZero : ArithmeticFault::InvalidOperation);
  if (d <= -8192.0L * T) return true;
  const long double p = std::exp(-d / T);
  if (std::isinf(p)) RaiseFault(ArithmeticFault::Overflow);
  return p > AcceptanceFraction(uDraw);
}

}  // namespace detail

// f(a, b) = 100 · (a² − b)² + (a − 1)², in extended precision, rounded to double.
// Throws ArithmeticFault(Overflow) when the value lies beyond the double range.
inline double ObjectiveF(double a, double b) {
  const long double x = a;
  const long double t = x * x - b;
  return StoreDouble((t * 100.0L) * t + (x - 1.0L) * (x - 1.0L));  // rounded to double
}

template <typename SINK>
concept AcceptedMoveSink = std::invocable<SINK&, const TAcceptedMove&>;

// Lets another thread follow a run and stop it. The run checks it every kStride iterations.
struct TRunControl {
  static constexpr std::int32_t kStride = 1 << 16;
  // Iterations done, published before the draws of iteration k·kStride (k ≥ 1) and at the end.
  std::atomic<std::int32_t> iterationsDone{0};
  // Read at the same points; when set, the run stops there with RunStopped.
  std::atomic<bool> stopRequested{false};
};

// Thrown by AnnealRun when it stops at a request. Moves delivered before it stay delivered, and
// the generator keeps every draw made up to that point (the next run continues from there).
class RunStopped : public std::exception {
 public:
  const char* what() const noexcept override;
};

namespace detail {
// The run itself, compiled once: whatever the caller's sink, the hot loop is the same code.
// control may be null.
using SinkCall = void (*)(void* sink, const TAcceptedMove& move);
TAnnealResult AnnealRun(const TAnnealParams& parameters, TRandomSource& source, SinkCall call,
                        void* sink, TRunControl* control);

template <typename SINK>
void CallSink(void* sink, const TAcceptedMove& move) {
  (*static_cast<SINK*>(sink))(move);
}
}  // namespace detail

// Runs the search. Draws, in this order: the start point (X1, then X2: two draws each); then
// per iteration U (one draw, always made), C1 and C2 (two draws each). A candidate with D < 0
// is accepted; otherwise it is accepted when e^(−D/T) > U, else T ← T · CoolingFactor.
// OnAccepted is called once per accepted move, in order, before the run goes on; the caller's
// generator is up to date whenever it is called.
// Returns the final point and its objective value.
// Throws ArithmeticFault at the operation where a fault occurs; moves delivered before it stay
// delivered and the generator keeps every draw made up to that point.
template <AcceptedMoveSink SINK>
TAnnealResult AnnealRun(const TAnnealParams& params, TRandomSource& rng, SINK OnAccepted) {
  return detail::AnnealRun(params, rng, &detail::CallSink<SINK>, &OnAccepted, nullptr);
}

// The same run, followed and stoppable through control (see TRunControl): the results are the
// same bits. Also throws RunStopped when control.stopRequested is found set at a checkpoint.
template <AcceptedMoveSink SINK>
TAnnealResult AnnealRun(const TAnnealParams& params, TRandomSource& rng, SINK OnAccepted,
                        TRunControl& control) {
  return detail::AnnealRun(params, rng, &detail::CallSink<SINK>, &OnAccepted, &control);
}

}  // namespace engine

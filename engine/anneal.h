// The search engine: the process-wide random source and the annealing run that minimises
//
//   f(X1, X2) = 100 · (X1² − X2)² + (X1 − 1)²
//
// Every formula is evaluated in extended precision (numeric::Extended: 64-bit significand,
// round to nearest; in the run its working form numeric::Working, with the same bits) and
// rounded to double exactly where a named quantity is stored; each such place is marked
// "rounded to double". Arithmetic faults are thrown as ArithmeticFault. The
// engine has no output of its own: the caller's sink receives every accepted move.
#pragma once

#include <atomic>
#include <cmath>
#include <concepts>
#include <cstdint>
#include <exception>
#include <limits>
#include <stdexcept>

#include "engine/objective_in_doubles.h"
#include "numeric/extended.h"

namespace engine {

using numeric::Extended;
using numeric::Working;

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
    InvalidOperation,  // 0 / 0 (D = 0 with T = 0), or a NaN stored (from a NaN parameter)
  };

  explicit ArithmeticFault(Kind kind);
  Kind kind() const noexcept { return kind_; }

 private:
  Kind kind_;
};
using FaultKind = ArithmeticFault::Kind;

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

// The one way a named quantity is stored: rounds an extended value to double. Parameters
// read as extended values are stored through it as well. A finite value beyond the double
// range overflows; a non-finite one can only come from non-finite inputs.
double StoreDouble(Extended value);
#if ISILISLEM_PORTABLE_EXTENDED
double StoreDouble(Working value);  // the same for the working form
#endif

// f(a, b) = 100 · (a² − b)² + (a − 1)², in extended precision, rounded to double.
// Throws ArithmeticFault(Overflow) when the value lies beyond the double range.
double ObjectiveF(double a, double b);

template <typename SINK>
concept AcceptedMoveSink = std::invocable<SINK&, const TAcceptedMove&>;

// Runs the search. Draws, in this order: the start point (X1, then X2: two draws each); then
// per iteration U (one draw, always made), C1 and C2 (two draws each). A candidate with D < 0
// is accepted; otherwise it is accepted when e^(−D/T) > U, else T ← T · CoolingFactor.
// OnAccepted is called once per accepted move, in order, before the run goes on; the caller's
// generator holds every draw made so far whenever it is called.
// Returns the final point and its objective value.
// Throws ArithmeticFault at the operation where a fault occurs; moves delivered before it stay
// delivered and the generator keeps every draw made up to that point.
template <AcceptedMoveSink SINK>
TAnnealResult AnnealRun(const TAnnealParams& params, TRandomSource& rng, SINK OnAccepted);

// The same run, followed and stoppable through control (see TRunControl); a run that is not
// stopped gives the same bits. Also throws RunStopped when it finds control.stopRequested set.
template <AcceptedMoveSink SINK>
TAnnealResult AnnealRun(const TAnnealParams& params, TRandomSource& rng, SINK OnAccepted,
                        TRunControl& control);

// Builds, once per process, the tables every run reads (half a megabyte), which the first run
// would otherwise build itself. A program may call it ahead, e.g. while its window is built,
// so that the first run starts at once; calling it is never needed for correct results.
void PrepareRuns();

// -------------------------------------------------------------------------------------------
// Internals. The steps of one iteration live in engine/anneal_steps.h.

namespace detail {

[[noreturn]] void RaiseFault(FaultKind kind);

// The steps of an iteration. On the portable build their arithmetic is long inline code, which
// the compiler would rather call; inlined into the run's loop, the values stay in registers
// between the steps. The x87 build keeps the compiler's choice.
#if ISILISLEM_PORTABLE_EXTENDED && defined(__GNUC__)
#define ENGINE_STEP [[gnu::always_inline]] inline
#else
#define ENGINE_STEP inline
#endif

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

inline double StoreDouble(Working value) {
  double stored;
  if (!numeric::ToFiniteDouble(value, stored)) [[unlikely]]  // rounded to double
    detail::RaiseFault(std::isnan(stored) ? ArithmeticFault::InvalidOperation
                                          : ArithmeticFault::Overflow);
  return stored;
}

// StoreDouble(Working(x) + value), the sum rounded to extended precision first: the run's
// candidate coordinates.
ENGINE_STEP double StoreSum(double x, Working value) {
  double stored;
  if (!numeric::SumToFiniteDouble(x, value, stored)) [[unlikely]]  // rounded to double
    detail::RaiseFault(std::isnan(stored) ? ArithmeticFault::InvalidOperation
                                          : ArithmeticFault::Overflow);
  return stored;
}

#if ISILISLEM_PORTABLE_EXTENDED
inline double StoreDouble(Extended value) {
  return StoreDouble(numeric::ToWorking(value));  // rounded to double
}
#endif

namespace detail {
// ObjectiveF's extended evaluation. On the portable build it runs only where the value cannot
// be decided in doubles, rarely, and is kept out of the run's loop, whose registers it would
// otherwise crowd.
#if ISILISLEM_PORTABLE_EXTENDED && defined(__GNUC__)
[[gnu::noinline]]
#endif
inline double ObjectiveInExtended(double a, double b) {
  const Working x = a;
  const Working t = x * x - Working(b);
  const Working u = x - Working(1);
  return StoreDouble((t * Working(100)) * t + u * u);  // rounded to double
}
}  // namespace detail

// On the portable build, where each extended operation is software, the value is decided in
// double arithmetic wherever that gives the same bits (objective_in_doubles.h): nearly
// everywhere but near the minimum and near the midpoints between doubles.
ENGINE_STEP double ObjectiveF(double a, double b) {
#if ISILISLEM_PORTABLE_EXTENDED
  double decided;
  if (ObjectiveInDoubles(a, b, decided)) [[likely]]
    return decided;  // rounded to double, as the extended value would be
#endif
  return detail::ObjectiveInExtended(a, b);
}

template <AcceptedMoveSink SINK>
TAnnealResult AnnealRun(const TAnnealParams& params, TRandomSource& rng, SINK OnAccepted) {
  return detail::AnnealRun(params, rng, &detail::CallSink<SINK>, &OnAccepted, nullptr);
}

template <AcceptedMoveSink SINK>
TAnnealResult AnnealRun(const TAnnealParams& params, TRandomSource& rng, SINK OnAccepted,
                        TRunControl& control) {
  return detail::AnnealRun(params, rng, &detail::CallSink<SINK>, &OnAccepted, &control);
}

}  // namespace engine

#include "engine/anneal.h"

#include "numeric/fpu_scope.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace engine {
namespace {

const char* FaultMessage(FaultKind kind) {
  switch (kind) {
    case ArithmeticFault::DivisionByZero:
      return "Floating point division by zero";
    case ArithmeticFault::Overflow:
      return "Floating point overflow";
    case ArithmeticFault::InvalidOperation:
      break;
  }
  return "Invalid floating point operation";
}

}  // namespace

ArithmeticFault::ArithmeticFault(Kind kind) : std::runtime_error(FaultMessage(kind)), kind_(kind) {}

const char* RunStopped::what() const noexcept {
  return "The run was stopped at a request";
}

namespace detail {

void RaiseFault(FaultKind kind) {
  throw ArithmeticFault(kind);
}

// AcceptNotBetter, kept out of the hot loop: the loop rejects most cold candidates on its own.
[[gnu::noinline]] bool AcceptNotBetterCall(double D, double T, std::int32_t uDraw) {
  return AcceptNotBetter(D, T, uDraw);
}

TAnnealResult AnnealRun(const TAnnealParams& parameters, TRandomSource& source, SinkCall call,
                        void* sink, TRunControl* control) {
  const numeric::FpuScope fpu;

  // The run works on local copies that the compiler can keep in registers. The caller's
  // generator is brought up to date before every sink call and when the run ends, normally or
  // by a fault, so nobody outside ever sees it behind.
  const TAnnealParams params = parameters;
  TRandomSource rng = source;
  struct TWriteBack {
    TRandomSource& to;
    const TRandomSource& from;
    ~TWriteBack() { to = from; }
  } writeBack{source, rng};

  double X1 = StoreDouble(ScaledStep(params, rng));  // rounded to double
  double X2 = StoreDouble(ScaledStep(params, rng));  // rounded to double

  // The objective at the current point changes only when the point does. It is first
  // evaluated where the first iteration evaluates it, after that iteration's draws.
  double Fcur = 0;
  bool haveFcur = false;

  // The temperature and what follows from it, all changed together in SetTemperature:
  //  - certainReject: the first guard of AcceptNotBetter decided on doubles, so that the common
  //    cold rejection never loads a subnormal temperature into the x87 unit (a slow assist):
  //    with U > 0, D ≥ 16 · T rejects. 16 · T is exact in double unless it overflows, and then
  //    it is infinite and never decides; for T ≤ 0 the guard does not apply.
  //  - the last cooling step: cooling maps a temperature to the same value every time, and a
  //    temperature stuck at its fixed point (three times the smallest subnormal with the
  //    default factor) is then not stored again on every rejection. Compared by bits, so that
  //    −0 and +0 stay apart.
  double T = 0;
  double certainReject = 0;
  const auto SetTemperature = [&](double temperature) {
    T = temperature;
    certainReject = T > 0 ? 16 * T : std::numeric_limits<double>::infinity();
  };
  SetTemperature(params.StartTemperature);
  std::uint64_t cooledFrom = std::bit_cast<std::uint64_t>(std::numeric_limits<double>::quiet_NaN());
  double cooledTo = 0;

  for (std::int32_t i = 0; i < params.Iterations; ++i) {
    // The checkpoints, before the draws of every kStride-th iteration.
    if ((i & (TRunControl::kStride - 1)) == 0 && i > 0 && control) [[unlikely]] {
      control->iterationsDone.store(i);
      if (control->stopRequested.load()) throw RunStopped();
    }
    const std::int32_t uDraw = rng.NextBelow(32767);              // U, formed where it is compared
    const double C1 = StoreDouble(X1 + ScaledStep(params, rng));  // rounded to double
    const double C2 = StoreDouble(X2 + ScaledStep(params, rng));  // rounded to double
    if (!haveFcur) {
      Fcur = ObjectiveF(X1, X2);
      haveFcur = true;
    }
    const double Fnew = ObjectiveF(C1, C2);
    const double D = StoreDouble(static_cast<long double>(Fnew) - Fcur);  // rounded to double

    const bool accepted =
        D < 0 || (!(uDraw > 0 && D >= certainReject) && AcceptNotBetterCall(D, T, uDraw));
    if (accepted) {
      X1 = C1;
      X2 = C2;
      Fcur = Fnew;
      const TAcceptedMove move{X1, X2, Fnew};
      source = rng;
      call(sink, move);
    } else {
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(T);
      if (bits != cooledFrom) {
        cooledFrom = bits;
        cooledTo =
            StoreDouble(static_cast<long double>(T) * params.CoolingFactor);  // rounded to double
      }
      if (std::bit_cast<std::uint64_t>(cooledTo) != bits) SetTemperature(cooledTo);
    }
  }
  const TAnnealResult result{X1, X2, haveFcur ? Fcur : ObjectiveF(X1, X2)};
  if (control) control->iterationsDone.store(std::max(params.Iterations, 0));
  return result;
}

}  // namespace detail
}  // namespace engine

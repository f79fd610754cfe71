#include "engine/anneal.h"

#include <algorithm>
#include <bit>

#include "engine/anneal_steps.h"
#include "numeric/fpu_scope.h"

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

const TFlipPointValues& FlipPointValues() {
  static TFlipPointValues values;
  [[maybe_unused]] static const bool converted = [] {
    for (std::int32_t r = 0; r < kFlipPointCount; ++r)
      values.flip[r] = numeric::FromX87Bits(kFlipPoints[r]);
    values.highestFlip = values.flip[kFlipPointCount - 1];
    values.overflow = numeric::FromX87Bits(kOverflowPoint);
    return true;
  }();
  return values;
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

  const TStepScales scales(params);
  double X1 = StoreDouble(ScaledStep(scales, rng));  // rounded to double
  double X2 = StoreDouble(ScaledStep(scales, rng));  // rounded to double

  // The objective at the current point changes only when the point does. It is first
  // evaluated where the first iteration evaluates it, after that iteration's draws.
  double Fcur = 0;
  bool haveFcur = false;

  // The temperature lives in the acceptance rule. Cooling maps a temperature to the same value
  // every time, so the last step is remembered: a temperature stuck at its fixed point (three
  // times the smallest subnormal with the default factor) is then not computed again on every
  // rejection. Compared by bits, so that −0 and +0 stay apart. Every pattern is some double,
  // NaNs included, so none can stand for "no step yet": the first rejection cools the start
  // temperature, whose complement never matches it.
  TAcceptance acceptance(params.StartTemperature);
  std::uint64_t cooledFrom = ~std::bit_cast<std::uint64_t>(params.StartTemperature);
  double cooledTo = 0;

  for (std::int32_t i = 0; i < params.Iterations; ++i) {
    // The checkpoints, before the draws of every kStride-th iteration.
    if ((i & (TRunControl::kStride - 1)) == 0 && i > 0 && control) [[unlikely]] {
      control->iterationsDone.store(i);
      if (control->stopRequested.load()) throw RunStopped();
    }
    const std::int32_t uDraw = rng.NextBelow(kFractionDivisor);     // U, decided on in acceptance
    const TStepDraws step1 = DrawStep(rng);
    // C2's draws are made ahead on a copy: the generator itself reaches them only once C1 is
    // stored, so that a fault there leaves them undrawn.
    TRandomSource ahead = rng;
    const TStepDraws step2 = DrawStep(ahead);
    // Once the run has cooled, most candidates lie far above the current point. An estimate in
    // double arithmetic, made before the candidate is even computed, rejects them; the others
    // are computed exactly, and their objective evaluated exactly unless an estimate at the
    // exact candidate still rejects it.
    bool accepted = false;
    if (haveFcur && acceptance.SurelyRejects(X1, step1, X2, step2, scales, Fcur, uDraw)) {
      rng = ahead;
    } else {
      const double C1 = Candidate(X1, scales, step1);  // rounded to double
      rng = ahead;
      const double C2 = Candidate(X2, scales, step2);  // rounded to double
      if (!haveFcur) {
        Fcur = ObjectiveF(X1, X2);
        haveFcur = true;
      }
      if (!acceptance.SurelyRejects(C1, C2, Fcur, uDraw)) {
        const double Fnew = ObjectiveF(C1, C2);
        accepted = acceptance.Accepts(Fnew, Fcur, uDraw);  // D = Fnew − Fcur, rounded to double, inside
        if (accepted) {
          X1 = C1;
          X2 = C2;
          Fcur = Fnew;
          const TAcceptedMove move{X1, X2, Fnew};
          source = rng;
          call(sink, move);
        }
      }
    }
    if (!accepted) {
      const double T = acceptance.Temperature();
      const std::uint64_t bits = std::bit_cast<std::uint64_t>(T);
      if (bits != cooledFrom) {
        cooledFrom = bits;
        cooledTo = Cooled(T, params.CoolingFactor);
      }
      if (std::bit_cast<std::uint64_t>(cooledTo) != bits) acceptance = TAcceptance(cooledTo);
    }
  }
  const TAnnealResult result{X1, X2, haveFcur ? Fcur : ObjectiveF(X1, X2)};
  if (control) control->iterationsDone.store(std::max(params.Iterations, 0));
  return result;
}

}  // namespace detail

void PrepareRuns() {
  detail::FlipPointValues();
}

}  // namespace engine

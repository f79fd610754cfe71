#include "engine/anneal.h"

#include <bit>
#include <cerrno>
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

// x87 control word: exception masks (bits 0-5), precision control (bits 8-9, 11 = 64-bit
// significand), rounding control (bits 10-11, 00 = nearest).
constexpr std::uint16_t kX87ModeMask = 0x0F3F;
constexpr std::uint16_t kX87RunMode = 0x033F;
// MXCSR: exception flags (bits 0-5), DAZ (6), masks (7-12), rounding (13-14), FTZ (15).
constexpr std::uint32_t kMxcsrRunMode = 0x1F80;
constexpr std::uint16_t kX87StatusFlags = 0x003F;

}  // namespace

ArithmeticFault::ArithmeticFault(Kind kind) : std::runtime_error(FaultMessage(kind)), kind_(kind) {}

namespace detail {

void RaiseFault(FaultKind kind) {
  throw ArithmeticFault(kind);
}

// AcceptNotBetter and a new cooling step, kept out of the hot loop: the loop rejects most cold
// candidates on its own, and cooling a new temperature happens once per value.
[[gnu::noinline]] bool AcceptNotBetterCall(double D, double T, std::int32_t uDraw) {
  return AcceptNotBetter(D, T, uDraw);
}
[[gnu::noinline]] double Cooled(double T, double factor) {
  return StoreDouble(static_cast<long double>(T) * factor);  // rounded to double
}

TAnnealResult AnnealRun(const TAnnealParams& parameters, TRandomSource& source, SinkCall call,
                        void* sink) {
  FpuScope fpu;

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
  return TAnnealResult{X1, X2, haveFcur ? Fcur : ObjectiveF(X1, X2)};
}

FpuScope::FpuScope() : errno_(errno) {
  asm volatile("fnstcw %0" : "=m"(x87Control_));
  asm volatile("fnstsw %0" : "=m"(x87Status_));
  asm volatile("stmxcsr %0" : "=m"(mxcsr_));
  const std::uint16_t control = (x87Control_ & ~kX87ModeMask) | kX87RunMode;
  if (control != x87Control_) asm volatile("fldcw %0" : : "m"(control));
  std::uint32_t mxcsr = kMxcsrRunMode | (mxcsr_ & 0x3F);
  asm volatile("ldmxcsr %0" : : "m"(mxcsr));
}

FpuScope::~FpuScope() {
  // Put the caller's exception flags back before its exception masks, so that a flag raised
  // during the run can never fire a trap the caller enabled.
  struct {
    std::uint16_t control, pad0, status, pad1, tag, pad2;
    std::uint32_t ip, cs, dp, ds;
  } env;
  asm volatile("fnstenv %0" : "=m"(env));
  env.status = (env.status & ~kX87StatusFlags) | (x87Status_ & kX87StatusFlags);
  env.control = x87Control_;
  asm volatile("fldenv %0" : : "m"(env));
  asm volatile("ldmxcsr %0" : : "m"(mxcsr_));
  errno = errno_;
}

}  // namespace detail
}  // namespace engine

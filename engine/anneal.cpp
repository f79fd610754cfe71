#include "engine/anneal.h"

#include <cerrno>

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

#include "numeric/fpu_scope.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <cstdint>
#include <stdexcept>

namespace {

// The processor's floating-point control state, read from the registers themselves.
struct ControlState {
  std::uint32_t sse = 0;  // x86-64: MXCSR, the sticky flags (bits 0 … 5) included
  std::uint16_t x87 = 0;  // x86-64: the x87 control word
  std::uint64_t fpcr = 0; // aarch64: FPCR
  bool operator==(const ControlState&) const = default;
};

ControlState Read() {
  ControlState state;
#if defined(__x86_64__)
  asm volatile("stmxcsr %0" : "=m"(state.sse));
  asm volatile("fnstcw %0" : "=m"(state.x87));
#elif defined(__aarch64__)
  asm volatile("mrs %0, fpcr" : "=r"(state.fpcr));
#endif
  return state;
}

void Write(const ControlState& state) {
#if defined(__x86_64__)
  asm volatile("ldmxcsr %0" : : "m"(state.sse));
  asm volatile("fldcw %0" : : "m"(state.x87));
#elif defined(__aarch64__)
  asm volatile("msr fpcr, %0" : : "r"(state.fpcr));
#else
  (void)state;
#endif
}

// A caller in an unusual mode: rounding upward, FTZ and DAZ on, the x87 unit at a 53-bit
// significand, the overflow flag raised.
ControlState UnusualMode() {
  ControlState state = Read();
#if defined(__x86_64__)
  state.sse = 0x1F80 | 0x8000 | 0x0040 | 0x4000 | 0x0008;  // masked, FTZ, DAZ, upward, OE
  state.x87 = 0x0A7F;                                       // masked, 53 bits, upward
#elif defined(__aarch64__)
  state.fpcr = (std::uint64_t{1} << 24) | (std::uint64_t{1} << 22);  // FZ, toward +infinity
#endif
  return state;
}

TEST(FpuScope, SetsTheRunModeAndGivesTheCallersBack) {
  const ControlState before = Read();
  Write(UnusualMode());
  std::fesetround(FE_UPWARD);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_OVERFLOW);
  const ControlState caller = Read();
  errno = ERANGE;
  {
    const numeric::FpuScope scope;
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    const ControlState inside = Read();
#if defined(__x86_64__)
    EXPECT_EQ(inside.sse, 0x1F80u);  // masked, to nearest, no FTZ/DAZ, no flags
    EXPECT_EQ(inside.x87, 0x037F);   // masked, 64-bit significand, to nearest
#elif defined(__aarch64__)
    EXPECT_EQ(inside.fpcr, 0u);  // to nearest, no flush-to-zero, no traps
#endif
    volatile double tiny = 0x1p-1022;
    volatile double quotient = tiny / 3;  // underflow and inexact
    EXPECT_NE(quotient, 0);               // gradual, not flushed
    EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
    errno = EDOM;
  }
  EXPECT_EQ(Read(), caller);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), FE_OVERFLOW);
  EXPECT_EQ(errno, ERANGE);
  Write(before);
  std::feclearexcept(FE_ALL_EXCEPT);
}

TEST(FpuScope, GivesTheCallersEnvironmentBackWhenLeftByAnException) {
  std::fenv_t before;
  std::fegetenv(&before);
  std::fesetround(FE_DOWNWARD);
  errno = 0;
  try {
    const numeric::FpuScope scope;
    errno = EDOM;
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(std::fegetround(), FE_DOWNWARD);
  EXPECT_EQ(errno, 0);
  std::fesetenv(&before);
}

}  // namespace

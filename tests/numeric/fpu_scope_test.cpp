#include "numeric/fpu_scope.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfenv>
#include <stdexcept>

#include "tests/numeric/fpu_control.h"

namespace {

TEST(FpuScope, SetsTheRunModeAndGivesTheCallersBack) {
  const fpu::Control before = fpu::Read();
  fpu::Write(fpu::UnusualMode());
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_OVERFLOW);  // (inexact too, on some processors)
  const int callerFlags = std::fetestexcept(FE_ALL_EXCEPT);
  const fpu::Control caller = fpu::Read();
  errno = ERANGE;
  {
    const numeric::FpuScope scope;
    EXPECT_EQ(std::fegetround(), FE_TONEAREST);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    EXPECT_EQ(fpu::Read(), fpu::RunMode());
    volatile double tiny = 0x1p-1022;
    volatile double quotient = tiny / 3;  // underflow and inexact
    EXPECT_NE(quotient, 0);               // gradual, not flushed
    EXPECT_TRUE(std::fetestexcept(FE_UNDERFLOW));
    errno = EDOM;
  }
  EXPECT_EQ(fpu::Read(), caller);
  EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), callerFlags);
  EXPECT_EQ(errno, ERANGE);
  fpu::Write(before);
  std::feclearexcept(FE_ALL_EXCEPT);
}

// The whole environment comes back: modes, exception masks (one unmasked here), the x87
// precision, the SSE register and the caller's flags, with none of the flags raised inside.
TEST(FpuScope, GivesTheCallersEnvironmentBackWhenLeftByAnException) {
  const fpu::Control before = fpu::Read();
  fpu::Control unusual = fpu::UnusualMode();
#if defined(__x86_64__)
  unusual.mxcsr &= ~0x0080u;  // invalid operation traps
  unusual.x87 &= ~0x0001u;
#endif
  fpu::Write(unusual);
  std::feclearexcept(FE_ALL_EXCEPT);
  std::feraiseexcept(FE_OVERFLOW);
  const int callerFlags = std::fetestexcept(FE_ALL_EXCEPT);
  const fpu::Control caller = fpu::Read();
  errno = ERANGE;
  try {
    const numeric::FpuScope scope;
    EXPECT_EQ(fpu::Read(), fpu::RunMode());
    // Masked in here. (Not the one the caller unmasked: a leak of that flag would trap.)
    std::feraiseexcept(FE_DIVBYZERO | FE_UNDERFLOW);
    errno = EDOM;
    throw std::runtime_error("fault");
  } catch (const std::runtime_error&) {
  }
  const fpu::Control after = fpu::Read();
  const int flags = std::fetestexcept(FE_ALL_EXCEPT);
  const int error = errno;
  fpu::Write(before);
  std::feclearexcept(FE_ALL_EXCEPT);
  EXPECT_EQ(after, caller);
  EXPECT_EQ(flags, callerFlags);
  EXPECT_EQ(error, ERANGE);
}

}  // namespace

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

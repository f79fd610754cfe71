// The floating-point environment that every extended computation runs in.
#pragma once

#include <cfenv>

namespace numeric {

// Puts the floating-point unit into the C library's default environment for as long as it
// lives: round to nearest, every exception masked, no flush-to-zero, no denormals-are-zero,
// and on the x87 unit a 64-bit significand. The caller's whole environment (modes and
// exception flags) and errno come back when it ends, normally or by an exception, so flags
// raised inside are never seen outside and can never fire a trap the caller enabled.
class FpuScope {
 public:
  FpuScope();
  ~FpuScope();
  FpuScope(const FpuScope&) = delete;
  FpuScope& operator=(const FpuScope&) = delete;

 private:
  std::fenv_t saved_;
  int errno_;
#if defined(__MINGW32__) && defined(__x86_64__)
  // MinGW-w64's fesetenv does not set the SSE unit's control and status register (MXCSR) to
  // its default environment, and does not clear that register's flags when it sets a saved
  // one. The scope keeps and sets the register itself there.
  unsigned int mxcsr_;
#endif
};

}  // namespace numeric

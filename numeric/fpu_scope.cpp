#include "numeric/fpu_scope.h"

#include <cerrno>

#if defined(__MINGW32__) && defined(__x86_64__)
#include <xmmintrin.h>
#endif

namespace numeric {

// FE_DFL_ENV is the environment a program starts in. glibc defines it as round to nearest with
// every exception masked and FTZ/DAZ off, with a 64-bit significand on the x87 unit (control
// word 0x037F, MXCSR 0x1F80); MinGW-w64 sets the same x87 control word but leaves MXCSR to us.
// The tests check these modes on the processors we build for.
FpuScope::FpuScope() : errno_(errno) {
  std::fegetenv(&saved_);
  std::fesetenv(FE_DFL_ENV);
#if defined(__MINGW32__) && defined(__x86_64__)
  mxcsr_ = _mm_getcsr();
  _mm_setcsr(0x1F80);  // round to nearest, every exception masked, no FTZ/DAZ, no flags
#endif
}

FpuScope::~FpuScope() {
  std::fesetenv(&saved_);
#if defined(__MINGW32__) && defined(__x86_64__)
  _mm_setcsr(mxcsr_);
#endif
  errno = errno_;
}

}  // namespace numeric

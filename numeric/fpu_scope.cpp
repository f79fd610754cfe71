#include "numeric/fpu_scope.h"

#include <cerrno>

namespace numeric {

// FE_DFL_ENV is the environment a program starts in. glibc and MinGW-w64 define it as round to
// nearest with every exception masked and FTZ/DAZ off, with a 64-bit significand on the x87
// unit (control word 0x037F, MXCSR 0x1F80); the tests check these modes on the processors we
// build for.
FpuScope::FpuScope() : errno_(errno) {
  std::fegetenv(&saved_);
  std::fesetenv(FE_DFL_ENV);
}

FpuScope::~FpuScope() {
  std::fesetenv(&saved_);
  errno = errno_;
}

}  // namespace numeric

// The floating-point control registers, read and written directly (not through the C library's
// fenv_t, whose layout is private to it), for tests that check a mode is set or given back.
#pragma once

#include <cstdint>

namespace fpu {

// Rounding, precision, exception masks and flush-to-zero bits; the sticky flags are left out.
struct Control {
  std::uint32_t mxcsr = 0;  // x86-64: MXCSR without its flags (bits 0 … 5)
  std::uint16_t x87 = 0;    // x86-64: the x87 control word
  std::uint64_t fpcr = 0;   // aarch64: FPCR
  bool operator==(const Control&) const = default;
};

inline Control Read() {
  Control control;
#if defined(__x86_64__)
  asm volatile("stmxcsr %0" : "=m"(control.mxcsr));
  control.mxcsr &= ~0x3Fu;
  asm volatile("fnstcw %0" : "=m"(control.x87));
#elif defined(__aarch64__)
  asm volatile("mrs %0, fpcr" : "=r"(control.fpcr));
#endif
  return control;
}

// Sets the modes and clears the SSE flags.
inline void Write(const Control& control) {
#if defined(__x86_64__)
  asm volatile("ldmxcsr %0" : : "m"(control.mxcsr));
  asm volatile("fldcw %0" : : "m"(control.x87));
#elif defined(__aarch64__)
  asm volatile("msr fpcr, %0" : : "r"(control.fpcr));
#else
  (void)control;
#endif
}

// What the run mode looks like: round to nearest, exceptions masked, no flush-to-zero or
// denormals-are-zero, and a 64-bit significand on the x87 unit.
inline Control RunMode() {
  Control control;
#if defined(__x86_64__)
  control.mxcsr = 0x1F80;
  control.x87 = 0x037F;
#endif
  return control;
}

// A caller in an unusual mode: rounding upward, flush-to-zero (and denormals-are-zero) on, and
// the x87 unit at a 53-bit significand.
inline Control UnusualMode() {
  Control control;
#if defined(__x86_64__)
  control.mxcsr = 0x1F80 | 0x8000 | 0x0040 | 0x4000;
  control.x87 = 0x0A7F;
#elif defined(__aarch64__)
  control.fpcr = (std::uint64_t{1} << 24) | (std::uint64_t{1} << 22);  // FZ, toward +infinity
#endif
  return control;
}

}  // namespace fpu

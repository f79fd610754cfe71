// Extended precision: the x87 80-bit format, a 64-bit significand with an explicit leading bit
// and a 15-bit exponent, with round-to-nearest-even arithmetic and gradual underflow.
//
// numeric::Extended is the x87 unit's own long double on x86-64. Everywhere else, or when
// ISILISLEM_PORTABLE_EXTENDED is 1, it is a class that gives the same results bit for bit
// in software. Code that must work with both uses only:
//  - construction from double and std::int32_t (Extended x = d; Extended(16.0)),
//  - + − × ÷, unary −, and the six comparisons (also against double),
//  - static_cast<double>(x): round to nearest even, ±infinity beyond the double range,
//  - IsNaN, IsInf, IsFinite, ToX87Bits and FromX87Bits below.
// Arithmetic on Extended is defined only inside a numeric::FpuScope (fpu_scope.h).
//
// numeric::Working is the form for long chains of operations, such as the engine's run: on the
// x87 build it is long double again; on the portable build it is WorkingExtended
// (working_extended.h), the same values kept unpacked between operations. It offers the same
// construction from double and std::int32_t, + − × ÷ and unary −, and static_cast<double>, with
// the same results bit for bit; ToWorking and ToExtended convert (exactly) for everything else.
// DivideBy32767, ToFiniteDouble, SumToFiniteDouble and DoubleOperand serve the run's own shapes
// of computation; on the x87 build they are the plain long double operations they stand for.
#pragma once

#include "numeric/x87_bits.h"

#ifndef ISILISLEM_PORTABLE_EXTENDED
#if defined(__x86_64__) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
#define ISILISLEM_PORTABLE_EXTENDED 0
#else
#define ISILISLEM_PORTABLE_EXTENDED 1
#endif
#endif


#if ISILISLEM_PORTABLE_EXTENDED
#include "numeric/portable_extended.h"
#include "numeric/working_extended.h"

namespace numeric {

using Extended = PortableExtended;
using Working = WorkingExtended;

inline Working ToWorking(Extended value) {
  return Working(value);
}
inline Extended ToExtended(Working value) {
  return value.Packed();
}

// n / 32767 for n in 0 … 32766, rounded once.
NUMERIC_INLINE Working DivideBy32767(std::int32_t n) {
  return Working::DivideBy32767(n);
}

// static_cast<double>(value) into stored; false when that is not finite.
NUMERIC_INLINE bool ToFiniteDouble(Working value, double& stored) {
  return value.ToFiniteDouble(stored);
}

// Working(x) + value, rounded to double, into stored; false when that is not finite.
NUMERIC_INLINE bool SumToFiniteDouble(double x, Working value, double& stored) {
  return Working::SumToFiniteDouble(x, value, stored);
}

// A double that a long computation reads again and again as an operand: its working form is
// made once, when it is set.
class DoubleOperand {
 public:
  DoubleOperand(double value) : value_(value), working_(value) {}
  double Value() const { return value_; }
  Working AsWorking() const { return working_; }

 private:
  double value_;
  Working working_;
};

inline X87Bits ToX87Bits(Extended value) {
  return value.Bits();
}
inline Extended FromX87Bits(X87Bits bits) {
  return Extended::FromBits(bits);
}

}  // namespace numeric
#else
#include <cmath>
#include <cstring>
#include <limits>

namespace numeric {

static_assert(std::numeric_limits<long double>::digits == 64 &&
                  std::numeric_limits<long double>::max_exponent == 16384 &&
                  std::numeric_limits<long double>::has_denorm == std::denorm_present,
              "long double is not the x87 80-bit format: build with ISILISLEM_PORTABLE_EXTENDED=1");

using Extended = long double;
using Working = long double;

inline Working ToWorking(Extended value) {
  return value;
}
inline Extended ToExtended(Working value) {
  return value;
}

inline Working DivideBy32767(std::int32_t n) {
  return Working(n) / Working(32767);
}

inline bool ToFiniteDouble(Working value, double& stored) {
  stored = static_cast<double>(value);
  return std::isfinite(stored);
}
inline bool SumToFiniteDouble(double x, Working value, double& stored) {
  return ToFiniteDouble(Working(x) + value, stored);
}

// The x87 unit loads a double as an extended value for nothing.
class DoubleOperand {
 public:
  DoubleOperand(double value) : value_(value) {}
  double Value() const { return value_; }
  Working AsWorking() const { return Working(value_); }

 private:
  double value_;
};

inline X87Bits ToX87Bits(Extended value) {
  unsigned char bytes[sizeof(Extended)];
  std::memcpy(bytes, &value, sizeof bytes);
  X87Bits bits;
  std::memcpy(&bits.significand, bytes, 8);
  std::memcpy(&bits.signExponent, bytes + 8, 2);
  return bits;
}

inline Extended FromX87Bits(X87Bits bits) {
  unsigned char bytes[sizeof(Extended)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &bits.signExponent, 2);
  Extended value;
  std::memcpy(&value, bytes, sizeof bytes);
  return value;
}

inline bool IsNaN(Extended value) {
  return std::isnan(value);
}
inline bool IsInf(Extended value) {
  return std::isinf(value);
}
inline bool IsFinite(Extended value) {
  return std::isfinite(value);
}

}  // namespace numeric
#endif

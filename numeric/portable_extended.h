// x87 extended arithmetic in software, for processors without the x87 unit.
//
// A PortableExtended holds exactly the bits an x87 register would store to memory and gives
// the same results as the x87 unit does with a 64-bit significand, round to nearest even and
// every exception masked: +, −, ×, ÷ rounded once from the exact result, gradual underflow
// down to 2^−16445, overflow to infinity, IEEE comparisons, exact conversion from double and
// int32_t, and conversion to double rounded to nearest even. NaNs follow the x87 unit too: an
// invalid operation gives the default NaN (negative, significand 0xC000000000000000), and a NaN
// operand passes through quieted (of two, a quiet one before a signalling one, then the larger
// significand, then the positive one).
//
// Of the exception flags, only the three that end a run are raised (through <cfenv>, as the
// x87 unit would): invalid operation, division by zero and overflow. Underflow and inexact are
// not.
//
// Finite non-zero operands are handled inline; zeros, infinities, NaNs, and results that
// overflow or fall below the normal range go through the out-of-line functions of
// portable_extended.cpp.
#pragma once

#include <algorithm>
#include <bit>
#include <compare>
#include <cstdint>
#include <utility>

#include "numeric/x87_bits.h"

namespace numeric {

// The arithmetic is small enough to inline everywhere; calls would cost more than the work.
#if defined(__GNUC__)
#define NUMERIC_INLINE [[gnu::always_inline]] inline
#define NUMERIC_FRIEND [[gnu::always_inline]] friend
#else
#define NUMERIC_INLINE inline
#define NUMERIC_FRIEND friend
#endif

namespace detail {

__extension__ typedef unsigned __int128 Uint128;

constexpr std::uint64_t kLeadingBit = std::uint64_t{1} << 63;
constexpr std::uint16_t kSignBit = 0x8000;
constexpr int kExponentMask = 0x7FFF;
constexpr int kBias = 16383;

inline int CountLeadingZeros(Uint128 value) {  // value ≠ 0
  const auto high = static_cast<std::uint64_t>(value >> 64);
  return high != 0 ? std::countl_zero(high) : 64 + std::countl_zero(static_cast<std::uint64_t>(value));
}

// (high · 2^64 + low) / divisor with high < divisor: the quotient fits 64 bits.
inline std::uint64_t DivideWide(std::uint64_t high, std::uint64_t low, std::uint64_t divisor,
                                std::uint64_t& remainder) {
#if defined(__x86_64__)
  std::uint64_t quotient;
  asm("divq %4" : "=a"(quotient), "=d"(remainder) : "a"(low), "d"(high), "rm"(divisor));
  return quotient;
#else
  const Uint128 dividend = (Uint128{high} << 64) | low;
  remainder = static_cast<std::uint64_t>(dividend % divisor);
  return static_cast<std::uint64_t>(dividend / divisor);
#endif
}

// The quotient of two significands with their leading bits set, in (1/2, 2): 64 bits with the
// leading one set, a rounding bit (bit 63 of rest) and a sticky bit for the remainder (bit 0),
// and the exponent change, 0 for a quotient from 1 up and −1 below 1.
struct Quotient {
  std::uint64_t significand, rest;
  int exponentChange;
};

NUMERIC_INLINE Quotient DivideSignificands(std::uint64_t dividend, std::uint64_t divisor) {
  std::uint64_t remainder;
  if (dividend >= divisor) {
    // The quotient is 2^64 + q (65 bits), with q from the dividend less one divisor.
    const std::uint64_t q = DivideWide(dividend - divisor, 0, divisor, remainder);
    return {kLeadingBit | (q >> 1), (q << 63) | (remainder != 0), 0};
  }
  const std::uint64_t q = DivideWide(dividend, 0, divisor, remainder);
  // One more quotient bit: twice the remainder against the divisor. What is left after it is
  // zero when twice the remainder is the divisor (bit 1) or when the remainder is 0 (bit 0).
  const std::uint64_t bit = remainder >= divisor - remainder;
  const std::uint64_t sticky = remainder != ((divisor - remainder) & (0 - bit));
  return {q, (bit << 63) | sticky, -1};
}

}  // namespace detail

class PortableExtended {
 public:
  constexpr PortableExtended() = default;  // +0
  PortableExtended(double value);          // exact
  PortableExtended(std::int32_t value);    // exact
  explicit operator double() const;        // rounded to nearest even; ±infinity beyond range

  static constexpr PortableExtended FromBits(X87Bits bits) {
    return PortableExtended(bits.significand, bits.signExponent);
  }
  constexpr X87Bits Bits() const { return {significand_, signExponent_}; }

  NUMERIC_FRIEND PortableExtended operator-(PortableExtended a) {
    return PortableExtended(a.significand_, a.signExponent_ ^ detail::kSignBit);
  }
  NUMERIC_FRIEND PortableExtended operator+(PortableExtended a, PortableExtended b) {
    return Add(a, b, 0);
  }
  NUMERIC_FRIEND PortableExtended operator-(PortableExtended a, PortableExtended b) {
    return Add(a, b, detail::kSignBit);
  }
  friend PortableExtended operator*(PortableExtended a, PortableExtended b);
  friend PortableExtended operator/(PortableExtended a, PortableExtended b);
  PortableExtended& operator+=(PortableExtended b) { return *this = *this + b; }
  PortableExtended& operator-=(PortableExtended b) { return *this = *this - b; }
  PortableExtended& operator*=(PortableExtended b) { return *this = *this * b; }
  PortableExtended& operator/=(PortableExtended b) { return *this = *this / b; }

  // IEEE comparisons: −0 equals +0, a NaN is unordered with everything, itself included.
  friend bool operator==(PortableExtended a, PortableExtended b) {
    if (a.IsNaN() || b.IsNaN()) return false;
    return (a.significand_ == b.significand_ && a.signExponent_ == b.signExponent_) ||
           (a.significand_ == 0 && b.significand_ == 0);
  }
  friend std::partial_ordering operator<=>(PortableExtended a, PortableExtended b) {
    if (a.IsNaN() || b.IsNaN()) return std::partial_ordering::unordered;
    const bool aNegative = a.signExponent_ & detail::kSignBit;
    const bool bNegative = b.signExponent_ & detail::kSignBit;
    if (aNegative != bNegative) {
      if (a.significand_ == 0 && b.significand_ == 0) return std::partial_ordering::equivalent;
      return aNegative ? std::partial_ordering::less : std::partial_ordering::greater;
    }
    // Same sign: the exponent field, then the significand, orders the magnitudes.
    const std::strong_ordering magnitude = a.Exponent() == b.Exponent()
                                               ? a.significand_ <=> b.significand_
                                               : a.Exponent() <=> b.Exponent();
    return aNegative ? 0 <=> magnitude : magnitude <=> 0;
  }

  bool IsNaN() const {
    return Exponent() == detail::kExponentMask && (significand_ << 1) != 0;
  }
  bool IsInf() const {
    return Exponent() == detail::kExponentMask && (significand_ << 1) == 0;
  }
  bool IsFinite() const { return Exponent() != detail::kExponentMask; }

 private:
  constexpr PortableExtended(std::uint64_t significand, std::uint16_t signExponent)
      : significand_(significand), signExponent_(signExponent) {}

  int Exponent() const { return signExponent_ & detail::kExponentMask; }
  std::uint16_t Sign() const { return signExponent_ & detail::kSignBit; }
  // A normal value: the exponent field is 1 … 32766 (and the leading bit set).
  bool IsNormal() const { return static_cast<unsigned>(Exponent() - 1) < 0x7FFE; }

  // a + b, or a − b with flipSign = kSignBit.
  static PortableExtended Add(PortableExtended a, PortableExtended b, std::uint16_t flipSign);
  // The value (significand + rest / 2^64) · 2^(exponent − 16383 − 63), the leading bit of
  // significand set, rounded to nearest even.
  static PortableExtended Round(std::uint16_t sign, int exponent, std::uint64_t significand,
                                std::uint64_t rest);

  // Out of line: operands that are not both normal, exponents far apart or nearly cancelling,
  // and results outside the normal range. m holds significand and rest as one number.
  static PortableExtended RoundOutsideNormalRange(std::uint16_t sign, int exponent,
                                                  detail::Uint128 m);
  static PortableExtended AddGeneral(PortableExtended a, PortableExtended b, std::uint16_t flipSign);
  static PortableExtended MultiplyGeneral(PortableExtended a, PortableExtended b);
  static PortableExtended DivideGeneral(PortableExtended a, PortableExtended b);
  static PortableExtended FromDoubleSpecial(std::uint64_t bits);
  double ToDoubleSpecial() const;

  std::uint64_t significand_ = 0;  // the leading bit is explicit, as on the x87 unit
  std::uint16_t signExponent_ = 0;
};

inline bool IsNaN(PortableExtended value) {
  return value.IsNaN();
}
inline bool IsInf(PortableExtended value) {
  return value.IsInf();
}
inline bool IsFinite(PortableExtended value) {
  return value.IsFinite();
}

// ---------------------------------------------------------------------------------------------
// The inline cases: normal operands and results in the normal range.

NUMERIC_INLINE PortableExtended PortableExtended::Round(std::uint16_t sign, int exponent,
                                                std::uint64_t significand, std::uint64_t rest) {
  if (static_cast<unsigned>(exponent - 1) >= 0x7FFE) [[unlikely]]
    return RoundOutsideNormalRange(sign, exponent, (detail::Uint128{significand} << 64) | rest);
  // Up when the rest is above one half, or exactly one half and the significand odd: then and
  // only then rest + (one half − 1) + (significand & 1) reaches 2^64.
  significand += static_cast<std::uint64_t>(
      (detail::Uint128{rest} + (detail::kLeadingBit - 1) + (significand & 1)) >> 64);
  if (significand == 0) [[unlikely]] {  // carried into the exponent
    significand = detail::kLeadingBit;
    if (++exponent == detail::kExponentMask)
      return RoundOutsideNormalRange(sign, exponent, detail::Uint128{significand} << 64);
  }
  return PortableExtended(significand, static_cast<std::uint16_t>(sign | exponent));
}

NUMERIC_INLINE PortableExtended::PortableExtended(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int exponent = static_cast<int>(bits >> 52) & 0x7FF;
  if (static_cast<unsigned>(exponent - 1) >= 0x7FE) [[unlikely]] {  // zero, subnormal, inf, NaN
    *this = FromDoubleSpecial(bits);
    return;
  }
  significand_ = ((bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52)) << 11;
  signExponent_ = static_cast<std::uint16_t>(((bits >> 48) & detail::kSignBit) |
                                             (exponent - 1023 + detail::kBias));
}

NUMERIC_INLINE PortableExtended::PortableExtended(std::int32_t value) {
  if (value == 0) return;
  const std::uint64_t magnitude =
      value < 0 ? -static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                : static_cast<std::uint64_t>(value);
  const int shift = std::countl_zero(magnitude);
  significand_ = magnitude << shift;
  signExponent_ = static_cast<std::uint16_t>((value < 0 ? detail::kSignBit : 0) |
                                             (detail::kBias + 63 - shift));
}

NUMERIC_INLINE PortableExtended::operator double() const {
  const int exponent = Exponent() - detail::kBias;  // the value lies in [2^exponent, 2^(exponent+1))
  if (static_cast<unsigned>(exponent + 1022) > 2045 || significand_ == 0) [[unlikely]]
    return ToDoubleSpecial();  // beyond the normal double range, zero, inf or NaN
  // 53 of the 64 significand bits stay; the leading one lands on the exponent field's lowest
  // bit, so a carry out of the significand raises the exponent by itself.
  std::uint64_t kept = significand_ >> 11;
  const std::uint64_t rest = significand_ & 0x7FF;
  kept += (rest > 0x400) | ((rest == 0x400) & kept & 1);
  const std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1022) << 52) + kept;
  if (bits >= 0x7FF0000000000000) [[unlikely]]
    return ToDoubleSpecial();  // rounded up beyond the largest double
  return std::bit_cast<double>(bits | (static_cast<std::uint64_t>(Sign()) << 48));
}

// Normal operands whose exponents differ by less than 64: the sum in two words, the high one
// the significand.
NUMERIC_INLINE PortableExtended PortableExtended::Add(PortableExtended a, PortableExtended b,
                                                      std::uint16_t flipSign) {
  using detail::Uint128;
  if (!a.IsNormal() || !b.IsNormal()) [[unlikely]]
    return AddGeneral(a, b, flipSign);
  const std::uint16_t bSign = b.Sign() ^ flipSign;
  // big has the larger magnitude and gives the sign.
  const bool swap = ((Uint128(a.Exponent()) << 64) | a.significand_) <
                    ((Uint128(b.Exponent()) << 64) | b.significand_);
  const std::uint64_t big = swap ? b.significand_ : a.significand_;
  const std::uint64_t small = swap ? a.significand_ : b.significand_;
  const std::uint16_t sign = swap ? bSign : a.Sign();
  int exponent = swap ? b.Exponent() : a.Exponent();
  const int difference = exponent - (swap ? a.Exponent() : b.Exponent());
  if (difference >= 64) [[unlikely]]
    return AddGeneral(a, b, flipSign);

  // small · 2^−difference in two words: (small >> difference, shiftedOut).
  const std::uint64_t shiftedOut = (small << 1) << (63 - difference);
  std::uint64_t high, low;
  if (a.Sign() == bSign) {
    high = big + (small >> difference);
    // A carry moves one more bit into the rest, whose last bit stays as a sticky bit.
    const std::uint64_t carry = high < big;
    low = (shiftedOut >> carry) | (shiftedOut & carry) | ((high & carry) << 63);
    high = (high >> carry) | (carry << 63);
    exponent += static_cast<int>(carry);
  } else {
    // Exact in two words. Only for a difference of 0 or 1 may it cancel more than one bit.
    low = 0 - shiftedOut;
    high = big - (small >> difference) - (shiftedOut != 0);
    if (high == 0) [[unlikely]]
      return AddGeneral(a, b, flipSign);
    const int shift = std::countl_zero(high);
    high = (high << shift) | ((low >> 1) >> (63 - shift));
    low <<= shift;
    exponent -= shift;
  }
  return Round(sign, exponent, high, low);
}

NUMERIC_INLINE PortableExtended operator*(PortableExtended a, PortableExtended b) {
  using detail::Uint128;
  if (!a.IsNormal() || !b.IsNormal()) [[unlikely]]
    return PortableExtended::MultiplyGeneral(a, b);
  const Uint128 product = Uint128{a.significand_} * b.significand_;  // in [2^126, 2^128)
  std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
  std::uint64_t low = static_cast<std::uint64_t>(product);
  const std::uint64_t shift = (high >> 63) ^ 1;  // 1 when the leading bit is bit 126
  high = (high << shift) | ((low >> 63) & shift);
  low <<= shift;
  return PortableExtended::Round(a.Sign() ^ b.Sign(),
                                 a.Exponent() + b.Exponent() - detail::kBias + 1 -
                                     static_cast<int>(shift),
                                 high, low);
}

NUMERIC_INLINE PortableExtended operator/(PortableExtended a, PortableExtended b) {
  if (!a.IsNormal() || !b.IsNormal()) [[unlikely]]
    return PortableExtended::DivideGeneral(a, b);
  const detail::Quotient q = detail::DivideSignificands(a.significand_, b.significand_);
  return PortableExtended::Round(a.Sign() ^ b.Sign(),
                                 a.Exponent() - b.Exponent() + detail::kBias + q.exponentChange,
                                 q.significand, q.rest);
}

}  // namespace numeric

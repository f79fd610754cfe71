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

#include <bit>
#include <compare>
#include <cstdint>
#include <utility>

#include "numeric/x87_bits.h"

namespace numeric {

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

  friend PortableExtended operator-(PortableExtended a) {
    return PortableExtended(a.significand_, a.signExponent_ ^ detail::kSignBit);
  }
  friend PortableExtended operator+(PortableExtended a, PortableExtended b) { return Add(a, b, 0); }
  friend PortableExtended operator-(PortableExtended a, PortableExtended b) {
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
  // A finite non-zero value: the exponent field is 1 … 32766, or 0 with a non-zero significand.
  bool IsOrdinary() const {
    return static_cast<unsigned>(Exponent() - 1) < 0x7FFE || (Exponent() == 0 && significand_ != 0);
  }

  // a + b, or a − b with flipSign = kSignBit.
  static PortableExtended Add(PortableExtended a, PortableExtended b, std::uint16_t flipSign);
  // The value m · 2^(exponent − 16383 − 127) with bit 127 of m set, rounded to nearest even.
  static PortableExtended Round(std::uint16_t sign, int exponent, detail::Uint128 m);

  // The out-of-line cases.
  static PortableExtended RoundOutsideNormalRange(std::uint16_t sign, int exponent,
                                                  detail::Uint128 m);
  static PortableExtended AddSpecial(PortableExtended a, PortableExtended b, std::uint16_t flipSign);
  static PortableExtended MultiplySpecial(PortableExtended a, PortableExtended b);
  static PortableExtended DivideSpecial(PortableExtended a, PortableExtended b);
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
// The inline cases: finite non-zero operands and results in the normal range.

inline PortableExtended PortableExtended::Round(std::uint16_t sign, int exponent,
                                                detail::Uint128 m) {
  if (static_cast<unsigned>(exponent - 1) >= 0x7FFE) [[unlikely]]
    return RoundOutsideNormalRange(sign, exponent, m);
  std::uint64_t significand = static_cast<std::uint64_t>(m >> 64);
  const auto rest = static_cast<std::uint64_t>(m);
  if (rest > detail::kLeadingBit || (rest == detail::kLeadingBit && (significand & 1))) {
    if (++significand == 0) {  // carried into the exponent
      significand = detail::kLeadingBit;
      if (++exponent == detail::kExponentMask) [[unlikely]]
        return RoundOutsideNormalRange(sign, exponent, detail::Uint128{significand} << 64);
    }
  }
  return PortableExtended(significand, static_cast<std::uint16_t>(sign | exponent));
}

inline PortableExtended::PortableExtended(double value) {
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

inline PortableExtended::PortableExtended(std::int32_t value) {
  if (value == 0) return;
  const std::uint64_t magnitude =
      value < 0 ? -static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                : static_cast<std::uint64_t>(value);
  const int shift = std::countl_zero(magnitude);
  significand_ = magnitude << shift;
  signExponent_ = static_cast<std::uint16_t>((value < 0 ? detail::kSignBit : 0) |
                                             (detail::kBias + 63 - shift));
}

inline PortableExtended::operator double() const {
  const int exponent = Exponent() - detail::kBias;  // the value lies in [2^exponent, 2^(exponent+1))
  if (static_cast<unsigned>(exponent + 1022) > 2045 || significand_ == 0) [[unlikely]]
    return ToDoubleSpecial();  // beyond the normal double range, zero, inf or NaN
  // 53 of the 64 significand bits stay; the leading one lands on the exponent field's lowest
  // bit, so a carry out of the significand raises the exponent by itself.
  std::uint64_t kept = significand_ >> 11;
  const std::uint64_t rest = significand_ & 0x7FF;
  if (rest > 0x400 || (rest == 0x400 && (kept & 1))) ++kept;
  const std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1022) << 52) + kept;
  if (bits >= 0x7FF0000000000000) [[unlikely]]
    return ToDoubleSpecial();  // rounded up beyond the largest double
  return std::bit_cast<double>(bits | (static_cast<std::uint64_t>(Sign()) << 48));
}

inline PortableExtended PortableExtended::Add(PortableExtended a, PortableExtended b,
                                              std::uint16_t flipSign) {
  using detail::Uint128;
  if (!a.IsOrdinary() || !b.IsOrdinary()) [[unlikely]]
    return AddSpecial(a, b, flipSign);
  b.signExponent_ ^= flipSign;
  // The larger magnitude first; subnormals count with exponent 1, like the smallest normals.
  int aExponent = a.Exponent() | (a.Exponent() == 0);
  int bExponent = b.Exponent() | (b.Exponent() == 0);
  if (aExponent < bExponent || (aExponent == bExponent && a.significand_ < b.significand_)) {
    std::swap(a, b);
    std::swap(aExponent, bExponent);
  }
  // Both significands at bits 63 … 126; the smaller one shifted into place with the bits that
  // fall off kept as a sticky bit 0, far below the rounding position.
  const int difference = aExponent - bExponent;
  const Uint128 big = Uint128{a.significand_} << 63;
  Uint128 small = 1;
  if (difference < 127) {
    small = (Uint128{b.significand_} << 63) >> difference;
    if (difference > 63 && (b.significand_ << (127 - difference)) != 0) small |= 1;
  }
  Uint128 sum;
  if (a.Sign() == b.Sign()) {
    sum = big + small;
  } else {
    sum = big - small;
    if (sum == 0) return PortableExtended();  // x − x is +0 when rounding to nearest
  }
  const int shift = detail::CountLeadingZeros(sum);
  return Round(a.Sign(), aExponent + 1 - shift, sum << shift);
}

inline PortableExtended operator*(PortableExtended a, PortableExtended b) {
  using detail::Uint128;
  if (!a.IsOrdinary() || !b.IsOrdinary()) [[unlikely]]
    return PortableExtended::MultiplySpecial(a, b);
  int aExponent = a.Exponent(), bExponent = b.Exponent();
  if (aExponent == 0) [[unlikely]] {  // subnormal: normalise
    const int shift = std::countl_zero(a.significand_);
    a.significand_ <<= shift;
    aExponent = 1 - shift;
  }
  if (bExponent == 0) [[unlikely]] {
    const int shift = std::countl_zero(b.significand_);
    b.significand_ <<= shift;
    bExponent = 1 - shift;
  }
  const Uint128 product = Uint128{a.significand_} * b.significand_;  // in [2^126, 2^128)
  const int shift = static_cast<int>(product >> 127) ^ 1;
  return PortableExtended::Round(a.Sign() ^ b.Sign(), aExponent + bExponent - detail::kBias + 1 - shift,
                                 product << shift);
}

inline PortableExtended operator/(PortableExtended a, PortableExtended b) {
  using detail::Uint128;
  if (!a.IsOrdinary() || !b.IsOrdinary()) [[unlikely]]
    return PortableExtended::DivideSpecial(a, b);
  int aExponent = a.Exponent(), bExponent = b.Exponent();
  if (aExponent == 0) [[unlikely]] {
    const int shift = std::countl_zero(a.significand_);
    a.significand_ <<= shift;
    aExponent = 1 - shift;
  }
  if (bExponent == 0) [[unlikely]] {
    const int shift = std::countl_zero(b.significand_);
    b.significand_ <<= shift;
    bExponent = 1 - shift;
  }
  // 65 quotient bits (the last one the rounding bit) and a sticky bit for the remainder.
  std::uint64_t remainder;
  Uint128 m;
  int exponent = aExponent - bExponent + detail::kBias;
  if (a.significand_ >= b.significand_) {
    // The quotient is 2^64 + q with q from the dividend less one divisor.
    const std::uint64_t q =
        detail::DivideWide(a.significand_ - b.significand_, 0, b.significand_, remainder);
    m = (Uint128{1} << 127) | (Uint128{q} << 63);
  } else {
    const std::uint64_t q = detail::DivideWide(a.significand_, 0, b.significand_, remainder);
    // One more quotient bit: twice the remainder against the divisor.
    const bool bit = remainder >= b.significand_ - remainder;
    remainder = bit ? remainder - (b.significand_ - remainder) : remainder << 1;
    m = (Uint128{q} << 64) | (Uint128{bit} << 63);
    exponent -= 1;
  }
  return PortableExtended::Round(a.Sign() ^ b.Sign(), exponent, m | (remainder != 0));
}

}  // namespace numeric

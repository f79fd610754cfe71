// The working form of PortableExtended: the same values, kept unpacked between operations.
//
// A long computation in PortableExtended unpacks the sign and the exponent of every operand,
// checks that both are normal and packs its result again, on every operation. A
// WorkingExtended holds the sign, a wide exponent and the 64-bit significand in separate
// words, arranged so that the ordinary case needs no check at all beyond the range of the
// result:
//  - a finite non-zero value has its leading bit set; a subnormal is kept normalised, with an
//    exponent below 1 (down to −62),
//  - zero has the significand 2^63 and the exponent kZeroExponent, far below everything,
//  - infinities and NaNs keep their significand and have the exponent kSpecialExponent, far
//    above everything.
// A sum, product or quotient with a zero, infinite or NaN operand then gets an exponent far
// outside the normal range, or operands too far apart to align, and goes the same way as a
// result that overflows or falls below the normal range: to the out-of-line functions, which
// pack the operands, compute with PortableExtended and unpack. Every operation rounds exactly
// once, to 64 bits, nearest even, so the results are PortableExtended's, bit for bit, and so
// are the exception flags raised.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

#include "numeric/portable_extended.h"

namespace numeric {

namespace detail {
constexpr std::int32_t kZeroExponent = -(1 << 26);
constexpr std::int32_t kSpecialExponent = 1 << 24;
constexpr std::int32_t kLowestExponent = 1 - 63;  // the smallest subnormal, normalised
}  // namespace detail

class WorkingExtended {
 public:
  constexpr WorkingExtended() = default;  // +0
  WorkingExtended(double value);          // exact
  WorkingExtended(std::int32_t value);    // exact
  explicit WorkingExtended(PortableExtended value);
  PortableExtended Packed() const;
  explicit operator double() const;  // rounded to nearest even; ±infinity beyond range
  // The same rounding into stored; false when the result is not finite. Cheaper than
  // checking the double: every result of the inline path is finite.
  bool ToFiniteDouble(double& stored) const;

  NUMERIC_FRIEND WorkingExtended operator-(WorkingExtended a) {
    a.sign_ ^= detail::kSignBit;
    return a;
  }
  NUMERIC_FRIEND WorkingExtended operator+(WorkingExtended a, WorkingExtended b) {
    return Add(a, b, 0);
  }
  NUMERIC_FRIEND WorkingExtended operator-(WorkingExtended a, WorkingExtended b) {
    return Add(a, b, detail::kSignBit);
  }
  friend WorkingExtended operator*(WorkingExtended a, WorkingExtended b);
  friend WorkingExtended operator/(WorkingExtended a, WorkingExtended b);

  // n / 32767 for n in 0 … 32766: the same bits as WorkingExtended(n) / WorkingExtended(32767),
  // without a division.
  static WorkingExtended DivideBy32767(std::int32_t n);

  // x + value rounded to 64 bits and then to double, into stored, as
  // (WorkingExtended(x) + value).ToFiniteDouble(stored) does it; false when that is not finite.
  static bool SumToFiniteDouble(double x, WorkingExtended value, double& stored);

 private:
  constexpr WorkingExtended(std::uint64_t significand, std::int32_t exponent, std::uint32_t sign)
      : significand_(significand), exponent_(exponent), sign_(sign) {}

  // Results whose exponent is 1 … 32765 before rounding are rounded inline; rounding cannot
  // carry them beyond the largest finite exponent.
  static bool InRange(std::int32_t exponent) {
    return static_cast<std::uint32_t>(exponent - 1) < 0x7FFD;
  }
  // (significand + rest / 2^64) · 2^(exponent − 16383 − 63), the leading bit of significand set
  // and exponent InRange, rounded to nearest even.
  static WorkingExtended Round(std::uint32_t sign, std::int32_t exponent,
                               std::uint64_t significand, std::uint64_t rest);
  static WorkingExtended Add(WorkingExtended a, WorkingExtended b, std::uint32_t flipSign);

  // Out of line: the operation on the packed operands, unpacked. The operands come as their
  // parts, so that the inline code need not assemble them for the call.
  enum Operation { kAdd, kSubtract, kMultiply, kDivide };
  [[gnu::cold]] static WorkingExtended General(std::uint64_t aSignificand, std::int32_t aExponent,
                                               std::uint32_t aSign, std::uint64_t bSignificand,
                                               std::int32_t bExponent, std::uint32_t bSign,
                                               Operation operation);
  static WorkingExtended General(WorkingExtended a, WorkingExtended b, Operation operation) {
    return General(a.significand_, a.exponent_, a.sign_, b.significand_, b.exponent_, b.sign_,
                   operation);
  }
  static WorkingExtended AddGeneral(WorkingExtended a, WorkingExtended b, std::uint32_t flipSign) {
    return General(a, b, flipSign != 0 ? kSubtract : kAdd);
  }
  [[gnu::cold]] static WorkingExtended UnpackGeneral(PortableExtended value);
  [[gnu::cold]] PortableExtended PackGeneral() const;
  [[gnu::cold]] bool ToFiniteDoubleGeneral(double& stored) const;
  [[gnu::cold]] static bool SumToFiniteDoubleGeneral(double x, std::uint64_t significand,
                                                     std::int32_t exponent, std::uint32_t sign,
                                                     double& stored);

  std::uint64_t significand_ = detail::kLeadingBit;
  std::int32_t exponent_ = detail::kZeroExponent;  // biased as in the x87 format
  std::uint32_t sign_ = 0;                         // 0 or kSignBit
};

NUMERIC_INLINE WorkingExtended WorkingExtended::Round(std::uint32_t sign, std::int32_t exponent,
                                                      std::uint64_t significand,
                                                      std::uint64_t rest) {
  // Up when the rest is above one half, or exactly one half and the significand odd: then and
  // only then rest + (one half − 1) + (significand & 1) carries out of 64 bits.
  std::uint64_t ignored;
  significand += __builtin_add_overflow(rest, (detail::kLeadingBit - 1) + (significand & 1),
                                        &ignored);
  if (significand == 0) [[unlikely]] {  // carried into the exponent
    significand = detail::kLeadingBit;
    ++exponent;
  }
  return WorkingExtended(significand, exponent, sign);
}

NUMERIC_INLINE WorkingExtended::WorkingExtended(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int exponent = static_cast<int>(bits >> 52) & 0x7FF;
  if (static_cast<unsigned>(exponent - 1) >= 0x7FE) [[unlikely]] {  // zero, subnormal, inf, NaN
    *this = WorkingExtended(PortableExtended(value));
    return;
  }
  significand_ = (bits << 11) | detail::kLeadingBit;
  exponent_ = exponent - 1023 + detail::kBias;
  sign_ = static_cast<std::uint32_t>(bits >> 48) & detail::kSignBit;
}

NUMERIC_INLINE WorkingExtended::WorkingExtended(std::int32_t value) {
  if (value == 0) return;
  const std::uint64_t magnitude =
      value < 0 ? -static_cast<std::uint64_t>(static_cast<std::int64_t>(value))
                : static_cast<std::uint64_t>(value);
  const int shift = std::countl_zero(magnitude);
  significand_ = magnitude << shift;
  exponent_ = detail::kBias + 63 - shift;
  sign_ = value < 0 ? detail::kSignBit : 0;
}

NUMERIC_INLINE WorkingExtended::WorkingExtended(PortableExtended value) {
  const X87Bits bits = value.Bits();
  const int exponent = bits.signExponent & detail::kExponentMask;
  if (static_cast<unsigned>(exponent - 1) >= 0x7FFE) [[unlikely]] {
    *this = UnpackGeneral(value);
    return;
  }
  significand_ = bits.significand;
  exponent_ = exponent;
  sign_ = bits.signExponent & detail::kSignBit;
}

NUMERIC_INLINE PortableExtended WorkingExtended::Packed() const {
  if (static_cast<unsigned>(exponent_ - 1) >= 0x7FFE) [[unlikely]]
    return PackGeneral();
  return PortableExtended::FromBits({significand_, static_cast<std::uint16_t>(sign_ | exponent_)});
}

NUMERIC_INLINE WorkingExtended::operator double() const {
  double stored;
  ToFiniteDouble(stored);
  return stored;
}

NUMERIC_INLINE bool WorkingExtended::ToFiniteDouble(double& stored) const {
  const int exponent = exponent_ - detail::kBias;  // the value lies in [2^exponent, 2^(exponent+1))
  if (static_cast<unsigned>(exponent + 1022) > 2045) [[unlikely]]
    return ToFiniteDoubleGeneral(stored);  // beyond the normal double range, zero, inf or NaN
  // 53 of the 64 significand bits stay; the leading one lands on the exponent field's lowest
  // bit, so a carry out of the significand raises the exponent by itself.
  std::uint64_t kept = significand_ >> 11;
  kept += ((significand_ & 0x7FF) + 0x3FF + (kept & 1)) >> 11;
  const std::uint64_t bits = (static_cast<std::uint64_t>(exponent + 1022) << 52) + kept;
  if (bits >= 0x7FF0000000000000) [[unlikely]]
    return ToFiniteDoubleGeneral(stored);  // rounded up beyond the largest double
  stored = std::bit_cast<double>(bits | (static_cast<std::uint64_t>(sign_) << 48));
  return true;
}

// Operands whose exponents differ by less than 64: the sum in two words, the high one the
// significand. Zeros, infinities and NaNs never get through: their exponents lie too far from
// every finite one, and between two of them the result's exponent is out of range (or the
// difference cancels exactly).
//
// Which operand has the larger exponent is as good as random in a run, so the operands are
// ordered by masks, not by a branch.
NUMERIC_INLINE WorkingExtended WorkingExtended::Add(WorkingExtended a, WorkingExtended b,
                                                    std::uint32_t flipSign) {
  const std::uint32_t bSign = b.sign_ ^ flipSign;
  // big has the larger exponent (either when they are equal) and gives the sign.
  const std::int32_t exponentDifference = a.exponent_ - b.exponent_;
  const std::uint64_t swap = 0 - static_cast<std::uint64_t>(exponentDifference < 0);
  const std::uint64_t significands = (a.significand_ ^ b.significand_) & swap;
  const std::uint64_t big = a.significand_ ^ significands;
  const std::uint64_t small = b.significand_ ^ significands;
  std::uint32_t sign = a.sign_ ^ ((a.sign_ ^ bSign) & static_cast<std::uint32_t>(swap));
  const std::int32_t exponent = exponentDifference < 0 ? b.exponent_ : a.exponent_;
  const std::uint32_t difference = static_cast<std::uint32_t>(
      exponentDifference < 0 ? -exponentDifference : exponentDifference);
  if (difference >= 64) [[unlikely]]
    return AddGeneral(a, b, flipSign);

  // small · 2^−difference in two words: (small >> difference, shiftedOut).
  const std::uint64_t shiftedIn = small >> difference;
  const std::uint64_t shiftedOut = (small << 1) << (63 - difference);
  std::uint64_t high, low;
  std::int32_t resultExponent = exponent;
  if (a.sign_ == bSign) {
    // A carry moves one more bit into the rest, whose last bit stays as a sticky bit.
    high = big + shiftedIn;
    const std::uint64_t carry = high < big;
    low = (shiftedOut >> carry) | (shiftedOut & carry) | ((high & carry) << 63);
    high = (high >> carry) | (carry << 63);
    resultExponent += static_cast<std::int32_t>(carry);
  } else {
    // Exact in two words. Only for a difference of 0 or 1 may it cancel more than one bit,
    // and only for 0 may small be the larger: then the rest is 0 and the result changes sign.
    low = 0 - shiftedOut;
    high = big - shiftedIn - (shiftedOut != 0);
    const std::uint64_t negative = 0 - static_cast<std::uint64_t>(big < shiftedIn);
    high = (high ^ negative) - negative;
    sign ^= static_cast<std::uint32_t>(negative) & detail::kSignBit;
    if (high == 0) [[unlikely]]
      return AddGeneral(a, b, flipSign);  // cancelled exactly
    const int shift = std::countl_zero(high);
    high = (high << shift) | ((low >> 1) >> (63 - shift));
    low <<= shift;
    resultExponent -= shift;
  }
  if (!InRange(resultExponent)) [[unlikely]]
    return AddGeneral(a, b, flipSign);
  return Round(sign, resultExponent, high, low);
}

// A zero operand takes the exponent of the product far below the range, an infinite or NaN
// one far above it (and a zero times an infinity still far below).
NUMERIC_INLINE WorkingExtended operator*(WorkingExtended a, WorkingExtended b) {
  const detail::Uint128 product = detail::Uint128{a.significand_} * b.significand_;
  std::uint64_t high = static_cast<std::uint64_t>(product >> 64);
  std::uint64_t low = static_cast<std::uint64_t>(product);
  const std::uint64_t shift = (high >> 63) ^ 1;  // 1 when the leading bit is bit 126
  high = (high << shift) | ((low >> 63) & shift);
  low <<= shift;
  const std::int32_t exponent =
      a.exponent_ + b.exponent_ - detail::kBias + 1 - static_cast<std::int32_t>(shift);
  if (!WorkingExtended::InRange(exponent)) [[unlikely]]
    return WorkingExtended::General(a, b, WorkingExtended::kMultiply);
  return WorkingExtended::Round(a.sign_ ^ b.sign_, exponent, high, low);
}

// A quotient of two zeros or two infinities would land in range, so here the operands are
// checked: both finite and non-zero.
NUMERIC_INLINE WorkingExtended operator/(WorkingExtended a, WorkingExtended b) {
  constexpr auto kFiniteSpan = static_cast<std::uint32_t>(0x7FFE - detail::kLowestExponent);
  if (static_cast<std::uint32_t>(a.exponent_ - detail::kLowestExponent) > kFiniteSpan ||
      static_cast<std::uint32_t>(b.exponent_ - detail::kLowestExponent) > kFiniteSpan) [[unlikely]]
    return WorkingExtended::General(a, b, WorkingExtended::kDivide);
  const detail::Quotient q = detail::DivideSignificands(a.significand_, b.significand_);
  const std::int32_t exponent = a.exponent_ - b.exponent_ + detail::kBias + q.exponentChange;
  if (!WorkingExtended::InRange(exponent)) [[unlikely]]
    return WorkingExtended::General(a, b, WorkingExtended::kDivide);
  return WorkingExtended::Round(a.sign_ ^ b.sign_, exponent, q.significand, q.rest);
}

// 32767 is 2^15 − 1, so n / 32767 is 0.nnnn… in binary: n's 15 bits repeated for ever. The
// significand starts at n's leading one, so it is the pattern of n rotated until its leading
// one is on top; the bits that the rotation brings round are n's leading zeros, so it is n
// shifted. Four whole blocks and the first 4 bits of the fifth. The endless pattern never ends
// in zeros, so there is no tie: the 65th bit alone rounds, and rounding up cannot carry out
// (that would take n = 32767).
NUMERIC_INLINE WorkingExtended WorkingExtended::DivideBy32767(std::int32_t n) {
  if (n == 0) [[unlikely]]
    return WorkingExtended();
  const auto pattern = static_cast<std::uint32_t>(n);
  const int shift = std::countl_zero(pattern) - 17;  // zeros ahead of the leading one, 0 … 14
  const std::uint64_t block = pattern << shift;
  constexpr std::uint64_t kFourBlocks = (std::uint64_t{1} << 49) | (std::uint64_t{1} << 34) |
                                        (std::uint64_t{1} << 19) | (std::uint64_t{1} << 4);
  const std::uint64_t significand = block * kFourBlocks + (block >> 11) + ((block >> 10) & 1);
  return WorkingExtended(significand, detail::kBias - 1 - shift, 0);
}

// A sum that is stored at once is worked out in double arithmetic, with a rounding test in
// place of the two roundings. value = high + low exactly, high its leading 53 bits and low the
// 11 below them (both plain doubles: value lies well inside the normal double range here).
// Knuth's error-free sum gives x + high = s + sLow exactly, and t = sLow + low rounds once.
// Then s + t = c + r exactly by Dekker's shorter sum, c the double nearest: either |s| is at
// least half of |high|, and t, a few units of s at most, lies far below s; or x and high
// cancel, which makes x + high exact (Sterbenz), sLow 0 and t = low, and s a multiple of
// 2^−53 · |high| or 0, never of a lower exponent than t. So the exact sum is v = c + r + δ,
// where δ, t's rounding, is below 2^−100 · |c| (and 0 where they cancel).
//
// The stored value is RN53(R64(v)). If |r| stays below half of c's gap less a margin, that is
// c: R64(v) lies within half a 64-bit unit of v, which is 2^−11 of that half gap or less (v's
// exponent is at most c's), so it stays on c's side of both midpoints. The margin, 2^−9 of the
// half gap, is four times that half unit, which also covers δ and the rounding of the test.
// Below a power of two c the gap is half as wide, but no test is needed there: R64(v) then
// lies at or above the midpoint below c (the midpoint is a 64-bit value, and v lies above it
// or within δ of it), and a tie goes to c, whose significand is even. Sums too near a
// midpoint, or not inside [2^−899, 2^960), go the exact way; so does an x that is not finite
// or too large, for its sum is then infinite or NaN (the error-free sums are exact whenever
// their sum does not overflow).
NUMERIC_INLINE bool WorkingExtended::SumToFiniteDouble(double x, WorkingExtended value,
                                                       double& stored) {
  const int exponent = value.exponent_ - detail::kBias;  // value lies in [2^exponent, 2^(exponent+1))
  if (static_cast<unsigned>(exponent + 900) > 1860) [[unlikely]]
    return SumToFiniteDoubleGeneral(x, value.significand_, value.exponent_, value.sign_, stored);
  const std::uint64_t sign = static_cast<std::uint64_t>(value.sign_) << 48;
  const double high = std::bit_cast<double>(
      ((static_cast<std::uint64_t>(exponent + 1022) << 52) + (value.significand_ >> 11)) | sign);
  const double lowUnit =
      std::bit_cast<double>((static_cast<std::uint64_t>(exponent + 1023 - 63) << 52) | sign);
  const double low =
      static_cast<double>(static_cast<std::int64_t>(value.significand_ & 0x7FF)) * lowUnit;

  const double s = x + high;  // Knuth's sum: s + sLow = x + high
  const double highPart = s - x;
  const double sLow = (x - (s - highPart)) + (high - highPart);
  const double t = sLow + low;
  const double c = s + t;  // Dekker's: c + r = s + t
  const double r = t - (c - s);

  const std::uint64_t cField = (std::bit_cast<std::uint64_t>(c) >> 52) & 0x7FF;
  if (cField - 124 > 1982 - 124) [[unlikely]]  // |c| outside [2^−899, 2^960)
    return SumToFiniteDoubleGeneral(x, value.significand_, value.exponent_, value.sign_, stored);
  const double halfGap = std::bit_cast<double>((cField - 53) << 52);  // 2^(c's exponent − 53)
  if (!(std::fabs(r) < halfGap * (1 - 0x1p-9))) [[unlikely]]
    return SumToFiniteDoubleGeneral(x, value.significand_, value.exponent_, value.sign_, stored);
  stored = c;
  return true;
}

}  // namespace numeric

#include "numeric/portable_extended.h"

#include <cfenv>

namespace numeric {
namespace {

using detail::kLeadingBit;
using detail::kSignBit;
using detail::Uint128;

constexpr std::uint64_t kQuietBit = std::uint64_t{1} << 62;

void Raise(int flags) {
  std::feraiseexcept(flags);
}

// Rounds significand + rest / (2 · half) to nearest even.
std::uint64_t RoundToNearestEven(std::uint64_t significand, std::uint64_t rest, std::uint64_t half) {
  if (rest > half || (rest == half && (significand & 1))) ++significand;
  return significand;
}

}  // namespace

// A result that overflows, or falls below the normal range and is rounded once, at its own
// position, to a subnormal (or to the smallest normal, or to zero).
PortableExtended PortableExtended::RoundOutsideNormalRange(std::uint16_t sign, int exponent,
                                                           Uint128 m) {
  if (exponent >= detail::kExponentMask) {
    Raise(FE_OVERFLOW | FE_INEXACT);
    return PortableExtended(kLeadingBit, sign | detail::kExponentMask);
  }
  const int shift = 1 - exponent;  // ≥ 1
  Uint128 shifted = m != 0;
  if (shift < 128) shifted = (m >> shift) | ((m << (128 - shift)) != 0);
  const std::uint64_t significand = RoundToNearestEven(
      static_cast<std::uint64_t>(shifted >> 64), static_cast<std::uint64_t>(shifted), kLeadingBit);
  // Rounding up to 2^63 reaches the smallest normal, whose exponent field is 1.
  return PortableExtended(significand, static_cast<std::uint16_t>(sign | (significand >> 63)));
}

namespace {

PortableExtended DefaultNaN() {
  Raise(FE_INVALID);
  return PortableExtended::FromBits({kLeadingBit | kQuietBit, kSignBit | detail::kExponentMask});
}

bool IsSignalling(X87Bits bits) {
  return (bits.significand & kQuietBit) == 0;
}

// The NaN that an operation with a NaN operand gives: the NaN operand, quieted. Of two NaNs,
// a quiet one wins over a signalling one, then the larger significand, then the positive one.
// A signalling operand raises the invalid-operation flag.
PortableExtended PropagateNaN(PortableExtended a, PortableExtended b) {
  const X87Bits x = a.Bits(), y = b.Bits();
  X87Bits chosen;
  if (!IsNaN(a)) {
    chosen = y;
  } else if (!IsNaN(b)) {
    chosen = x;
  } else if (IsSignalling(x) != IsSignalling(y)) {
    chosen = IsSignalling(x) ? y : x;
  } else if (x.significand != y.significand) {
    chosen = x.significand > y.significand ? x : y;
  } else {
    chosen = (x.signExponent & kSignBit) == 0 ? x : y;
  }
  if ((IsNaN(a) && IsSignalling(x)) || (IsNaN(b) && IsSignalling(y))) Raise(FE_INVALID);
  chosen.significand |= kQuietBit;
  return PortableExtended::FromBits(chosen);
}

PortableExtended SignedZero(std::uint16_t sign) {
  return PortableExtended::FromBits({0, sign});
}

PortableExtended SignedInfinity(std::uint16_t sign) {
  return PortableExtended::FromBits({kLeadingBit, static_cast<std::uint16_t>(sign | detail::kExponentMask)});
}

bool IsZero(PortableExtended value) {
  return value.Bits().significand == 0 && IsFinite(value);
}

}  // namespace

// The significand with its leading bit set and the exponent that goes with it, for a finite
// non-zero value; a subnormal gets an exponent below 1.
struct Normalized {
  std::uint64_t significand;
  int exponent;
};

Normalized Normalize(X87Bits bits) {
  const int exponent = bits.signExponent & detail::kExponentMask;
  if (exponent != 0) return {bits.significand, exponent};
  const int shift = std::countl_zero(bits.significand);
  return {bits.significand << shift, 1 - shift};
}

// Any operands. A NaN keeps its sign in a subtraction.
PortableExtended PortableExtended::AddGeneral(PortableExtended a, PortableExtended b,
                                              std::uint16_t flipSign) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  b.signExponent_ ^= flipSign;
  if (a.IsInf()) return b.IsInf() && a.Sign() != b.Sign() ? DefaultNaN() : a;
  if (b.IsInf()) return b;
  if (IsZero(a)) return IsZero(b) ? SignedZero(a.Sign() & b.Sign()) : b;
  if (IsZero(b)) return a;

  // Both finite and non-zero. The larger magnitude first; subnormals count with exponent 1,
  // like the smallest normals.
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
  const Uint128 m = sum << shift;
  return Round(a.Sign(), aExponent + 1 - shift, static_cast<std::uint64_t>(m >> 64),
               static_cast<std::uint64_t>(m));
}

PortableExtended PortableExtended::MultiplyGeneral(PortableExtended a, PortableExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const std::uint16_t sign = a.Sign() ^ b.Sign();
  if (a.IsInf() || b.IsInf()) return IsZero(a) || IsZero(b) ? DefaultNaN() : SignedInfinity(sign);
  if (IsZero(a) || IsZero(b)) return SignedZero(sign);
  const Normalized x = Normalize(a.Bits()), y = Normalize(b.Bits());
  const Uint128 product = Uint128{x.significand} * y.significand;  // in [2^126, 2^128)
  const int shift = static_cast<int>(product >> 127) ^ 1;
  const Uint128 m = product << shift;
  return Round(sign, x.exponent + y.exponent - detail::kBias + 1 - shift,
               static_cast<std::uint64_t>(m >> 64), static_cast<std::uint64_t>(m));
}

PortableExtended PortableExtended::DivideGeneral(PortableExtended a, PortableExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const std::uint16_t sign = a.Sign() ^ b.Sign();
  if (a.IsInf()) return b.IsInf() ? DefaultNaN() : SignedInfinity(sign);
  if (b.IsInf()) return SignedZero(sign);
  if (IsZero(b)) {
    if (IsZero(a)) return DefaultNaN();
    Raise(FE_DIVBYZERO);
    return SignedInfinity(sign);
  }
  if (IsZero(a)) return SignedZero(sign);
  const Normalized x = Normalize(a.Bits()), y = Normalize(b.Bits());
  const detail::Quotient q = detail::DivideSignificands(x.significand, y.significand);
  return Round(sign, x.exponent - y.exponent + detail::kBias + q.exponentChange, q.significand,
               q.rest);
}

// A double that is zero, subnormal, infinite or NaN.
PortableExtended PortableExtended::FromDoubleSpecial(std::uint64_t bits) {
  const auto sign = static_cast<std::uint16_t>((bits >> 48) & kSignBit);
  const std::uint64_t fraction = bits & ((std::uint64_t{1} << 52) - 1);
  if ((bits & 0x7FF0000000000000) == 0) {
    if (fraction == 0) return SignedZero(sign);
    // Every subnormal double is a normal extended value: 2^−1074 · fraction.
    const int shift = std::countl_zero(fraction);
    return PortableExtended(fraction << shift,
                            static_cast<std::uint16_t>(sign | (detail::kBias + 63 - 1074 - shift)));
  }
  if (fraction == 0) return SignedInfinity(sign);
  if ((fraction & (std::uint64_t{1} << 51)) == 0) Raise(FE_INVALID);  // signalling, quieted
  return PortableExtended(kLeadingBit | kQuietBit | (fraction << 11),
                          static_cast<std::uint16_t>(sign | detail::kExponentMask));
}

// Zero, infinite, NaN, or a finite value outside the normal double range (or rounded up beyond
// the largest double).
double PortableExtended::ToDoubleSpecial() const {
  const std::uint64_t sign = static_cast<std::uint64_t>(Sign()) << 48;
  if (IsNaN()) {
    if (IsSignalling(Bits())) Raise(FE_INVALID);
    return std::bit_cast<double>(sign | 0x7FF8000000000000 |
                                 ((significand_ >> 11) & ((std::uint64_t{1} << 51) - 1)));
  }
  const auto infinity = std::bit_cast<double>(sign | 0x7FF0000000000000);
  if (IsInf()) return infinity;
  const int exponent = Exponent() - detail::kBias;
  if (significand_ == 0 || Exponent() == 0) return std::bit_cast<double>(sign);  // zero or far below
  if (exponent >= -1022) {
    Raise(FE_OVERFLOW | FE_INEXACT);
    return infinity;
  }
  // A subnormal double (or zero, or the smallest normal when rounding carries): of the value
  // significand · 2^(exponent − 63) only the bits from 2^−1074 up stay.
  const int shift = -1011 - exponent;  // ≥ 12
  if (shift > 64) return std::bit_cast<double>(sign);  // below half the smallest subnormal
  const std::uint64_t kept = shift == 64 ? 0 : significand_ >> shift;
  const std::uint64_t rest = shift == 64 ? significand_ : significand_ & ((std::uint64_t{1} << shift) - 1);
  return std::bit_cast<double>(sign |
                               RoundToNearestEven(kept, rest, std::uint64_t{1} << (shift - 1)));
}

}  // namespace numeric

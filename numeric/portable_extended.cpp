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

// At least one operand is zero, infinite or NaN. A NaN keeps its sign in a subtraction.
PortableExtended PortableExtended::AddSpecial(PortableExtended a, PortableExtended b,
                                              std::uint16_t flipSign) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  b.signExponent_ ^= flipSign;
  if (a.IsInf()) return b.IsInf() && a.Sign() != b.Sign() ? DefaultNaN() : a;
  if (b.IsInf()) return b;
  if (IsZero(a)) return IsZero(b) ? SignedZero(a.Sign() & b.Sign()) : b;
  return a;  // b is zero
}

PortableExtended PortableExtended::MultiplySpecial(PortableExtended a, PortableExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const std::uint16_t sign = a.Sign() ^ b.Sign();
  if (a.IsInf() || b.IsInf()) return IsZero(a) || IsZero(b) ? DefaultNaN() : SignedInfinity(sign);
  return SignedZero(sign);
}

PortableExtended PortableExtended::DivideSpecial(PortableExtended a, PortableExtended b) {
  if (a.IsNaN() || b.IsNaN()) return PropagateNaN(a, b);
  const std::uint16_t sign = a.Sign() ^ b.Sign();
  if (a.IsInf()) return b.IsInf() ? DefaultNaN() : SignedInfinity(sign);
  if (b.IsInf()) return SignedZero(sign);
  if (IsZero(b)) {
    if (IsZero(a)) return DefaultNaN();
    Raise(FE_DIVBYZERO);
    return SignedInfinity(sign);
  }
  return SignedZero(sign);  // a is zero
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

/*
 * Holds the cold paths of WorkingExtended, for zeros, subnormals, infinities, NaNs and results
 * outside the inline range. Operations pack both operands into PortableExtended, compute there and
 * unpack the result, so they match PortableExtended bit for bit.
 */
#include "numeric/working_extended.h"

#include <cmath>

namespace numeric {

WorkingExtended WorkingExtended::General(std::uint64_t aSignificand, std::int32_t aExponent,
                                         std::uint32_t aSign, std::uint64_t bSignificand,
                                         std::int32_t bExponent, std::uint32_t bSign,
                                         Operation operation) {
  const PortableExtended x = WorkingExtended(aSignificand, aExponent, aSign).Packed();
  const PortableExtended y = WorkingExtended(bSignificand, bExponent, bSign).Packed();
  switch (operation) {
    case kAdd: return WorkingExtended(x + y);
    case kSubtract: return WorkingExtended(x - y);
    case kMultiply: return WorkingExtended(x * y);
    case kDivide: break;
  }
  // kDivide breaks out of the switch to reach this return, so every path returns a value.
  return WorkingExtended(x / y);
}

// Zero, a subnormal (normalised here), an infinity or a NaN.
WorkingExtended WorkingExtended::UnpackGeneral(PortableExtended value) {
  const X87Bits bits = value.Bits();
  const std::uint32_t sign = bits.signExponent & detail::kSignBit;
  if ((bits.signExponent & detail::kExponentMask) == detail::kExponentMask)
    return WorkingExtended(bits.significand, detail::kSpecialExponent, sign);
  // Zero gets the same parts as the default constructor: the leading bit and kZeroExponent.
  if (bits.significand == 0) return WorkingExtended(detail::kLeadingBit, detail::kZeroExponent, sign);
  const int shift = std::countl_zero(bits.significand);
  // A subnormal is normalised, and its exponent drops by the shift to keep the value. Example:
  // significand 1 has shift 63, giving 2^63 and exponent 1 − 63 = −62, which is kLowestExponent.
  return WorkingExtended(bits.significand << shift, 1 - shift, sign);
}

PortableExtended WorkingExtended::PackGeneral() const {
  if (exponent_ == detail::kZeroExponent) return PortableExtended::FromBits({0, static_cast<std::uint16_t>(sign_)});
  // The significand is kept as it is, so a NaN's payload survives the round trip.
  if (exponent_ == detail::kSpecialExponent)
    return PortableExtended::FromBits(
        {significand_, static_cast<std::uint16_t>(sign_ | detail::kExponentMask)});
  // A subnormal: every result below the normal range was rounded at its own position, so the
  // bits shifted out are zeros.
  return PortableExtended::FromBits(
      {significand_ >> (1 - exponent_), static_cast<std::uint16_t>(sign_)});
}

bool WorkingExtended::ToFiniteDoubleGeneral(double& stored) const {
  stored = static_cast<double>(Packed());
  return std::isfinite(stored);
}

bool WorkingExtended::SumToFiniteDoubleGeneral(double x, std::uint64_t significand,
                                               std::int32_t exponent, std::uint32_t sign,
                                               double& stored) {
  // The two roundings are done exactly here, to 64 bits and then to double.
  return (WorkingExtended(x) + WorkingExtended(significand, exponent, sign)).ToFiniteDouble(stored);
}

}  // namespace numeric

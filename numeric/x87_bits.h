// The memory image of an x87 extended value.
#pragma once

#include <cstdint>

namespace numeric {

// An extended value as the x87 unit stores it: the 64-bit significand with its explicit leading
// bit, then the sign (bit 15) and the biased exponent (bits 0 … 14, bias 16383).
struct X87Bits {
  std::uint64_t significand;
  std::uint16_t signExponent;
  friend bool operator==(const X87Bits&, const X87Bits&) = default;
};

}  // namespace numeric

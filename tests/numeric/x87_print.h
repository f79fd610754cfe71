// Readable x87 bit patterns in test messages: "3FFF:8000000000000000".
#pragma once

#include <cinttypes>
#include <cstdio>
#include <ostream>
#include <string>

#include "numeric/x87_bits.h"

namespace numeric {

inline std::string Show(X87Bits bits) {
  char text[24];
  std::snprintf(text, sizeof text, "%04X:%016" PRIX64, bits.signExponent, bits.significand);
  return text;
}

inline void PrintTo(const X87Bits& bits, std::ostream* out) {
  *out << Show(bits);
}

}  // namespace numeric

// Exact decimal arithmetic for checking the number texts against values computed another way:
// the decimal expansion of a double and the x87 extended value nearest to a power of ten, both
// from plain big-integer arithmetic (no floating point, no formatting library).
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "numeric/x87_bits.h"

namespace exact {

// A natural number in base 2^32, least significant limb first.
class BigNat {
 public:
  explicit BigNat(std::uint64_t value = 0) {
    for (; value != 0; value >>= 32) limbs_.push_back(static_cast<std::uint32_t>(value));
  }

  void MultiplyBy(std::uint32_t factor) {
    std::uint64_t carry = 0;
    for (std::uint32_t& limb : limbs_) {
      const std::uint64_t product = std::uint64_t{limb} * factor + carry;
      limb = static_cast<std::uint32_t>(product);
      carry = product >> 32;
    }
    if (carry != 0) limbs_.push_back(static_cast<std::uint32_t>(carry));
  }

  void ShiftLeft(int bits) {
    for (; bits >= 32; bits -= 32) limbs_.insert(limbs_.begin(), 0);
    if (bits > 0) MultiplyBy(std::uint32_t{1} << bits);
  }

  int BitLength() const {
    if (limbs_.empty()) return 0;
    return static_cast<int>(32 * (limbs_.size() - 1)) + std::bit_width(limbs_.back());
  }

  bool Bit(int index) const {
    if (index < 0) return false;
    const auto limb = static_cast<std::size_t>(index / 32);
    return limb < limbs_.size() && ((limbs_[limb] >> (index % 32)) & 1) != 0;
  }

  // Decimal digits, most significant first ("0" for zero).
  std::string ToDecimal() const {
    std::vector<std::uint32_t> rest = limbs_;
    std::string reversed;
    while (!rest.empty()) {
      std::uint64_t remainder = 0;
      for (std::size_t i = rest.size(); i-- > 0;) {
        const std::uint64_t current = (remainder << 32) | rest[i];
        rest[i] = static_cast<std::uint32_t>(current / 1000000000);
        remainder = current % 1000000000;
      }
      while (!rest.empty() && rest.back() == 0) rest.pop_back();
      for (int i = 0; i < 9; ++i, remainder /= 10)
        reversed += static_cast<char>('0' + remainder % 10);
    }
    while (reversed.size() > 1 && reversed.back() == '0') reversed.pop_back();
    if (reversed.empty()) reversed = "0";
    return {reversed.rbegin(), reversed.rend()};
  }

 private:
  std::vector<std::uint32_t> limbs_;
};

inline BigNat PowerOfTen(int n) {
  BigNat result(1);
  for (int i = 0; i < n; ++i) result.MultiplyBy(10);
  return result;
}

// A positive extended value as significand · 2^exponent, significand in [2^63, 2^64).
struct Extended {
  std::uint64_t significand;
  int exponent;
  bool operator==(const Extended&) const = default;
};

// The extended value nearest to 10^n (ties to even), n ≥ 0.
inline Extended NearestExtendedPowerOfTen(int n) {
  const BigNat power = PowerOfTen(n);
  const int shift = power.BitLength() - 64;
  std::uint64_t significand = 0;
  for (int i = 63; i >= 0; --i) significand = (significand << 1) | (power.Bit(i + shift) ? 1 : 0);
  if (shift <= 0) return {significand, shift};
  const bool half = power.Bit(shift - 1);
  bool sticky = false;
  for (int i = 0; i < shift - 1 && !sticky; ++i) sticky = power.Bit(i);
  if (half && (sticky || (significand & 1) != 0)) {
    if (++significand == 0) return {std::uint64_t{1} << 63, shift + 1};
  }
  return {significand, shift};
}

// The significand and binary exponent of a positive normal extended value, in the same form.
inline Extended Decompose(numeric::X87Bits bits) {
  return {bits.significand, (bits.signExponent & 0x7FFF) - 16383 - 63};
}

// The exact decimal expansion of a positive finite double: value = 0.digits × 10^exponent,
// digits without leading or trailing zeros.
struct Decimal {
  std::string digits;
  int exponent;
};

inline Decimal ExactDecimal(double value) {
  const auto bits = std::bit_cast<std::uint64_t>(value);
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  std::uint64_t significand = bits & ((std::uint64_t{1} << 52) - 1);
  int binaryExponent = -1074;
  if (biased != 0) {
    significand |= std::uint64_t{1} << 52;
    binaryExponent = biased - 1075;
  }
  // value = significand · 2^e; for e < 0 that is significand · 5^−e / 10^−e.
  BigNat scaled(significand);
  int decimalShift = 0;
  if (binaryExponent >= 0) {
    scaled.ShiftLeft(binaryExponent);
  } else {
    for (int i = 0; i < -binaryExponent; ++i) scaled.MultiplyBy(5);
    decimalShift = binaryExponent;
  }
  std::string digits = scaled.ToDecimal();
  const int exponent = static_cast<int>(digits.size()) + decimalShift;
  digits.erase(std::find_if(digits.rbegin(), digits.rend(), [](char c) { return c != '0'; }).base(),
               digits.end());
  return {digits, exponent};
}

}  // namespace exact

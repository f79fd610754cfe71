// Seeded pairs of extended operands for comparing PortableExtended with the x87 unit, shared by
// the test and the long sweep in bench/. Operands cluster where rounding is delicate: equal or
// neighbouring exponents (cancellation, carries), significands ending in long runs of zeros or
// ones (ties), exponents at the edges of the extended and double ranges, and a few zeros,
// infinities and NaNs.
#pragma once

#include <bit>
#include <cstdint>
#include <iterator>
#include <utility>

#include "numeric/portable_extended.h"
#include "numeric/working_extended.h"

// The x87 unit to compare with, when there is one.
#if defined(__x86_64__) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
#define SWEEP_HAVE_X87 1
#include <cstring>
#else
#define SWEEP_HAVE_X87 0
#endif

namespace sweep {

enum class Operation { Add, Subtract, Multiply, Divide };
inline constexpr Operation kOperations[] = {Operation::Add, Operation::Subtract,
                                            Operation::Multiply, Operation::Divide};

inline char Symbol(Operation operation) {
  switch (operation) {
    case Operation::Add: return '+';
    case Operation::Subtract: return '-';
    case Operation::Multiply: return '*';
    case Operation::Divide: return '/';
  }
  return '?';
}

inline numeric::X87Bits OnPortable(Operation operation, numeric::X87Bits a, numeric::X87Bits b) {
  const auto x = numeric::PortableExtended::FromBits(a);
  const auto y = numeric::PortableExtended::FromBits(b);
  switch (operation) {
    case Operation::Add: return (x + y).Bits();
    case Operation::Subtract: return (x - y).Bits();
    case Operation::Multiply: return (x * y).Bits();
    case Operation::Divide: return (x / y).Bits();
  }
  return {};
}

// What one operation gives: the result, its conversion to double, and the comparisons of the
// operands (bit 0: a < b, bit 1: a == b, bit 2: a > b).
struct Outcome {
  numeric::X87Bits result;
  std::uint64_t toDouble;
  unsigned comparisons;
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

template <typename T>
unsigned Comparisons(T a, T b) {
  return unsigned{a < b} | unsigned{a == b} << 1 | unsigned{a > b} << 2;
}

// The same operation in the working form: the operands unpacked, the result packed, its
// conversion to double made from the working form, and the comparisons of the operands after
// a round trip through it.
inline Outcome OutcomeOnWorking(Operation operation, numeric::X87Bits a, numeric::X87Bits b) {
  const numeric::WorkingExtended x(numeric::PortableExtended::FromBits(a));
  const numeric::WorkingExtended y(numeric::PortableExtended::FromBits(b));
  numeric::WorkingExtended result;
  switch (operation) {
    case Operation::Add: result = x + y; break;
    case Operation::Subtract: result = x - y; break;
    case Operation::Multiply: result = x * y; break;
    case Operation::Divide: result = x / y; break;
  }
  return {result.Packed().Bits(), std::bit_cast<std::uint64_t>(static_cast<double>(result)),
          Comparisons(x.Packed(), y.Packed())};
}

class Sweep {
 public:
  explicit Sweep(std::uint64_t seed) : state_(seed) {}

  std::pair<numeric::X87Bits, numeric::X87Bits> NextPair() {
    const numeric::X87Bits a = Operand(Centre());
    numeric::X87Bits b;
    switch (Next() % 4) {
      case 0:  // a neighbour of a: cancellation and carries
        b = {a.significand ^ (Next() >> (Next() % 64)),
             static_cast<std::uint16_t>(a.signExponent + static_cast<int>(Next() % 3) - 1)};
        if (Next() % 2) b.signExponent ^= 0x8000;
        b = Valid(b);
        break;
      case 1:  // near the reciprocal's exponent, so products and quotients land anywhere
        b = Operand(0x7FFE - (a.signExponent & 0x7FFF) + static_cast<int>(Next() % 8));
        break;
      default:
        b = Operand(Centre());
    }
    return {a, b};
  }

  // The portable result of one operation, folded into the digest together with its conversion
  // to double and the comparisons of the operands.
  Outcome Record(Operation operation, numeric::X87Bits a, numeric::X87Bits b) {
    const numeric::X87Bits result = OnPortable(operation, a, b);
    const auto x = numeric::PortableExtended::FromBits(a);
    const auto y = numeric::PortableExtended::FromBits(b);
    const Outcome outcome{
        result,
        std::bit_cast<std::uint64_t>(
            static_cast<double>(numeric::PortableExtended::FromBits(result))),
        Comparisons(x, y)};
    Fold(result.significand);
    Fold(result.signExponent);
    Fold(outcome.toDouble);
    Fold(outcome.comparisons);
    return outcome;
  }

  std::uint64_t Digest() const { return digest_; }

 private:
  std::uint64_t Next() {  // splitmix64
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EB;
    return z ^ (z >> 31);
  }

  void Fold(std::uint64_t value) {
    digest_ = (digest_ ^ value) * 0x100000001B3 + 0x9E3779B97F4A7C15;
    digest_ ^= digest_ >> 29;
  }

  // The leading bit as the exponent field asks: none for subnormals, set for normal values,
  // infinities and NaNs (the x87 unit rejects other patterns as invalid operands).
  static numeric::X87Bits Valid(numeric::X87Bits bits) {
    const int exponent = bits.signExponent & 0x7FFF;
    if (exponent == 0)
      bits.significand &= ~(std::uint64_t{1} << 63);
    else
      bits.significand |= std::uint64_t{1} << 63;
    return bits;
  }

  // A biased exponent to cluster around.
  int Centre() {
    static constexpr int kCentres[] = {
        0x3FFF,         // ordinary values near 1
        0x3FFF,         //
        0x3FFF + 40,    //
        0x3FFF - 40,    //
        32,             // the subnormal range and the smallest normals
        0x7FFE - 32,    // the largest values
        0x3FFF + 1023,  // the largest doubles
        0x3FFF - 1022,  // the smallest normal doubles
        0x3FFF - 1060,  // the subnormal doubles
        0x3FFF - 1075,  // below the smallest subnormal double
    };
    return kCentres[Next() % std::size(kCentres)];
  }

  numeric::X87Bits Operand(int centre) {
    const std::uint64_t choice = Next() % 64;
    const std::uint16_t sign = Next() % 2 ? 0x8000 : 0;
    if (choice == 0) return {0, sign};
    if (choice == 1) return {std::uint64_t{1} << 63, static_cast<std::uint16_t>(sign | 0x7FFF)};
    if (choice == 2) return {(std::uint64_t{3} << 62) | (Next() % 4), static_cast<std::uint16_t>(sign | 0x7FFF)};
    if (choice == 3) return {(std::uint64_t{1} << 63) | (Next() >> 2 | 1) >> 1, static_cast<std::uint16_t>(sign | 0x7FFF)};
    int exponent = centre + static_cast<int>(Next() % 81) - 40;
    if (exponent < 0) exponent = 0;
    if (exponent > 0x7FFE) exponent = 0x7FFE;
    std::uint64_t significand = Next();
    switch (Next() % 4) {  // long runs of zeros or ones at the end make ties and carries
      case 0: significand &= ~std::uint64_t{0} << (Next() % 64); break;
      case 1: significand |= ~(~std::uint64_t{0} << (Next() % 64)); break;
      default: break;
    }
    if (exponent == 0) {
      significand >>= 1 + Next() % 63;  // subnormal: no leading bit
    } else {
      significand |= std::uint64_t{1} << 63;
    }
    return {significand, static_cast<std::uint16_t>(sign | exponent)};
  }

  std::uint64_t state_;
  std::uint64_t digest_ = 0;
};

#if SWEEP_HAVE_X87

inline long double ToLong(numeric::X87Bits bits) {
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &bits.significand, 8);
  std::memcpy(bytes + 8, &bits.signExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}

inline numeric::X87Bits FromLong(long double value) {
  numeric::X87Bits bits;
  std::memcpy(&bits.significand, &value, 8);
  std::memcpy(&bits.signExponent, reinterpret_cast<const unsigned char*>(&value) + 8, 2);
  return bits;
}

// The x87 unit's answer. volatile keeps the compiler from folding anything at compile time.
inline numeric::X87Bits OnX87(Operation operation, numeric::X87Bits a, numeric::X87Bits b) {
  volatile long double x = ToLong(a), y = ToLong(b);
  long double result = 0;
  switch (operation) {
    case Operation::Add: result = x + y; break;
    case Operation::Subtract: result = x - y; break;
    case Operation::Multiply: result = x * y; break;
    case Operation::Divide: result = x / y; break;
  }
  return FromLong(result);
}

inline Outcome OutcomeOnX87(Operation operation, numeric::X87Bits a, numeric::X87Bits b) {
  const numeric::X87Bits result = OnX87(operation, a, b);
  volatile long double value = ToLong(result);
  const auto toDouble = std::bit_cast<std::uint64_t>(static_cast<double>(value));
  return {result, toDouble, Comparisons(ToLong(a), ToLong(b))};
}

#endif

}  // namespace sweep

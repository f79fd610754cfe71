// PortableExtended against the x87 unit, bit for bit: a table of edge operands, every pair of
// them through every operation, and a seeded random sweep. Where there is no x87 unit the
// sweep is checked against the digest of the x87 results, recorded on x86-64. Every case also
// goes through the working form (WorkingExtended), which must give the same bits.
#include "numeric/portable_extended.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "numeric/fpu_scope.h"
#include "tests/numeric/portable_sweep.h"
#include "tests/numeric/x87_print.h"

namespace {

using numeric::PortableExtended;
using numeric::Show;
using numeric::WorkingExtended;
using numeric::X87Bits;
using sweep::Operation;

[[maybe_unused]] std::string Show(double value) {
  char text[48];
  std::snprintf(text, sizeof text, "%a", value);
  return text;
}

constexpr X87Bits Bits(std::uint64_t significand, std::uint16_t signExponent) {
  return {significand, signExponent};
}

constexpr std::uint64_t kTop = std::uint64_t{1} << 63;

// Edge operands, each also used with the other sign.
const std::vector<X87Bits>& EdgeOperands() {
  static const std::vector<X87Bits> operands = [] {
    const std::vector<X87Bits> positive = {
        Bits(0, 0),                                  // zero
        Bits(1, 0),                                  // the smallest subnormal, 2^−16445
        Bits(kTop - 1, 0),                           // the largest subnormal
        Bits(kTop, 1),                               // the smallest normal, 2^−16382
        Bits(kTop | 1, 1),                           //   and one unit above it
        Bits(~std::uint64_t{0}, 0x7FFE),             // the largest finite value
        Bits(kTop, 0x7FFE),                          // 2^16383
        Bits(kTop, 0x3FFF),                          // 1
        Bits(kTop | 1, 0x3FFF),                      // 1 + 2^−63
        Bits(~std::uint64_t{0}, 0x3FFE),             // 1 − 2^−64
        Bits(kTop | (kTop >> 1), 0x3FFF),            // 1.5
        Bits(0xAAAAAAAAAAAAAAAB, 0x3FFD),            // about 1/3
        Bits(0xFFFE000000000000, 0x400D),            // 32767
        Bits(0xD99999999999999A, 0x3FFE),            // about 0.85
        Bits(kTop, 0x3FFF + 64),                     // 2^64: 1 lies below its last unit
        Bits(kTop, 0x3FFF - 64),                     // 2^−64
        Bits(kTop | 0x400, 0x3FFF),                  // 1 + 2^−53: a tie to double, kept even
        Bits(kTop | 0xC00, 0x3FFF),                  // 1 + 3 · 2^−53: a tie, rounds up
        Bits(kTop | 0x3FF, 0x3FFF),                  // just below a tie
        Bits(kTop | 0x401, 0x3FFF),                  // just above a tie
        Bits(~std::uint64_t{0x3FF}, 0x3FFF + 1023),  // rounds up beyond the largest double
        Bits(~std::uint64_t{0x7FF}, 0x3FFF + 1023),  // the largest double
        Bits(~std::uint64_t{0x400}, 0x3FFF + 1023),  // a hair below the overflow tie
        Bits(kTop, 0x3FFF + 1024),                   // 2^1024
        Bits(kTop, 0x3FFF - 1022),                   // the smallest normal double
        Bits(~std::uint64_t{0}, 0x3FFF - 1023),      // rounds up to the smallest normal double
        Bits(kTop, 0x3FFF - 1074),                   // the smallest subnormal double
        Bits(kTop, 0x3FFF - 1075),                   // half of it: a tie, to zero
        Bits(kTop | 1, 0x3FFF - 1075),               //   and just above: up to it
        Bits(kTop | (kTop >> 1), 0x3FFF - 1074),     // 1.5 · 2^−1074: a tie, up to 2 · 2^−1074
        Bits(kTop | (kTop >> 1), 0x3FFF - 1073),     // 3 · 2^−1074 exactly
        Bits(kTop | (kTop >> 2), 0x3FFF - 1040),     // a subnormal double with a tie inside
        Bits(kTop, 0x3FFF - 1076),                   // a quarter of it: to zero
        Bits(kTop, 0x7FFF),                          // infinity
        Bits(kTop | (kTop >> 1), 0x7FFF),            // a quiet NaN
        Bits(kTop | (kTop >> 1) | 5, 0x7FFF),        // another quiet NaN
        Bits(kTop | 3, 0x7FFF),                      // a signalling NaN
    };
    std::vector<X87Bits> all;
    for (const X87Bits& bits : positive) {
      all.push_back(bits);
      all.push_back(Bits(bits.significand, bits.signExponent | 0x8000));
    }
    return all;
  }();
  return operands;
}


// Where there is no x87 unit, the digest of all results (recorded on x86-64) stands for it.
// The working form must give what PortableExtended gives.
void ExpectOutcome(const sweep::Outcome& got, Operation operation, X87Bits a, X87Bits b,
                   const std::string& where) {
  const sweep::Outcome working = sweep::OutcomeOnWorking(operation, a, b);
  ASSERT_EQ(working, got) << where << "in the working form, " << Show(a) << ' '
                          << sweep::Symbol(operation) << ' ' << Show(b) << " gives "
                          << Show(working.result) << ", "
                          << Show(std::bit_cast<double>(working.toDouble)) << ", "
                          << working.comparisons << " instead of " << Show(got.result) << ", "
                          << Show(std::bit_cast<double>(got.toDouble)) << ", " << got.comparisons;
#if SWEEP_HAVE_X87
  const sweep::Outcome expected = sweep::OutcomeOnX87(operation, a, b);
  ASSERT_EQ(got, expected) << where << Show(a) << ' ' << sweep::Symbol(operation) << ' ' << Show(b)
                           << " gives " << Show(got.result) << ", "
                           << Show(std::bit_cast<double>(got.toDouble)) << ", "
                           << got.comparisons << " instead of " << Show(expected.result) << ", "
                           << Show(std::bit_cast<double>(expected.toDouble)) << ", "
                           << expected.comparisons;
#endif
}

// Each result also goes through the conversion to double, and the operands through the six
// comparisons.
TEST(PortableExtended, EveryPairOfEdgeOperandsThroughEveryOperation) {
  const numeric::FpuScope scope;
  sweep::Sweep digest(/*seed=*/0);
  for (const X87Bits a : EdgeOperands()) {
    for (const X87Bits b : EdgeOperands()) {
      for (const Operation operation : sweep::kOperations) {
        ASSERT_NO_FATAL_FAILURE(ExpectOutcome(digest.Record(operation, a, b), operation, a, b, ""));
      }
    }
  }
  EXPECT_EQ(digest.Digest(), UINT64_C(0x7f04995e7b274da2)) << std::hex << digest.Digest();
}

// Into the working form and back: every edge operand (subnormals, the largest finite value,
// values whose rounding to double carries into the exponent or sits on a tie), also negated
// there, and rounded to double from there; every double edge and int32 edge converted
// straight into it.
TEST(PortableExtended, WorkingFormRoundTripsAtTheEdges) {
  const numeric::FpuScope scope;
  for (const X87Bits a : EdgeOperands()) {
    const PortableExtended p = PortableExtended::FromBits(a);
    const WorkingExtended w(p);
    ASSERT_EQ(w.Packed().Bits(), a);
    ASSERT_EQ((-w).Packed().Bits(), (-p).Bits()) << Show(a);
    const double expected = static_cast<double>(p);
    const double got = static_cast<double>(w);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << Show(a) << " to double gives " << Show(got) << " instead of " << Show(expected);
  }
  const double doubles[] = {0.0,
                            -0.0,
                            1.0,
                            -0.85,
                            std::numeric_limits<double>::max(),
                            -std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            0x1.fffffffffffffp-1023,  // the largest subnormal
                            -std::numeric_limits<double>::infinity(),
                            std::bit_cast<double>(std::uint64_t{0xFFF8000000000123}),  // quiet NaN
                            std::bit_cast<double>(std::uint64_t{0x7FF4000000000001})};  // signalling
  for (const double d : doubles) {
    volatile double v = d;
    ASSERT_EQ(WorkingExtended(v).Packed().Bits(), PortableExtended(v).Bits()) << Show(d);
  }
  for (const std::int32_t i : {0, 1, -1, 32767, 2147483647, -2147483647 - 1}) {
    volatile std::int32_t v = i;
    ASSERT_EQ(WorkingExtended(v).Packed().Bits(), PortableExtended(v).Bits()) << i;
  }
  ASSERT_EQ(WorkingExtended().Packed().Bits(), PortableExtended().Bits());
}

// A double plus a working value, rounded to 64 bits and then to double in one step
// (SumToFiniteDouble, which decides most sums in double arithmetic): the same double and the
// same verdict on finiteness as the two roundings, for every double edge against every edge
// operand, for sums whose rounding to 64 bits lands on a tie to double or within the margin
// of one, beside powers of two, and for random sums, many of them cancelling.
TEST(PortableExtended, WorkingFormStoresASumAsTheTwoRoundingsDo) {
  const numeric::FpuScope scope;
  const auto expect = [](double x, X87Bits value) {
    const PortableExtended exact = PortableExtended(x) + PortableExtended::FromBits(value);
    const double expected = static_cast<double>(exact);
    double got = 0;
    const bool finite = WorkingExtended::SumToFiniteDouble(x, WorkingExtended(PortableExtended::FromBits(value)), got);
    ASSERT_EQ(finite, std::isfinite(expected)) << Show(x) << " + " << Show(value);
    if (finite) {
      ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
          << Show(x) << " + " << Show(value) << " gives " << Show(got) << " instead of "
          << Show(expected);
    }
  };
  std::vector<double> doubles = {0.0, 1.0, 1.5, 3.0, 1 + 0x1p-52, 2 - 0x1p-52, 0x1p-899,
                                 0x1p-900, 0x1.fffffffffffffp959, 0x1p960,
                                 std::numeric_limits<double>::max(),
                                 std::numeric_limits<double>::min(),
                                 std::numeric_limits<double>::denorm_min(),
                                 std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN()};
  for (std::size_t i = 0, n = doubles.size(); i < n; ++i) doubles.push_back(-doubles[i]);
  for (const double x : doubles)
    for (const X87Bits value : EdgeOperands()) ASSERT_NO_FATAL_FAILURE(expect(x, value));

  // 1 + 2^−53 (1 + k · 2^−63 …): on the tie between 1 and 1 + 2^−52 after the rounding to 64
  // bits, or beside it by a few units of 2^−64 or by a share of the margin (2^−9 of the half gap).
  for (const double x : {1.0, 1 + 0x1p-52, 0.5, -1.0, 2.0, 0x1p100})
    for (const std::int64_t k : {0, 1, 2, 3, 1 << 20, 1 << 21, 1 << 22, 3 << 22})
      for (const std::uint16_t sign : {0, 0x8000})
        for (const int shift : {-53, -54, -52}) {
          const int exponent = std::ilogb(x) + shift;  // a half gap of x, beside it, and a gap
          const auto magnitude = static_cast<std::uint64_t>(k < 0 ? -k : k);
          const auto field = static_cast<std::uint16_t>(sign | (0x3FFF + exponent));
          ASSERT_NO_FATAL_FAILURE(expect(x, Bits(kTop + magnitude, field)));  // at or above 2^e
          ASSERT_NO_FATAL_FAILURE(expect(x, Bits(~magnitude, field - 1)));    // below it
        }

  std::uint64_t state = 5;
  const auto next = [&state] {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return state;
  };
  for (int i = 0; i < 1000000; ++i) {
    const int exponent = static_cast<int>(next() % 121) - 60;
    const double x = std::ldexp(static_cast<double>(next() >> 11) * 0x1p-53, exponent) *
                     ((next() & 1) != 0 ? -1 : 1);
    std::uint64_t significand = next() | kTop;
    int valueExponent = exponent + static_cast<int>(next() % 81) - 40;
    std::uint16_t sign = (next() & 1) != 0 ? 0x8000 : 0;
    if (i % 3 == 0 && x != 0) {  // cancelling: −x, give or take a few of its last bits
      int xExponent = 0;
      const double fraction = std::frexp(x, &xExponent);  // x = fraction · 2^xExponent
      significand = static_cast<std::uint64_t>(std::ldexp(std::fabs(fraction), 64)) +
                    (next() % 4096) - 2048;
      if (significand < kTop) significand = kTop | significand;
      valueExponent = xExponent - 1;
      sign = x < 0 ? 0 : 0x8000;
    }
    ASSERT_NO_FATAL_FAILURE(
        expect(x, Bits(significand, static_cast<std::uint16_t>(sign | (0x3FFF + valueExponent)))));
  }
}

#if SWEEP_HAVE_X87

// The run's fraction draws, n / 32767, made without a division: every one of them.
TEST(PortableExtended, WorkingFormDividesBy32767WithoutADivision) {
  const numeric::FpuScope scope;
  const PortableExtended divisor(32767);
  for (std::int32_t n = 0; n < 32767; ++n) {
    ASSERT_EQ(WorkingExtended::DivideBy32767(n).Packed().Bits(), (PortableExtended(n) / divisor).Bits())
        << n;
  }
}

TEST(PortableExtended, ComparisonsAndConversionsOfEdgeOperands) {
  const numeric::FpuScope scope;
  const auto& operands = EdgeOperands();
  for (const X87Bits a : operands) {
    const long double x = sweep::ToLong(a);
    const PortableExtended p = PortableExtended::FromBits(a);
    const double expected = static_cast<double>(x);
    const double got = static_cast<double>(p);
    ASSERT_EQ(std::bit_cast<std::uint64_t>(got), std::bit_cast<std::uint64_t>(expected))
        << Show(a) << " to double gives " << Show(got) << " instead of " << Show(expected);
    ASSERT_EQ(IsNaN(p), std::isnan(x)) << Show(a);
    ASSERT_EQ(IsInf(p), std::isinf(x)) << Show(a);
    ASSERT_EQ(IsFinite(p), std::isfinite(x)) << Show(a);
    ASSERT_EQ((-p).Bits(), sweep::FromLong(-x)) << Show(a);
    for (const X87Bits b : operands) {
      const long double y = sweep::ToLong(b);
      const PortableExtended q = PortableExtended::FromBits(b);
      const std::string pair = Show(a) + " and " + Show(b);
      ASSERT_EQ(p == q, x == y) << pair;
      ASSERT_EQ(p != q, x != y) << pair;
      ASSERT_EQ(p < q, x < y) << pair;
      ASSERT_EQ(p <= q, x <= y) << pair;
      ASSERT_EQ(p > q, x > y) << pair;
      ASSERT_EQ(p >= q, x >= y) << pair;
    }
  }
}

TEST(PortableExtended, ExactConversionFromDoubleAndInt32) {
  const double doubles[] = {0.0,
                            -0.0,
                            1.0,
                            -0.85,
                            std::numeric_limits<double>::max(),
                            std::numeric_limits<double>::min(),
                            std::numeric_limits<double>::denorm_min(),
                            -std::numeric_limits<double>::denorm_min() * 12345,
                            0x1.fffffffffffffp-1023,  // the largest subnormal
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            std::bit_cast<double>(std::uint64_t{0xFFF8000000000123}),  // quiet NaN
                            std::bit_cast<double>(std::uint64_t{0x7FF4000000000001})};  // signalling
  for (const double d : doubles) {
    volatile double v = d;
    EXPECT_EQ(PortableExtended(v).Bits(), sweep::FromLong(v)) << Show(d);
  }
  const std::int32_t integers[] = {0, 1, -1, 32767, -32767, 2147483647, -2147483647 - 1, 1 << 30};
  for (const std::int32_t i : integers) {
    volatile std::int32_t v = i;
    EXPECT_EQ(PortableExtended(v).Bits(), sweep::FromLong(v)) << i;
  }
}

#endif

X87Bits BitsOf(PortableExtended value) {
  return value.Bits();
}
X87Bits BitsOf(WorkingExtended value) {
  return value.Packed().Bits();
}

// Only invalid operation, division by zero and overflow are raised, as the x87 unit raises them,
// by both forms.
template <typename T>
void ExpectFaultFlags(const char* form) {
  const numeric::FpuScope scope;
  const T zero = 0, one = 1;
  const T largest(PortableExtended::FromBits(Bits(~std::uint64_t{0}, 0x7FFE)));
  const T halfItsLastUnit(PortableExtended::FromBits(Bits(kTop, 0x7FFE - 64)));
  const T justAboveOne(PortableExtended::FromBits(Bits(kTop | 1, 0x3FFF)));
  struct Case {
    const char* name;
    T (*compute)(T, T, T, T, T);
    int flag;
    std::optional<X87Bits> result;
  };
  const X87Bits infinity = Bits(kTop, 0x7FFF);
  const Case cases[] = {
      {"0 / 0", [](T z, T, T, T, T) { return z / z; }, FE_INVALID, Bits(kTop | kTop >> 1, 0xFFFF)},
      {"1 / 0", [](T z, T o, T, T, T) { return o / z; }, FE_DIVBYZERO, infinity},
      {"largest · 2", [](T, T o, T l, T, T) { return l * (o + o); }, FE_OVERFLOW, infinity},
      // Rounding carries into the exponent 0x7FFF: infinity, and an overflow as on the x87 unit.
      {"largest + half its last unit", [](T, T, T l, T h, T) { return l + h; }, FE_OVERFLOW,
       infinity},
      {"largest · (1 + 2^−63)", [](T, T, T l, T, T j) { return l * j; }, FE_OVERFLOW, infinity},
      {"largest to double", [](T, T, T l, T, T) { return T(static_cast<double>(l)); },
       FE_OVERFLOW, infinity},
  };
  for (const Case& c : cases) {
    std::feclearexcept(FE_ALL_EXCEPT);
    const T result = c.compute(zero, one, largest, halfItsLastUnit, justAboveOne);
    EXPECT_TRUE(std::fetestexcept(c.flag)) << form << ": " << c.name;
    if (c.result) {
      EXPECT_EQ(BitsOf(result), *c.result) << form << ": " << c.name;
    }
  }
  std::feclearexcept(FE_ALL_EXCEPT);
  volatile const X87Bits third = BitsOf(one / T(3));
  (void)third;
  EXPECT_FALSE(std::fetestexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW)) << form;
}

TEST(PortableExtended, RaisesTheFaultFlags) {
  ExpectFaultFlags<PortableExtended>("PortableExtended");
  ExpectFaultFlags<WorkingExtended>("WorkingExtended");
}

// A few million seeded pairs, every operation and the conversion to double of every result.
// The digest of all results was recorded from the x87 unit; on x86-64 every result is also
// compared with the unit's directly.
TEST(PortableExtended, RandomSweepMatchesTheX87Unit) {
  const numeric::FpuScope scope;
  constexpr std::uint64_t kPairs = 2'000'000;
  sweep::Sweep run(/*seed=*/20261214);
  for (std::uint64_t i = 0; i < kPairs; ++i) {
    const auto [a, b] = run.NextPair();
    for (const Operation operation : sweep::kOperations) {
      ASSERT_NO_FATAL_FAILURE(ExpectOutcome(run.Record(operation, a, b), operation, a, b,
                                            "pair " + std::to_string(i) + ": "));
    }
  }
  EXPECT_EQ(run.Digest(), UINT64_C(0x2942648a214032d8)) << std::hex << run.Digest();
}

}  // namespace

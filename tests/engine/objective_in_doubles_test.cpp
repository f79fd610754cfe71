// ObjectiveInDoubles against the extended chain it stands for, evaluated here on its own in
// numeric::Extended (the x87 unit on the normal build, PortableExtended on the portable one).
// ObjectiveF is checked the same way: on the portable build it is the fast path with the chain
// behind it.
#include "engine/objective_in_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/anneal.h"
#include "numeric/fpu_scope.h"
#include "tests/engine/seeded_random.h"

namespace {

using engine::ArithmeticFault;
using engine::Extended;
using engine::ObjectiveF;
using engine::ObjectiveInDoubles;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::uint64_t Bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// E, the chain's value before its rounding to double.
Extended ChainValue(double a, double b) {
  const Extended x = a;
  const Extended t = x * x - Extended(b);
  const Extended u = x - Extended(1);
  return (t * Extended(100)) * t + u * u;
}

// M = 100 · (a² + |b|)² + (|a| + 1)², the scale of every error bound of the evaluation.
double Scale(double a, double b) {
  const double size = a * a + std::fabs(b);
  const double reach = std::fabs(a) + 1;
  return 100 * (size * size) + reach * reach;
}

// How far E lies from the nearest midpoint between two adjacent doubles. The midpoints have
// 54 significant bits, so they and the differences are exact in extended precision.
double MidpointDistance(Extended E) {
  const double nearest = static_cast<double>(E);
  const double up = std::nextafter(nearest, kInf);
  const double down = std::nextafter(nearest, -kInf);
  const Extended two = 2;
  const Extended above = (Extended(nearest) + Extended(up)) / two;
  const Extended below = (Extended(nearest) + Extended(down)) / two;
  const double toAbove = std::fabs(static_cast<double>(above - E));
  const double toBelow = std::fabs(static_cast<double>(E - below));
  return std::min(toAbove, toBelow);
}

// Checks ObjectiveInDoubles and ObjectiveF at (a, b) against the chain; returns whether the
// fast path decided.
bool CheckPoint(double a, double b) {
  const double expected = static_cast<double>(ChainValue(a, b));
  double decided = -1;
  const bool decides = ObjectiveInDoubles(a, b, decided);
  if (!std::isfinite(expected)) {
    EXPECT_FALSE(decides) << "a fault decided at a = " << a << ", b = " << b;
    const auto kind =
        std::isnan(expected) ? ArithmeticFault::InvalidOperation : ArithmeticFault::Overflow;
    EXPECT_THROW(
        {
          try {
            ObjectiveF(a, b);
          } catch (const ArithmeticFault& fault) {
            EXPECT_EQ(fault.kind(), kind);
            throw;
          }
        },
        ArithmeticFault);
    return decides;
  }
  if (decides) {
    EXPECT_EQ(Bits(decided), Bits(expected))
        << std::hexfloat << "a = " << a << ", b = " << b << ": " << decided << " against "
        << expected;
  }
  EXPECT_EQ(Bits(ObjectiveF(a, b)), Bits(expected))
      << std::hexfloat << "ObjectiveF at a = " << a << ", b = " << b;
  return decides;
}

enum class Outcome { Decides, FallsBack, Either };

struct EdgeCase {
  const char* name;
  double a, b;
  Outcome outcome;
};

TEST(ObjectiveInDoubles, EdgeCasesGiveTheChainsBits) {
  const numeric::FpuScope fpu;
  const double aboveGuardA = std::nextafter(0x1p60, kInf);
  const double aboveGuardB = std::nextafter(0x1p120, kInf);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const EdgeCase cases[] = {
      // Exact small values far from every midpoint are decided.
      {"a = 0, b = 0: F = 1, a power of two", 0, 0, Outcome::Decides},
      {"a = -0, b = -0", -0.0, -0.0, Outcome::Decides},
      {"a = -0, b = +0", -0.0, 0.0, Outcome::Decides},
      {"a = 1, b = 0: F = 100", 1, 0, Outcome::Decides},
      {"a = -1, b = 1: a^2 = b, F = 4", -1, 1, Outcome::Either},
      {"a = 0, b = -1: F = 101", 0, -1, Outcome::Decides},
      {"a = 0, b = 1", 0, 1, Outcome::Decides},
      {"a = -1, b = -1", -1, -1, Outcome::Decides},
      // f = 0 rounds to +0 in the chain; the fast path cannot place it.
      {"a = 1, b = 1: the minimum", 1, 1, Outcome::FallsBack},
      {"next to the minimum, b above", 1, std::nextafter(1.0, 2.0), Outcome::FallsBack},
      {"next to the minimum, b below", 1, std::nextafter(1.0, 0.0), Outcome::FallsBack},
      {"next to the minimum, a above", std::nextafter(1.0, 2.0), 1, Outcome::FallsBack},
      // a² − b cancelling: f far below M.
      {"a^2 = b exactly", 3, 9, Outcome::Either},
      {"a^2 = b exactly, a negative", -0x1p20, 0x1p40, Outcome::Either},
      {"a^2 = b nearly", 1.1, 1.1 * 1.1, Outcome::Either},
      {"a^2 - b in the last bits of a^2", 0x1.0000001p26, 0x1.0000002p52, Outcome::Either},
      {"a^2 - b below a's last bit", 0x1.fffffffffffffp25, 0x1.ffffffffffffep51,
       Outcome::Either},
      // Tiny operands: underflow in the pieces, never in the chain.
      {"a the smallest subnormal", 0x1p-1074, 0, Outcome::Decides},
      {"a the smallest subnormal, negative, b too", -0x1p-1074, 0x1p-1074, Outcome::Decides},
      {"a tiny and normal, a^2 underflows", 0x1.8p-600, -0x1p-600, Outcome::Decides},
      {"a with a^2 at the edge of underflow", 0x1.6a09e667f3bcdp-512, 0, Outcome::Decides},
      {"b the smallest subnormal", 1, 0x1p-1074, Outcome::Decides},
      {"a^2 - b subnormal", 0x1p-520, 0x1.0000000000001p-1040, Outcome::Decides},
      // Large operands, at and beyond the guard |a| <= 2^60, |b| <= 2^120.
      {"a and b at the guard, b = -a^2", 0x1p60, -0x1p120, Outcome::Decides},
      {"a and b at the guard, b = a^2", 0x1p60, 0x1p120, Outcome::Either},
      {"a at the guard, negative", -0x1p60, 0, Outcome::Decides},
      {"b at the guard", 0, 0x1p120, Outcome::Decides},
      {"a past the guard", aboveGuardA, 0, Outcome::FallsBack},
      {"a past the guard, negative", -aboveGuardA, 0, Outcome::FallsBack},
      {"b past the guard", 0, aboveGuardB, Outcome::FallsBack},
      {"b past the guard, negative", 0, -aboveGuardB, Outcome::FallsBack},
      {"b far past the guard, f finite", 0, 0x1p500, Outcome::FallsBack},
      {"f overflows through a", 0x1p256, 0, Outcome::FallsBack},
      {"f overflows through b", 1, -1e300, Outcome::FallsBack},
      {"f just below the double range", 0, 0x1.9fffffffffffffp506, Outcome::FallsBack},
      {"f just beyond the double range", 0, 0x1.9ap506, Outcome::FallsBack},
      {"a^2 beyond the double range", 0x1p600, 0, Outcome::FallsBack},
      {"a infinite", kInf, 0, Outcome::FallsBack},
      {"b infinite", 0, -kInf, Outcome::FallsBack},
      {"a NaN", nan, 0, Outcome::FallsBack},
      {"b NaN", 2, nan, Outcome::FallsBack},
  };
  for (const EdgeCase& c : cases) {
    SCOPED_TRACE(c.name);
    const bool decides = CheckPoint(c.a, c.b);
    if (c.outcome != Outcome::Either) {
      EXPECT_EQ(decides, c.outcome == Outcome::Decides);
    }
  }
}

// Points of several kinds, from a fixed seed.
class PointSource : engine_tests::SeededRandom {
 public:
  enum Kind {
    Wide,         // a and b of random sign and scale, some beyond the guard
    Walk,         // a and b in −64 … 64: f mostly of the size of M, as in a random walk
    Cancelling,   // b = a² · (1 + δ), δ from 2^−1 down to 2^−60: f far below M
    NearPowerOf2  // f within a few units of 2^k, where the gap below is half the gap above
  };
  static constexpr Kind kKinds[] = {Wide, Walk, Cancelling, NearPowerOf2};
  static const char* Name(Kind kind) {
    static const char* const names[] = {"wide", "walk", "cancelling", "near a power of two"};
    return names[kind];
  }

  PointSource(Kind kind, std::uint64_t seed) : SeededRandom(seed), kind_(kind) {}

  struct Point {
    double a, b;
  };
  Point Next() {
    double a = 0, b = 0;
    switch (kind_) {
      case Wide:
        a = Scaled(-75, 64);
        b = Scaled(-75, 124);
        break;
      case Walk:
        a = Uniform(-64, 64);
        b = Uniform(-64, 64);
        break;
      case Cancelling: {
        a = Scaled(-30, 40);
        const long double delta = std::ldexp(Uniform(-1, 1), -static_cast<int>(Integer(1, 60)));
        b = static_cast<double>(static_cast<long double>(a) * a * (1 + delta));
        break;
      }
      case NearPowerOf2: {
        // 100 · t² + (a − 1)² = 2^k with t = a² − b, for a of the order of √t, then b moved
        // by a few units.
        const int k = static_cast<int>(Integer(-20, 120));
        const long double target = std::ldexp(1.0L, k);
        const long double t0 = std::sqrt(target / 100);
        a = static_cast<double>(Uniform(-2, 2) * std::sqrt(t0));
        const long double rest = target - (a - 1.0L) * (a - 1.0L);
        const long double t = (Integer(0, 1) ? 1 : -1) * std::sqrt(std::max(rest, 0.0L) / 100);
        b = static_cast<double>(static_cast<long double>(a) * a - t);
        for (std::int64_t steps = Integer(-3, 3); steps != 0; steps += steps > 0 ? -1 : 1)
          b = std::nextafter(b, steps > 0 ? kInf : -kInf);
        break;
      }
    }
    return {a, b};
  }

 private:
  Kind kind_;
};

constexpr int kPointsPerKind = 1'000'000;

TEST(ObjectiveInDoubles, RandomPointsGiveTheChainsBitsBothWays) {
  const numeric::FpuScope fpu;
  for (const PointSource::Kind kind : PointSource::kKinds) {
    SCOPED_TRACE(PointSource::Name(kind));
    PointSource source(kind, 20261214);
    int decided = 0, fellBack = 0;
    for (int i = 0; i < kPointsPerKind; ++i) {
      const auto [a, b] = source.Next();
      (CheckPoint(a, b) ? decided : fellBack)++;
      if (HasFailure()) return;
    }
    EXPECT_GT(decided, 0);
    EXPECT_GT(fellBack, 0);
  }
}

// The safety margin itself, which wrong bits show only by luck: a decided value's E lies at
// least τ − (ε1 + ε2) > 0.7 · τ from every midpoint, τ = 2^−59 · M. Other points than above;
// those whose E lies within τ / 8 = 2^−62 · M of a midpoint, where a wrong decision is most
// likely, have their bits checked too. Some decided points come within 1.25 · τ of a
// midpoint, so a τ needlessly large shows here as well.
TEST(ObjectiveInDoubles, DecidesOnlyOutsideTheMarginAroundMidpoints) {
  const numeric::FpuScope fpu;
  double closestDecided = kInf;  // in units of τ
  int nearMidpoints = 0;
  for (const PointSource::Kind kind : PointSource::kKinds) {
    SCOPED_TRACE(PointSource::Name(kind));
    PointSource source(kind, 5871);
    for (int i = 0; i < kPointsPerKind; ++i) {
      const auto [a, b] = source.Next();
      const Extended E = ChainValue(a, b);
      if (!std::isfinite(static_cast<double>(E))) continue;
      const double distance = MidpointDistance(E) / (Scale(a, b) * 0x1p-59);
      if (distance < 0x1p-3) {
        ++nearMidpoints;
        CheckPoint(a, b);
      }
      double F;
      if (!ObjectiveInDoubles(a, b, F)) continue;
      closestDecided = std::min(closestDecided, distance);
      EXPECT_GT(distance, 0.7) << std::hexfloat << "a = " << a << ", b = " << b;
      if (HasFailure()) return;
    }
  }
  EXPECT_GT(nearMidpoints, 1000);
  EXPECT_LT(closestDecided, 1.25);
}

}  // namespace

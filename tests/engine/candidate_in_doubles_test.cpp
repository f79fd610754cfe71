// CandidateInDoubles against the extended chain it stands for, evaluated here on its own in
// numeric::Extended (the x87 unit on the normal build, PortableExtended on the portable one),
// and the run's Candidate, which is the fast path with the chain behind it on the portable
// build, against the same chain.
#include "engine/candidate_in_doubles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/anneal.h"
#include "engine/anneal_steps.h"
#include "numeric/fpu_scope.h"
#include "tests/engine/seeded_random.h"

namespace {

using engine::ArithmeticFault;
using engine::CandidateInDoubles;
using engine::Extended;
using engine::TScaleInDoubles;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kMax = std::numeric_limits<double>::max();
constexpr double kSmallest = TScaleInDoubles::kSmallestScale;  // 2^−900
constexpr double kLargest = TScaleInDoubles::kLargestScale;    // 2^1000

std::uint64_t Bits(double x) {
  return std::bit_cast<std::uint64_t>(x);
}

// The step p = (n / 32767) · s and W = X + p, each rounded to extended precision.
Extended ChainStep(std::int32_t n, double s) {
  return (Extended(n) / Extended(32767)) * Extended(s);
}
Extended ChainValue(double X, std::int32_t n, double s) {
  return Extended(X) + ChainStep(n, s);
}

// How far W lies from the nearest midpoint between two adjacent doubles (exact in extended
// precision: the midpoints have 54 significant bits).
double MidpointDistance(Extended W) {
  const double nearest = static_cast<double>(W);
  const Extended two = 2;
  const Extended above = (Extended(nearest) + Extended(std::nextafter(nearest, kInf))) / two;
  const Extended below = (Extended(nearest) + Extended(std::nextafter(nearest, -kInf))) / two;
  return std::min(std::fabs(static_cast<double>(above - W)),
                  std::fabs(static_cast<double>(W - below)));
}

// Checks CandidateInDoubles and the run's Candidate at X, fraction n and scale s against the
// chain; returns whether the fast path decided. The run's candidate is taken with s as the
// lower bound and as the upper one, the other bound a different scale.
bool CheckCandidate(double X, std::int32_t n, double s) {
  const double expected = static_cast<double>(ChainValue(X, n, s));
  double decided = -1;
  const bool decides = CandidateInDoubles(X, n, TScaleInDoubles(s), decided);
  const engine::TAnnealParams lower{1, 0.5, s, 3 * s + 1, 1};
  const engine::TAnnealParams upper{1, 0.5, 3 * s + 1, s, 1};
  for (const auto& [params, choice] : {std::pair{lower, 50}, std::pair{upper, 51}}) {
    const engine::detail::TStepScales scales(params);
    const engine::detail::TStepDraws draws{choice, n};
    if (std::isfinite(expected)) {
      EXPECT_EQ(Bits(engine::detail::Candidate(X, scales, draws)), Bits(expected))
          << std::hexfloat << "Candidate at X = " << X << ", n = " << n << ", s = " << s
          << ", choice " << choice;
    } else {
      const auto kind =
          std::isnan(expected) ? ArithmeticFault::InvalidOperation : ArithmeticFault::Overflow;
      try {
        engine::detail::Candidate(X, scales, draws);
        ADD_FAILURE() << "no fault at X = " << X << ", n = " << n << ", s = " << s;
      } catch (const ArithmeticFault& fault) {
        EXPECT_EQ(fault.kind(), kind);
      }
    }
  }
  if (!std::isfinite(expected)) {
    EXPECT_FALSE(decides) << "a fault decided at X = " << X << ", n = " << n << ", s = " << s;
  } else if (decides) {
    EXPECT_EQ(Bits(decided), Bits(expected))
        << std::hexfloat << "X = " << X << ", n = " << n << ", s = " << s << ": " << decided
        << " against " << expected;
  }
  return decides;
}

TEST(CandidateInDoubles, ScalesSplitIntoAnExactProductAndARest) {
  const numeric::FpuScope fpu;
  std::mt19937_64 random(4242);
  std::vector<double> scales = {1,      -1,        1.0 / 3,    32767,    -32767 * 0x1p-40,
                                0.1,    kSmallest, -kSmallest, kLargest, 0x1.fffffffffffffp999,
                                1e-270, -7.5e250,  65534,      1.5,      0x1.0000000000001p0};
  for (int i = 0; i < 100'000; ++i) {
    const double m = std::uniform_real_distribution<double>(1, 2)(random);
    scales.push_back(std::ldexp(i % 2 ? m : -m, static_cast<int>(random() % 1900) - 900));
  }
  for (const double s : scales) {
    const TScaleInDoubles scale(s);
    ASSERT_EQ(Bits(scale.high) & 0x7FFF, 0u) << std::hexfloat << s;  // at most 38 bits
    // high · 32767 is exact (53 bits), and so is s less it; the rest is low · 32767, which
    // 64 bits hold to within 2^−101 · |s|. The bound is 2^−89.9 · |s|.
    const double rest = s - scale.high * 32767;
    const double residual =
        static_cast<double>(Extended(rest) - Extended(scale.low) * Extended(32767));
    EXPECT_LE(std::fabs(residual), 0x1.12p-90 * std::fabs(s)) << std::hexfloat << s;
  }
  for (const double s : {0.0, -0.0, std::nextafter(kSmallest, 0.0), 0x1p-1074, -0x1p-1022,
                         std::nextafter(kLargest, kInf), -kMax, kInf, -kInf, kNaN}) {
    EXPECT_TRUE(std::isnan(TScaleInDoubles(s).high)) << std::hexfloat << s;
  }
}

TEST(CandidateInDoubles, EdgeCasesGiveTheChainsBits) {
  const numeric::FpuScope fpu;
  const double inRange[] = {1, -1, 0.75, 1.0 / 3, -2.5e-3, 32767, kSmallest, -kSmallest, kLargest};
  const double outOfRange[] = {0,       -0.0,      std::nextafter(kSmallest, 0.0),
                               -1e-300, 0x1p-1074, std::nextafter(kLargest, kInf),
                               kMax,    -kMax,     kInf,
                               -kInf,   kNaN};
  const double points[] = {0,      -0.0,   1,    -1,    0.1,      0x1p-1074, -0x1p-1022,
                           1e-300, -1e300, kMax, -kMax, 0x1p1000, 0x1.8p-899};
  const std::int32_t fractions[] = {0, 1, 2, 10922, 16383, 16384, 32766};
  int decided = 0;
  for (const double X : points) {
    for (const std::int32_t n : fractions) {
      for (const double s : inRange) decided += CheckCandidate(X, n, s);
      for (const double s : outOfRange)
        EXPECT_FALSE(CheckCandidate(X, n, s)) << std::hexfloat << "X = " << X << ", s = " << s;
    }
  }
  EXPECT_GT(decided, 700);  // of 819: zero candidates and cancellations fall back
  // A step that cancels X exactly, or to below every half gap, is never decided.
  for (const std::int32_t n : fractions) {
    const double p = static_cast<double>(ChainStep(n, 1.0 / 3));
    EXPECT_FALSE(CheckCandidate(-p, n, 1.0 / 3)) << n;
  }
  // At the top of the double range: the largest double, and an overflow.
  EXPECT_TRUE(CheckCandidate(std::nextafter(kMax, 0.0), 1, 0x1p-60));
  EXPECT_FALSE(CheckCandidate(kMax, 32766, kLargest));
}

// Candidates of several kinds, from a fixed seed.
class CandidateSource : engine_tests::SeededRandom {
 public:
  enum Kind {
    Walk,         // X and s of the size a run's walk gives them
    Wide,         // X and s of random sign and scale, some scales beyond the prepared range
    Cancelling,   // X = −p + up to 2^50 units of p: the candidate far below the step
    Midpoints,    // X + p within a few 64-bit units of a midpoint between doubles, or on it
    NearPowerOf2  // the same with p near a power of two, where the gap below is half the gap above
  };
  static constexpr Kind kKinds[] = {Walk, Wide, Cancelling, Midpoints, NearPowerOf2};
  static const char* Name(Kind kind) {
    static const char* const names[] = {"walk", "wide", "cancelling", "midpoints",
                                        "near a power of two"};
    return names[kind];
  }

  CandidateSource(Kind kind, std::uint64_t seed) : SeededRandom(seed), kind_(kind) {}

  struct Candidate {
    double X;
    std::int32_t n;
    double s;
  };
  Candidate Next() {
    const auto n = static_cast<std::int32_t>(Integer(1, 32766));
    switch (kind_) {
      case Walk:
        return {Uniform(-64, 64), n, Uniform(-10, 10)};
      case Wide:
        return {Scaled(-1000, 1000), n, Scaled(-910, 1010)};
      case Cancelling: {
        const double s = Scaled(-30, 30);
        const double p = static_cast<double>(ChainStep(n, s));
        const double ulp = std::nextafter(std::fabs(p), kInf) - std::fabs(p);
        const std::int64_t units = std::int64_t{1} << Integer(0, 50);
        return {-p + static_cast<double>(Integer(-units, units)) * ulp, n, s};
      }
      case Midpoints:
        return NearMidpoint(n, Scaled(-30, 30));
      case NearPowerOf2: {
        // s with n / 32767 · s within a few units of 2^k.
        double s = std::ldexp(32767.0 / n, static_cast<int>(Integer(-30, 30)));
        for (std::int64_t steps = Integer(-3, 3); steps != 0; steps += steps > 0 ? -1 : 1)
          s = std::nextafter(s, steps > 0 ? kInf : -kInf);
        return NearMidpoint(n, Integer(0, 1) ? s : -s);
      }
    }
    return {};
  }

 private:
  // X = M − p + δ, M a midpoint next to the double nearest p, δ a few 64-bit units of p or
  // none. M − p has a dozen significant bits at most and δ adds a few below them, so X is exact.
  Candidate NearMidpoint(std::int32_t n, double s) {
    const Extended p = ChainStep(n, s);
    const double nearest = static_cast<double>(p);
    const double neighbour = std::nextafter(nearest, Integer(0, 1) ? kInf : -kInf);
    const Extended M = (Extended(nearest) + Extended(neighbour)) / Extended(2);
    const int exponent = std::ilogb(nearest);
    const double delta =
        Integer(0, 3) == 0 ? 0 : std::ldexp(static_cast<double>(Integer(-64, 64)), exponent - 66);
    return {static_cast<double>(M - p) + delta, n, s};
  }

  Kind kind_;
};

constexpr int kCandidatesPerKind = 300'000;

// Every kind decides some candidates and leaves others to the chain. A decided candidate's W
// lies more than 0.45 · τ, τ = 2^−62 · (|p| + |C|), from every midpoint (the errors take at
// most 0.51 · τ of the margin τ), which wrong bits would show only by luck; and near midpoints
// some decided candidates come within 1.5 · τ, so a τ needlessly large shows as well.
TEST(CandidateInDoubles, RandomCandidatesGiveTheChainsBitsBothWays) {
  const numeric::FpuScope fpu;
  for (const CandidateSource::Kind kind : CandidateSource::kKinds) {
    SCOPED_TRACE(CandidateSource::Name(kind));
    CandidateSource source(kind, 20261214);
    int decided = 0, fellBack = 0;
    double closestDecided = kInf;  // in units of τ
    for (int i = 0; i < kCandidatesPerKind; ++i) {
      const auto [X, n, s] = source.Next();
      const bool decides = CheckCandidate(X, n, s);
      (decides ? decided : fellBack)++;
      if (HasFailure()) return;
      const Extended W = ChainValue(X, n, s);
      const double C = static_cast<double>(W);
      if (!decides || !std::isfinite(C)) continue;
      const double tau = (std::fabs(static_cast<double>(ChainStep(n, s))) + std::fabs(C)) * 0x1p-62;
      const double distance = MidpointDistance(W) / tau;
      closestDecided = std::min(closestDecided, distance);
      EXPECT_GT(distance, 0.45) << std::hexfloat << "X = " << X << ", n = " << n << ", s = " << s;
    }
    EXPECT_GT(decided, 0);
    EXPECT_GT(fellBack, 0);
    if (kind == CandidateSource::Midpoints || kind == CandidateSource::NearPowerOf2) {
      EXPECT_LT(closestDecided, 1.5);
    }
  }
}

}  // namespace

#include "engine/anneal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cfenv>
#include <ios>
#include <limits>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/anneal_steps.h"
#include "run_outcome.h"
#include "seeded_random.h"

namespace {

using engine::AnnealRun;
using engine::ArithmeticFault;
using engine::TAcceptedMove;
using engine::TAnnealParams;
using engine::TAnnealResult;
using engine::TRandomSource;
using enginetest::Observe;
using enginetest::Outcome;
using enginetest::StateAfter;

constexpr TAnnealParams kDefaults{.Iterations = 10000,
                                  .CoolingFactor = 0.85,
                                  .LowerBound = -1,
                                  .UpperBound = 3,
                                  .StartTemperature = 500};

// The start point on a fresh generator: −1028/32767 and 3 · 6637/32767, each rounded to double
// from its extended product.
constexpr double kStartX1 = -0x1.0102020404081p-5;
constexpr double kStartX2 = 0x1.371e6e3cdc79cp-1;

TEST(AnnealRun, DefaultRunOnAFreshGenerator) {
  TRandomSource rng;
  const Outcome first = Observe(kDefaults, rng);
  ASSERT_FALSE(first.fault);
  ASSERT_EQ(first.moves.size(), 28u);

  EXPECT_EQ(first.moves[0].X1, 0x1.d96bb2d765aedp-1);  // 0.9246498001037630
  EXPECT_EQ(first.moves[0].X2, 0x1.e223c447888f3p-3);  // 0.2354197820978424
  EXPECT_EQ(first.moves[0].F, 0x1.332068208ff64p+5);   // 38.39082360686624

  // 19 improving and 9 worsening moves, measured from the start point's objective.
  double previous = engine::ObjectiveF(kStartX1, kStartX2);
  int better = 0, worse = 0;
  for (const TAcceptedMove& m : first.moves) {
    EXPECT_EQ(m.F, engine::ObjectiveF(m.X1, m.X2));
    (m.F < previous ? better : worse)++;
    previous = m.F;
  }
  EXPECT_EQ(better, 19);
  EXPECT_EQ(worse, 9);

  EXPECT_EQ(first.result->X1, 0.93444624164555778);
  EXPECT_EQ(first.result->X2, 0.86916714987639954);
  EXPECT_EQ(first.result->F, 0.005915449359255559);
  EXPECT_EQ(rng.State(), StateAfter(4 + 5 * 10000));

  // The generator goes on where the first run stopped.
  const Outcome second = Observe(kDefaults, rng);
  EXPECT_FALSE(second.fault);
  EXPECT_EQ(second.moves.size(), 12u);
  EXPECT_NE(second.result->X1, first.result->X1);
}

TEST(AnnealRun, NoIterationsGivesTheStartPoint) {
  for (const std::int32_t iterations : {0, -5, std::numeric_limits<std::int32_t>::min()}) {
    SCOPED_TRACE(iterations);
    TRandomSource rng;
    TAnnealParams params = kDefaults;
    params.Iterations = iterations;
    const Outcome out = Observe(params, rng);
    EXPECT_TRUE(out.moves.empty());
    ASSERT_TRUE(out.result);
    EXPECT_EQ(out.result->X1, kStartX1);
    EXPECT_EQ(out.result->X2, kStartX2);
    EXPECT_EQ(out.result->F, engine::ObjectiveF(out.result->X1, out.result->X2));
    EXPECT_EQ(rng.State(), StateAfter(4));
  }
}

TEST(AnnealRun, DistantStartPointOverflowsWhereItIsFirstEvaluated) {
  const TAnnealParams enormous{.Iterations = 0,
                               .CoolingFactor = 0.85,
                               .LowerBound = 1e200,
                               .UpperBound = 1e200,
                               .StartTemperature = 500};
  {
    TRandomSource rng;
    EXPECT_EQ(Observe(enormous, rng).fault, ArithmeticFault::Overflow);
    EXPECT_EQ(rng.State(), StateAfter(4));
  }
  {
    TAnnealParams params = enormous;
    params.Iterations = 10;
    TRandomSource rng;
    const Outcome out = Observe(params, rng);
    EXPECT_EQ(out.fault, ArithmeticFault::Overflow);
    EXPECT_TRUE(out.moves.empty());
    EXPECT_EQ(rng.State(), StateAfter(4 + 5));  // the first iteration's draws come first
  }
}

TEST(AnnealRun, OverflowingCandidateStopsBeforeTheNextDraws) {
  // With both bounds 1.7e308 the start point lies near the top of the double range, and a
  // second step of the same size overflows the stored candidate.
  const TAnnealParams params{.Iterations = 5,
                             .CoolingFactor = 0.85,
                             .LowerBound = 1.7e308,
                             .UpperBound = 1.7e308,
                             .StartTemperature = 500};
  struct Case {
    const char* name;
    int warmUpDraws;  // draws taken before the run, to reach the telling fractions
    int drawsMade;    // by the run, up to the fault
  };
  const Case cases[] = {
      // Start point (4 draws), U (1), C1 (2): C2's two draws are never made.
      {"C1 overflows", 7, 4 + 1 + 2},
      // C1 and C2 fit; the objective at the start point overflows after every draw.
      {"the objective overflows", 0, 4 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRandomSource rng = enginetest::AfterDraws(c.warmUpDraws);
    const Outcome out = Observe(params, rng);
    EXPECT_EQ(out.fault, ArithmeticFault::Overflow);
    EXPECT_TRUE(out.moves.empty());
    EXPECT_EQ(rng.State(), StateAfter(c.warmUpDraws + c.drawsMade));
  }
}

// At T = 0 the exact test faults; a NaN temperature rejects (e^NaN lies above no U), and the
// cooled temperature, a NaN, faults where it is stored. Either way every better candidate
// before is accepted, and the faulting iteration has made all five of its draws.
TEST(AnnealRun, ZeroOrNaNTemperatureFaultsOnTheFirstCandidateThatIsNotBetter) {
  struct Case {
    const char* name;
    int warmUpDraws;  // draws taken before the run, to reach a telling sequence
    double lowerBound, upperBound, temperature;
    ArithmeticFault::Kind fault;
    std::size_t movesBefore;
  };
  const Case cases[] = {
      {"worse candidate: D > 0 divides by zero", 0, -1, 3, 0, ArithmeticFault::DivisionByZero, 0},
      // A lower bound of 0 makes both steps zero about once in four iterations: D = 0.
      {"equal candidate: D = 0 is 0 / 0", 651, 0, 0.5, 0, ArithmeticFault::InvalidOperation, 3},
      {"NaN: rejected, then NaN stored as the cooled temperature", 153, -1, 3,
       std::numeric_limits<double>::quiet_NaN(), ArithmeticFault::InvalidOperation, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRandomSource rng = enginetest::AfterDraws(c.warmUpDraws);
    const Outcome out = Observe({.Iterations = 50,
                                 .CoolingFactor = 0.85,
                                 .LowerBound = c.lowerBound,
                                 .UpperBound = c.upperBound,
                                 .StartTemperature = c.temperature},
                                rng);
    EXPECT_EQ(out.fault, c.fault);
    ASSERT_EQ(out.moves.size(), c.movesBefore);
    for (std::size_t i = 1; i < out.moves.size(); ++i)
      EXPECT_LT(out.moves[i].F, out.moves[i - 1].F);
    EXPECT_EQ(rng.State(), StateAfter(c.warmUpDraws + 4 + 5 * (static_cast<int>(c.movesBefore) + 1)));
  }
}

TEST(AnnealRun, NegativeTemperatureAcceptsEverythingUntilTheExponentialOverflows) {
  TRandomSource rng;
  const Outcome out = Observe({.Iterations = 100000,
                               .CoolingFactor = 0.85,
                               .LowerBound = -1,
                               .UpperBound = 3,
                               .StartTemperature = -1},
                              rng);
  EXPECT_EQ(out.fault, ArithmeticFault::Overflow);
  ASSERT_FALSE(out.moves.empty());
  // Every iteration before the faulting one accepted its candidate.
  EXPECT_EQ(rng.State(), StateAfter(4 + 5 * (static_cast<int>(out.moves.size()) + 1)));
  const TAcceptedMove& last = out.moves.back();
  EXPECT_GT(last.F, 1.0);
}

TEST(AnnealRun, CoolingFactors) {
  const auto run = [](double cooling, double temperature, int iterations, double upper = 3) {
    TRandomSource rng;
    return Observe({.Iterations = iterations,
                    .CoolingFactor = cooling,
                    .LowerBound = -1,
                    .UpperBound = upper,
                    .StartTemperature = temperature},
                   rng);
  };
  // 0 to 0.5: the temperature reaches exactly 0, and the next worse candidate faults.
  for (const double cooling : {0.0, 0.3, 0.5}) {
    SCOPED_TRACE(cooling);
    EXPECT_EQ(run(cooling, 500, 100000).fault, ArithmeticFault::DivisionByZero);
  }
  // 0.85: the temperature settles in the subnormal range and never reaches 0.
  EXPECT_FALSE(run(0.85, 500, 200000).fault);
  // Negative: the first rejection makes T negative; every later candidate is accepted.
  const Outcome negative = run(-0.5, 500, 100, 1);
  EXPECT_FALSE(negative.fault);
  EXPECT_EQ(negative.moves.size(), 99u);
  // 1 keeps a zero temperature at zero; above 1 a zero temperature stays zero as well.
  EXPECT_EQ(run(1.0, 0, 1000).fault, ArithmeticFault::DivisionByZero);
}

TEST(AnnealRun, DefaultCoolingEndsAtThreeTimesTheSmallestSubnormal) {
  // The run's own cooling step, from the default temperature: it settles where the rounded
  // product maps the temperature to itself, and never reaches 0.
  const double smallest = std::numeric_limits<double>::denorm_min();
  double T = 500;
  int steps = 0;
  while (engine::detail::Cooled(T, 0.85) != T) {
    T = engine::detail::Cooled(T, 0.85);
    ++steps;
  }
  EXPECT_EQ(T, 3 * smallest);
  EXPECT_EQ(steps, 4611);
  EXPECT_EQ(engine::detail::Cooled(4 * smallest, 0.85), 3 * smallest);
  EXPECT_EQ(engine::detail::Cooled(2 * smallest, 0.85), 2 * smallest);
}

// The cooling step rounds the extended product once to double. Where the product of the two
// doubles lies near the middle of two doubles, rounding it in double directly lands one unit off.
TEST(AnnealRun, CoolingRoundsTheExtendedProductOnce) {
  struct Case {
    double T, cooling, cooled;
  };
  const Case cases[] = {
      {0x1.3fc3df57a9cafp+4, 0.999, 0x1.3f72033710476p+4},
      {0x1.ff9ad2233be6dp-331, 0.9, 0x1.cc71bd1fb5e96p-331},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hexfloat << c.T << " * " << c.cooling);
    EXPECT_TRUE(enginetest::SameBits(engine::detail::Cooled(c.T, c.cooling), c.cooled))
        << std::hexfloat << engine::detail::Cooled(c.T, c.cooling);
  }
}

TEST(AnnealRun, PositiveBoundsNeverDecreaseThePoint) {
  TRandomSource rng;
  const Outcome out = Observe({.Iterations = 2000,
                               .CoolingFactor = 0.85,
                               .LowerBound = 2,
                               .UpperBound = 5,
                               .StartTemperature = 1e300},
                              rng);
  ASSERT_FALSE(out.fault);
  ASSERT_GT(out.moves.size(), 10u);
  for (std::size_t i = 1; i < out.moves.size(); ++i) {
    EXPECT_GE(out.moves[i].X1, out.moves[i - 1].X1);
    EXPECT_GE(out.moves[i].X2, out.moves[i - 1].X2);
  }
}

TEST(AnnealRun, FaultKindsCarryTheirMessages) {
  EXPECT_STREQ(ArithmeticFault(ArithmeticFault::DivisionByZero).what(),
               "Floating point division by zero");
  EXPECT_STREQ(ArithmeticFault(ArithmeticFault::Overflow).what(), "Floating point overflow");
  EXPECT_STREQ(ArithmeticFault(ArithmeticFault::InvalidOperation).what(),
               "Invalid floating point operation");
  EXPECT_THROW(engine::ObjectiveF(1e160, 0), ArithmeticFault);
}

// The acceptance rule, one row per path: D < 0, the shortcut on doubles, the exact test on
// either side of its boundary, and the faults; each also decided from the objective values.
TEST(Acceptance, Table) {
  struct Case {
    const char* name;
    double D, T;
    std::int32_t uDraw;            // U = uDraw / 32767
    std::optional<bool> accepted;  // empty: faults
    ArithmeticFault::Kind fault = ArithmeticFault::Overflow;
  };
  const double tiny = 3 * std::numeric_limits<double>::denorm_min();
  const double huge = std::numeric_limits<double>::max();
  const Case cases[] = {
      {"D < 0: better is accepted", -1e-300, 1e-300, 32766, true},
      {"D < 0 even with T = 0", -1, 0, 0, true},
      {"D = 0: e^0 = 1 > U", 0, 500, 32766, true},
      {"D > 0, warm", 0.52, 500, 8942, true},
      {"e^-1 just above U = 12054 / 32767", 1, 1, 12054, true},
      {"e^-1 just below U = 12055 / 32767", 1, 1, 12055, false},
      {"shortcut: D = 16 T with U = 1/32767", 16, 1, 1, false},
      {"shortcut: D = 16 T, cold", 16 * tiny, tiny, 32766, false},
      {"-D/T = -10 with U = 1/32767", 10, 1, 1, true},
      {"16 T overflows double: the exact test decides", huge, huge / 2, 1, true},
      {"cold: -D/T beyond the double range", 1, tiny, 1, false},
      // e^(−D/T) lies between U rounded to double and U in extended precision.
      {"U rounded to double, from above", 1, 0x1.87a4c434c50c3p-1, 8865, false},
      {"U rounded to double, from below", 1, 0x1.927e85135e50fp-1, 9183, true},
      {"U = 0: e^-11000 is still above 0", 11000, 1, 0, true},
      {"U = 0: e^-12000 underflows to 0", 12000, 1, 0, false},
      {"U = 0, cold: underflows to 0", 1, tiny, 0, false},
      {"U = 0, D = 16 T: no shortcut", 16, 1, 0, true},
      // −D/T exactly at the point where e^(−D/T) > U flips, and one unit in the last place below.
      {"U = 0: at the flip point", 0x1.4cp+0, 0x1.dd2b4785fd10fp-14, 0, true},
      {"U = 0: one below the flip point", 0x1.fbcp+0, 0x1.6ce227c0c5a9p-13, 0, false},
      {"U = 1/32767: at the flip point", 0x1.34ccp+4, 0x1.db337b0d38596p+0, 1, true},
      {"U = 1/32767: one below the flip point", 0x1.06p+0, 0x1.932fb52093b5p-4, 1, false},
      {"U = 12054/32767: at the flip point", 0x1.5afp+2, 0x1.5aedbf7da3c6fp+2, 12054, true},
      {"U = 12054/32767: one below", 0x1.8ffp+2, 0x1.8fed676b91e83p+2, 12054, false},
      {"U = 32766/32767: at the flip point", 0x1.a41p+2, 0x1.a40b13cf74069p+17, 32766, true},
      {"U = 32766/32767: one below", 0x1.1d7p+2, 0x1.1d6ca7afa0e2cp+17, 32766, false},
      {"T = 0, D > 0", 1, 0, 16383, std::nullopt, ArithmeticFault::DivisionByZero},
      {"T = 0, D = 0", 0, 0, 16383, std::nullopt, ArithmeticFault::InvalidOperation},
      {"T = -0, D = 0", 0, -0.0, 16383, std::nullopt, ArithmeticFault::InvalidOperation},
      {"warm shortcut: D = T / 2^17", 1, 0x1p17, 32766, true},
      {"warm, below it: D = T / 2^12 with U = 32766/32767", 1, 0x1p12, 32766, false},
      {"T < 0: always accepted", 1e300, -1e300, 32766, true},
      {"T < 0 shortcut: D = 8192 |T|", 8192, -1, 32766, true},
      {"T < 0 shortcut: 8192 |T| overflows double", huge, -huge / 4, 32766, true},
      {"T < 0 shortcut, cold: D = 8192 |T|", 8192 * tiny, -tiny, 32766, true},
      {"T < 0, D = 0", 0, -1, 16383, true},
      {"T < 0: e^11000 still fits extended", 11000, -1, 16383, true},
      {"T < 0: e^12000 overflows extended", 12000, -1, 16383, std::nullopt},
      {"T < 0, cold: overflows", 1, -tiny, 0, std::nullopt},
      {"T < 0: at the overflow point", 0x1.81ap+1, -0x1.162b6d5e2d599p-12, 16383, std::nullopt},
      {"T < 0: one below the overflow point", 0x1.bc7p+2, -0x1.409809159dd1dp-11, 16383, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::detail::TAcceptance acceptance(c.T);
    const auto expect = [&](auto accepts) {
      if (c.accepted) {
        EXPECT_EQ(accepts(), *c.accepted);
      } else {
        try {
          accepts();
          ADD_FAILURE() << "no fault";
        } catch (const ArithmeticFault& fault) {
          EXPECT_EQ(fault.kind(), c.fault);
        }
      }
    };
    expect([&] { return acceptance.Accepts(c.D, c.uDraw); });
    // From the objective values: a move from 0 to D, and where D allows, a move whose double
    // difference, rounded once, is a unit above D (rounded twice, through extended, it is D).
    expect([&] { return acceptance.Accepts(c.D, 0.0, c.uDraw); });
    const double unit = std::nextafter(c.D, huge) - c.D;
    if (c.D >= 0x1p-900 && c.D < huge / 2 && (std::bit_cast<std::uint64_t>(c.D) & 1) == 0) {
      SCOPED_TRACE("D rounded twice");
      const double Fnew = c.D + unit;
      const double Fcur = unit / 2 - unit * 0x1p-28;
      ASSERT_EQ(Fnew - Fcur, Fnew);
      ASSERT_EQ(engine::detail::TAcceptance::Difference(Fnew, Fcur), c.D);
      expect([&] { return acceptance.Accepts(Fnew, Fcur, c.uDraw); });
    }
  }
}

// The objective estimated in double arithmetic lies within its slack of ObjectiveF: at points
// where a² − b cancels (so that the double and the extended evaluation round it differently),
// near the minimum, far out, at seeded points of every size the run reaches, and at the
// margin, where the double evaluation errs most: |a| from 2^−10 to 2^11 and b a small share of
// ±a², so that f is most of M and the roundings of a², a² − b, both products and the sum all
// count. Both overloads see every point, the second as a candidate with no reach, whose slack
// is the same bound. The largest error found takes more than 1/32 of the slack, and at most
// 1/10: the slack is built with more than ten times the largest error, and one 16 times
// smaller fails here, even where the errors would still fit in it.
TEST(Acceptance, ObjectiveEstimateLiesWithinItsSlack) {
  using engine::detail::EstimateObjective;
  using engine::detail::TNearCoordinate;
  std::vector<std::pair<double, double>> points = {
      {1, 1},  {0.934446241645558, 0.8691671498764}, {3, -1}, {-2.5, 6.25}, {1e-300, -1e-300},
      {0, 0},  {1e70, 1e140},                        {-1e70, -1e140}};
  for (int k = 1; k <= 40; ++k) {  // a² − b cancels: b is a² rounded to double, and its neighbours
    const double a = 1 + k * 0x1.3p-27;
    for (const double b : {a * a, std::nextafter(a * a, 0.0), std::nextafter(a * a, 4.0)})
      points.emplace_back(a, b);
  }
  std::uint64_t state = 7;
  for (int i = 0; i < 2000; ++i) {  // signs and sizes from 2^−40 to 2^40
    const auto next = [&state] {
      state = state * 6364136223846793005u + 1442695040888963407u;
      return std::ldexp(static_cast<double>(state >> 11) * 0x1p-53 - 0.5, static_cast<int>(state % 81) - 40);
    };
    const double a = next();
    points.emplace_back(a, a * a * (1 + next() * 0x1p-45));
  }
  engine_tests::SeededRandom random(25);
  for (int i = 0; i < 20000; ++i) {  // the margin
    const double a = random.Scaled(-10, 10);
    points.emplace_back(a, a * a * random.Scaled(-60, -1));
  }
  double largestShare = 0;  // of the slack taken up
  for (const auto& [a, b] : points) {
    const double exact = engine::ObjectiveF(a, b);
    for (const engine::detail::TObjectiveEstimate estimate :
         {EstimateObjective(a, b), EstimateObjective(TNearCoordinate{a, 0}, TNearCoordinate{b, 0})}) {
      ASSERT_LE(std::fabs(estimate.value - exact), estimate.slack)
          << std::hexfloat << a << ", " << b << ": " << estimate.value << " against " << exact;
      largestShare = std::max(largestShare, std::fabs(estimate.value - exact) / estimate.slack);
    }
  }
  EXPECT_GT(largestShare, 1.0 / 32);
  EXPECT_LE(largestShare, 1.0 / 10);
}

// The estimates reject only where the exact rule rejects, by the shortcut D ≥ 16 · T: never
// with U = 0 (even 11,000 temperatures worse is accepted then) or at T ≤ 0; and they do reject
// a far worse candidate. Every row goes through both overloads: the one at the computed
// candidate, and the one the run asks first, from the current point and the draws, here of a
// step of zero, which make the same candidate.
TEST(Acceptance, EstimateRejectsOnlyWhatTheRuleRejects) {
  const double tiny = 3 * std::numeric_limits<double>::denorm_min();
  const double F = engine::ObjectiveF(3, -1);  // 10,004
  const engine::detail::TStepScales scales(kDefaults);
  const engine::detail::TStepDraws still{.choice = 0, .fraction = 0};  // 0 times the lower bound
  ASSERT_EQ(engine::detail::Candidate(3, scales, still), 3);
  ASSERT_EQ(engine::detail::Candidate(-1, scales, still), -1);
  struct Case {
    const char* name;
    double Fcur, T;
    std::int32_t uDraw;
    bool surely;
    std::optional<bool> accepted;  // by the rule; empty: faults
  };
  const Case cases[] = {
      {"far worse, cold", 0.00591544935925556, tiny, 1, true, false},
      {"far worse, warm", 0.00591544935925556, 1, 32766, true, false},
      {"D = 1000 T with U = 0: accepted", 0, F / 1000, 0, false, true},
      {"D = 11000 T with U = 0: accepted", 0, F / 11000, 0, false, true},
      {"D = 16 T: only just", 0, F / 16, 1, false, false},
      {"better", 2 * F, tiny, 1, false, true},
      {"T < 0: accepted", 0, -1, 1, false, true},
      {"T = 0: faults", 0, 0, 1, false, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const engine::detail::TAcceptance acceptance(c.T);
    EXPECT_EQ(acceptance.SurelyRejects(3, -1, c.Fcur, c.uDraw), c.surely);
    EXPECT_EQ(acceptance.SurelyRejects(3, still, -1, still, scales, c.Fcur, c.uDraw), c.surely);
    if (c.accepted) {
      EXPECT_EQ(acceptance.Accepts(F, c.Fcur, c.uDraw), *c.accepted);
    } else {
      EXPECT_THROW(acceptance.Accepts(F, c.Fcur, c.uDraw), ArithmeticFault);
    }
  }
}

// A candidate worked out in double arithmetic before the run computes it: the stored candidate
// lies within its reach, and the objective anywhere in the box of both reaches lies within the
// slack of the estimate made over it, checked at the stored candidate and at the box's corners,
// where f has moved by nearly all that the slack allows for. The coordinates include steps
// that cancel X down to almost nothing, subnormal and large coordinates, a step of zero, wide
// scales with a small fraction (a reach far wider than the candidate's own units, so that f's
// slope across it is most of the slack), and the margin of the reach: X = 0 and a step just
// above a power of two, where one unit of the stored candidate is 2^−52 of the scale, nearly a
// sixteenth of the reach. The largest distance found takes more than 1/20 of the reach, and at
// most 1/4: the reach is built with four times the largest distance, and one 16 times smaller
// fails here, even where the distances would still fit in it. At the corners f takes more than
// nine tenths of the slack, so that a slack that allows too little for f's slope fails there.
TEST(Acceptance, NearCandidatesHoldTheirBounds) {
  using engine::detail::NearCandidate;
  using engine::detail::TStepDraws;
  struct Coordinate {
    double X, scale;
    TStepDraws draws;  // choice 0 picks the lower bound, which is the scale
  };
  std::vector<Coordinate> coordinates = {
      {0.934446241645558, -1, {0, 12345}}, {3, 3, {0, 32766}},           {0, 3, {0, 0}},
      {1e-300, -1e-300, {0, 7}},           {5e-324, 1e-310, {0, 32766}}, {-4e-320, 3e-321, {0, 99}},
      {1e70, -1e70, {0, 32766}},           {-1e150, 1e150, {0, 1}},
      {0, 32767 * 3.0, {0, 1}},            {0, -32767 * 2.0, {0, 1}},    {0.5, -32767 * 100.0, {0, 1}}};
  for (const double scale :
       {3.0, -1.0, 1e-3, 1e3, -1e6, 1e200}) {  // X cancelled by the step, and nearly
    for (const std::int32_t fraction : {1, 12345, 32766}) {
      const double step = static_cast<double>(engine::StoreDouble(
          numeric::DivideBy32767(fraction) * numeric::DoubleOperand(scale).AsWorking()));
      for (int k = -3; k <= 3; ++k)
        coordinates.push_back({-step * (1 + k * 0x1p-52), scale, {0, fraction}});
      coordinates.push_back({1 - step, scale, {0, fraction}});  // lands near a = 1
    }
  }
  const std::size_t chosen = coordinates.size();  // each paired with every other
  for (const int exponent : {-30, 0, 1, 40}) {  // the margin of the reach, each with one other
    for (int k = 1; k <= 8; ++k) {
      const double m = 1 + k * 0x1p-10;  // the scale ±m · 2^exponent
      for (std::int32_t fraction = 32766; fraction * m >= 32767; --fraction)  // steps from 2^exponent
        for (const double sign : {1.0, -1.0})
          coordinates.push_back({0, sign * std::ldexp(m, exponent), {0, fraction}});
    }
  }
  std::uint64_t state = 11;
  const auto next = [&state](int spread) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return std::ldexp(static_cast<double>(state >> 11) * 0x1p-53 - 0.5,
                      static_cast<int>(state % (2 * spread + 1)) - spread);
  };
  for (int i = 0; i < 4000; ++i) {  // random ones, each with one other
    const double X = i < 3000 ? next(40) : std::ldexp(next(0), -1062 + i % 12);  // or subnormal
    const double scale = i < 3000 ? next(40) : std::ldexp(next(0), -1062 + i % 13);
    coordinates.push_back({X, scale, {0, static_cast<std::int32_t>(state >> 49) % 32767}});
  }
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = 0; i < chosen; ++i)
    for (std::size_t j = 0; j < chosen; ++j) pairs.emplace_back(i, j);
  for (std::size_t i = chosen; i < coordinates.size(); ++i)
    pairs.emplace_back(i, (i * 7 + 3) % coordinates.size());

  double largestReachShare = 0, largestCornerShare = 0;  // taken up
  const auto stored = [](const Coordinate& c) {
    const TAnnealParams params{.Iterations = 1,
                               .CoolingFactor = 1,
                               .LowerBound = c.scale,
                               .UpperBound = c.scale,
                               .StartTemperature = 1};
    const engine::detail::TStepScales scales(params);
    return std::pair{
        engine::StoreDouble(engine::Working(c.X) + engine::detail::Step(scales, c.draws)),
        NearCandidate(c.X, scales, c.draws)};
  };
  // The edge of a reach on one side, rounded to double and then a unit back, inside it.
  const auto edge = [](engine::detail::TNearCoordinate near, double side) {
    return std::nextafter(near.value + side * near.reach, near.value);
  };
  for (const auto& [i, j] : pairs) {
    const auto [C1, near1] = stored(coordinates[i]);
    const auto [C2, near2] = stored(coordinates[j]);
    for (const auto& [c, C, near] :
         {std::tuple{coordinates[i], C1, near1}, std::tuple{coordinates[j], C2, near2}}) {
      ASSERT_LE(std::fabs(C - near.value), near.reach)
          << std::hexfloat << c.X << ", " << c.scale << ", " << c.draws.fraction << ": " << C;
      largestReachShare = std::max(largestReachShare, std::fabs(C - near.value) / near.reach);
    }
    const engine::detail::TObjectiveEstimate estimate =
        engine::detail::EstimateObjective(near1, near2);
    // Only an estimate and a slack below 2^1000 can reject anything (the slack lies below the
    // estimate then); only they are compared.
    constexpr double kLimit = engine::detail::TAcceptance::kEstimateLimit;
    if (!(estimate.value < kLimit && estimate.slack < kLimit)) continue;
    const double exact = engine::ObjectiveF(C1, C2);
    ASSERT_LE(std::fabs(estimate.value - exact), estimate.slack)
        << std::hexfloat << C1 << ", " << C2 << ": " << estimate.value << " against " << exact;
    for (const double side1 : {-1.0, 1.0}) {
      for (const double side2 : {-1.0, 1.0}) {
        const double c1 = edge(near1, side1), c2 = edge(near2, side2);
        const double corner = engine::ObjectiveF(c1, c2);
        ASSERT_LE(std::fabs(estimate.value - corner), estimate.slack)
            << std::hexfloat << c1 << ", " << c2 << ": " << estimate.value << " against " << corner;
        largestCornerShare =
            std::max(largestCornerShare, std::fabs(estimate.value - corner) / estimate.slack);
      }
    }
  }
  EXPECT_GT(largestReachShare, 1.0 / 20);
  EXPECT_LE(largestReachShare, 1.0 / 4);
  EXPECT_GT(largestCornerShare, 0.9);
}

// The shortcuts of the acceptance rule hold for every flip point and the overflow point, and
// the flip points rise with U.
TEST(Acceptance, FlipPointsRiseWithUAndLieBeyondTheShortcuts) {
  using engine::detail::kFlipPoints;
  using engine::detail::TAcceptance;
  EXPECT_GT(numeric::FromX87Bits(engine::detail::kOverflowPoint),
            engine::Extended(TAcceptance::kCertainAcceptRatio));
  const engine::Extended shortcut = -TAcceptance::kCertainRejectRatio;
  for (int r = 1; r < engine::detail::kFlipPointCount; ++r) {
    const engine::Extended point = numeric::FromX87Bits(kFlipPoints[r]);
    ASSERT_GT(point, shortcut) << r;
    ASSERT_GT(point, numeric::FromX87Bits(kFlipPoints[r - 1])) << r;
    ASSERT_LT(point, 0) << r;
  }
}

// The sink may read the generator: it holds every draw made so far.
TEST(AnnealRun, TheGeneratorIsUpToDateAtEverySinkCall) {
  // A negative temperature accepts every candidate, so move i ends iteration i.
  TRandomSource rng;
  std::vector<std::uint32_t> seen;
  AnnealRun({.Iterations = 50, .CoolingFactor = 0.85, .LowerBound = -1, .UpperBound = 1, .StartTemperature = -1e300},
            rng, [&](const TAcceptedMove&) { seen.push_back(rng.State()); });
  ASSERT_EQ(seen.size(), 50u);
  for (std::size_t i = 0; i < seen.size(); ++i)
    EXPECT_EQ(seen[i], StateAfter(4 + 5 * (static_cast<int>(i) + 1))) << "move " << i;
}

// A run neither depends on nor changes the caller's floating-point mode and flags.
TEST(AnnealRun, LeavesTheFloatingPointStateAsItFoundIt) {
  TRandomSource reference;
  const Outcome expected = Observe(kDefaults, reference);

  for (const int rounding : {FE_TONEAREST, FE_UPWARD, FE_TOWARDZERO}) {
    SCOPED_TRACE(rounding);
    std::fesetround(rounding);
    std::feclearexcept(FE_ALL_EXCEPT);
    TRandomSource rng;
    const Outcome out = Observe(kDefaults, rng);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
    EXPECT_EQ(std::fegetround(), rounding);
    std::fesetround(FE_TONEAREST);
    ASSERT_TRUE(out.result);
    EXPECT_TRUE(enginetest::SameOutcome(out, expected));  // every move and the result, to the bit
  }

  // After every kind of fault as well, with errno kept too.
  const TAnnealParams faulting[] = {
      {.Iterations = 10, .CoolingFactor = 1, .LowerBound = -1, .UpperBound = 3, .StartTemperature = 0},
      {.Iterations = 100000, .CoolingFactor = 0.85, .LowerBound = -1, .UpperBound = 3, .StartTemperature = -1},
      {.Iterations = 1, .CoolingFactor = 0.85, .LowerBound = 1e200, .UpperBound = 1e200, .StartTemperature = 1},
  };
  for (const TAnnealParams& params : faulting) {
    SCOPED_TRACE(params.StartTemperature);
    std::feclearexcept(FE_ALL_EXCEPT);
    errno = EILSEQ;
    TRandomSource rng;
    EXPECT_TRUE(Observe(params, rng).fault);
    EXPECT_EQ(errno, EILSEQ);
    EXPECT_EQ(std::fetestexcept(FE_ALL_EXCEPT), 0);
  }
  errno = 0;
}

}  // namespace

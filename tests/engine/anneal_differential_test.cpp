// The engine's run against the plain transcription in plain_anneal.h, over many random
// parameter sets and multi-run sequences: moves, results, fault kinds and generator states must
// agree bit for bit.
#include <gtest/gtest.h>

#include <random>

#include "engine/anneal.h"
#include "plain_anneal.h"
#include "run_outcome.h"

namespace {

using engine::TAcceptedMove;
using engine::TAnnealParams;
using enginetest::Observe;
using enginetest::Outcome;
using enginetest::SameBits;

// Parameter sets that reach every region of the run: cold and warm, zero and negative
// temperatures, growing and vanishing cooling, tiny to enormous bounds.
TAnnealParams RandomParams(std::mt19937_64& gen) {
  const auto pick = [&](std::initializer_list<double> values) {
    return *(values.begin() +
             std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(gen));
  };
  const auto wide = [&] {
    const double mantissa = std::uniform_real_distribution<double>(-10, 10)(gen);
    return mantissa * std::pow(10.0, std::uniform_int_distribution<int>(-320, 305)(gen));
  };
  const double dmin = std::numeric_limits<double>::denorm_min();
  TAnnealParams p;
  p.Iterations = std::uniform_int_distribution<int>(-2, 4000)(gen);
  p.CoolingFactor = pick({0.85, 0.85, 0.999, 1.0, 1.01, 2.0, 0.5, 0.3, 0.0, -0.5,
                          std::uniform_real_distribution<double>(-2, 2)(gen)});
  p.LowerBound = pick({-1, -1, 0, 2, -1e-3, -1e150, -1.7e308, wide(), -wide()});
  p.UpperBound = pick({3, 3, 1, 5, 0, 1e100, 1.7e308, wide()});
  p.StartTemperature =
      pick({500, 500, 1, 0, -0.0, -1, -1e300, 1e300, dmin, 3 * dmin, -dmin, 1e-300, wide()});
  return p;
}

TEST(AnnealDifferential, MatchesThePlainRunBitForBit) {
  std::mt19937_64 gen(20261214);
  int faults = 0, moves = 0;
  for (int sequence = 0; sequence < 1000; ++sequence) {
    engine::TRandomSource fast, slow;
    // Up to three runs on one generator, as successive presses would make them.
    const int runs = 1 + sequence % 3;
    for (int run = 0; run < runs; ++run) {
      const TAnnealParams p = RandomParams(gen);
      SCOPED_TRACE(testing::Message()
                   << "sequence " << sequence << " run " << run << ": N " << p.Iterations << " c "
                   << p.CoolingFactor << " lo " << p.LowerBound << " hi " << p.UpperBound << " T "
                   << p.StartTemperature);
      const Outcome expected = plain::PlainAnneal(p, slow);
      const Outcome actual = Observe(p, fast);
      ASSERT_EQ(actual.fault, expected.fault);
      ASSERT_EQ(fast.State(), slow.State());
      ASSERT_EQ(actual.moves.size(), expected.moves.size());
      for (std::size_t i = 0; i < actual.moves.size(); ++i) {
        ASSERT_TRUE(SameBits(actual.moves[i].X1, expected.moves[i].X1)) << "move " << i;
        ASSERT_TRUE(SameBits(actual.moves[i].X2, expected.moves[i].X2)) << "move " << i;
        ASSERT_TRUE(SameBits(actual.moves[i].F, expected.moves[i].F)) << "move " << i;
      }
      ASSERT_EQ(actual.result.has_value(), expected.result.has_value());
      if (actual.result) {
        EXPECT_TRUE(SameBits(actual.result->X1, expected.result->X1));
        EXPECT_TRUE(SameBits(actual.result->X2, expected.result->X2));
        EXPECT_TRUE(SameBits(actual.result->F, expected.result->F));
      }
      faults += actual.fault.has_value();
      moves += static_cast<int>(actual.moves.size());
    }
  }
  // The sets must reach the faults and the accepting regions, or the comparison proves little.
  EXPECT_GT(faults, 30);
  EXPECT_GT(moves, 10000);
}

TEST(AnnealDifferential, DefaultRunsInSequence) {
  engine::TRandomSource fast, slow;
  const TAnnealParams p{.Iterations = 200000,
                        .CoolingFactor = 0.85,
                        .LowerBound = -1,
                        .UpperBound = 3,
                        .StartTemperature = 500};
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const Outcome expected = plain::PlainAnneal(p, slow);
    const Outcome actual = Observe(p, fast);
    ASSERT_EQ(actual.moves.size(), expected.moves.size());
    ASSERT_TRUE(actual.result && expected.result);
    EXPECT_TRUE(SameBits(actual.result->X1, expected.result->X1));
    EXPECT_TRUE(SameBits(actual.result->F, expected.result->F));
    EXPECT_EQ(fast.State(), slow.State());
  }
}

}  // namespace

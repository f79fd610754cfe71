// The engine's run against the plain transcription in plain_anneal.h, over many random
// parameter sets and multi-run sequences: moves, results, fault kinds and generator states must
// agree bit for bit. Every build also checks its runs against hashes of the same runs made on
// the x87 build (golden/), so that a build with software extended arithmetic gives the x87
// unit's bits. To write them anew, on the x87 build, from the source folder:
//   ENGINE_GOLDEN_DIR=tests/engine/golden build/bin/engine_tests --gtest_filter="AnnealDiff*"
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <span>
#include <string>

#include "engine/anneal.h"
#include "plain_anneal.h"
#include "run_outcome.h"

namespace {

using engine::TAcceptedMove;
using engine::TAnnealParams;
using enginetest::Observe;
using enginetest::Outcome;
using enginetest::SameBits;

constexpr std::uint64_t kRandomSequenceHashes[] = {
#include "golden/random_sequences.inc"
};
constexpr std::uint64_t kDefaultRunHashes[] = {
#include "golden/default_runs.inc"
};

// FNV-1a over the bits of a run's outcome and the generator state after it.
class THash {
 public:
  void Add(std::uint64_t word) {
    for (int i = 0; i < 8; ++i, word >>= 8) value_ = (value_ ^ (word & 0xFF)) * 0x100000001B3;
  }
  void Add(double value) { Add(std::bit_cast<std::uint64_t>(value)); }
  void Add(const Outcome& outcome, const engine::TRandomSource& rng) {
    Add(std::uint64_t{outcome.moves.size()});
    for (const TAcceptedMove& m : outcome.moves) Add(m.X1), Add(m.X2), Add(m.F);
    Add(std::uint64_t{outcome.fault ? 1u + *outcome.fault : 0u});
    if (outcome.result) Add(outcome.result->X1), Add(outcome.result->X2), Add(outcome.result->F);
    Add(std::uint64_t{rng.State()});
  }
  std::uint64_t Value() const { return value_; }

 private:
  std::uint64_t value_ = 0xCBF29CE484222325;
};

// Checks the hashes against the golden ones, or writes them to ENGINE_GOLDEN_DIR/name.inc.
void CheckGolden(const char* name, const std::vector<std::uint64_t>& hashes,
                 std::span<const std::uint64_t> golden) {
  if (const char* dir = std::getenv("ENGINE_GOLDEN_DIR")) {
    ASSERT_FALSE(ISILISLEM_PORTABLE_EXTENDED) << "golden hashes come from the x87 build";
    const std::string path = std::string(dir) + "/" + name + ".inc";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(file) << path;
    std::fprintf(file, "// Written by anneal_differential_test.cpp on the x87 build; do not edit.\n");
    for (const std::uint64_t hash : hashes)
      std::fprintf(file, "0x%016llX,\n", static_cast<unsigned long long>(hash));
    std::fclose(file);
    return;
  }
  ASSERT_EQ(hashes.size(), golden.size());
  for (std::size_t i = 0; i < hashes.size(); ++i)
    EXPECT_EQ(hashes[i], golden[i]) << name << " " << i << " differs from the x87 build";
}

// Parameter sets that reach every region of the run: cold and warm, zero and negative
// temperatures, growing and vanishing cooling, tiny to enormous bounds.
TAnnealParams RandomParams(std::mt19937_64& gen) {
  const auto pick = [&](std::initializer_list<double> values) {
    return *(values.begin() +
             std::uniform_int_distribution<std::size_t>(0, values.size() - 1)(gen));
  };
  const auto wide = [&] {
    const double mantissa = std::uniform_real_distribution<double>(-10, 10)(gen);
    // A correctly rounded power of ten, the same on every processor.
    const std::string power = "1e" + std::to_string(std::uniform_int_distribution<int>(-320, 305)(gen));
    return mantissa * std::strtod(power.c_str(), nullptr);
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
  std::vector<std::uint64_t> hashes;
  for (int sequence = 0; sequence < 1000; ++sequence) {
    engine::TRandomSource fast, slow;
    THash hash;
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
      hash.Add(actual, fast);
    }
    hashes.push_back(hash.Value());
  }
  CheckGolden("random_sequences", hashes, kRandomSequenceHashes);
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
  std::vector<std::uint64_t> hashes;
  for (int run = 0; run < 3; ++run) {
    SCOPED_TRACE(run);
    const Outcome expected = plain::PlainAnneal(p, slow);
    const Outcome actual = Observe(p, fast);
    THash hash;
    hash.Add(actual, fast);
    hashes.push_back(hash.Value());
    ASSERT_EQ(actual.moves.size(), expected.moves.size());
    ASSERT_TRUE(actual.result && expected.result);
    EXPECT_TRUE(SameBits(actual.result->X1, expected.result->X1));
    EXPECT_TRUE(SameBits(actual.result->F, expected.result->F));
    EXPECT_EQ(fast.State(), slow.State());
  }
  CheckGolden("default_runs", hashes, kDefaultRunHashes);
}

}  // namespace

#include "engine/anneal.h"

#include <gtest/gtest.h>

namespace {

using engine::TRandomSource;

TEST(RandomSource, FirstNineDrawsOfTheSearch) {
  struct Draw {
    std::int32_t n, expected;
  };
  const Draw draws[] = {{100, 0},  {32767, 1028},  {100, 86}, {32767, 6637}, {32767, 8942},
                        {100, 67}, {32767, 10442}, {100, 16}, {32767, 12197}};
  TRandomSource rng;
  for (int i = 0; i < 9; ++i) {
    SCOPED_TRACE(testing::Message() << "draw " << i + 1);
    EXPECT_EQ(rng.NextBelow(draws[i].n), draws[i].expected);
  }
}

TEST(RandomSource, StartsAtZeroAndStepsBeforeDrawing) {
  TRandomSource rng;
  EXPECT_EQ(rng.State(), 0u);
  // Each draw comes from the state it has just stepped to, never from the one before: from
  // state 0 a draw-then-step generator would return 0, 0, 1028, 28213.
  const std::int32_t expected[] = {0, 1028, 28213, 6637};
  const std::uint32_t states[] = {1, 134775814, 3698175007, 870078620};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(rng.NextBelow(32767), expected[i]);
    EXPECT_EQ(rng.State(), states[i]);
  }
}

TEST(RandomSource, WrapsAt32BitsAndStaysBelowN) {
  // A full period visits every state once; sample it sparsely for the largest fraction draw.
  TRandomSource rng;
  std::int32_t largest = 0;
  for (int i = 0; i < 5'000'000; ++i) {
    const std::int32_t r = rng.NextBelow(32767);
    ASSERT_GE(r, 0);
    ASSERT_LT(r, 32767);
    largest = std::max(largest, r);
  }
  EXPECT_EQ(largest, 32766);
}

}  // namespace

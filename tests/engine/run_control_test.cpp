// The control overload of AnnealRun: progress published at the checkpoints, and a stop that
// keeps every delivered move and every draw made.
#include <gtest/gtest.h>

#include <limits>

#include "engine/anneal.h"
#include "run_outcome.h"

namespace {

using engine::TAcceptedMove;
using engine::TAnnealParams;
using engine::TRandomSource;
using engine::TRunControl;
using enginetest::Observe;
using enginetest::Outcome;
using enginetest::SameOutcome;

constexpr std::int32_t kStride = TRunControl::kStride;

constexpr TAnnealParams kDefaults{.Iterations = 10000,
                                  .CoolingFactor = 0.85,
                                  .LowerBound = -1,
                                  .UpperBound = 3,
                                  .StartTemperature = 500};
// A negative temperature accepts every candidate: move i is made in iteration i.
constexpr TAnnealParams kAllAccepted{.Iterations = 4 * kStride,
                                     .CoolingFactor = 0.85,
                                     .LowerBound = -1,
                                     .UpperBound = 1,
                                     .StartTemperature = -1e300};

TAnnealParams WithIterations(TAnnealParams params, std::int32_t iterations) {
  params.Iterations = iterations;
  return params;
}

// A run whose sink asks for a stop once `stopAtMove` moves have been delivered (0: before the
// run starts).
Outcome RunStoppingAt(const TAnnealParams& params, TRandomSource& rng, TRunControl& control,
                      std::size_t stopAtMove) {
  control.stopRequested = stopAtMove == 0;
  Outcome out;
  try {
    out.result = engine::AnnealRun(
        params, rng,
        [&](const TAcceptedMove& m) {
          out.moves.push_back(m);
          if (out.moves.size() == stopAtMove) control.stopRequested = true;
        },
        control);
  } catch (const engine::RunStopped&) {
    out.stopped = true;
  }
  return out;
}

TEST(RunControl, StopsAtTheNextCheckpoint) {
  struct Case {
    const char* name;
    TAnnealParams params;
    std::size_t stopAtMove;
    std::int32_t stoppedAt;  // iterations done when the run stops; 0: it runs to its end
  };
  const Case cases[] = {
      {"requested before the run: the first checkpoint", WithIterations(kDefaults, 200000), 0,
       kStride},
      {"requested in iteration 150000", kAllAccepted, 150001, 3 * kStride},
      {"requested in the iteration before a checkpoint", kAllAccepted, 2 * kStride, 2 * kStride},
      {"requested in the checkpoint's own iteration", kAllAccepted, 2 * kStride + 1, 3 * kStride},
      {"one iteration short of the end", WithIterations(kAllAccepted, 3 * kStride + 1),
       3 * kStride, 3 * kStride},
      {"requested in the last iteration: no checkpoint is left", kAllAccepted, 4 * kStride, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TRandomSource rng;
    TRunControl control;
    const Outcome out = RunStoppingAt(c.params, rng, control, c.stopAtMove);
    const std::int32_t done = c.stoppedAt ? c.stoppedAt : c.params.Iterations;
    EXPECT_EQ(out.stopped, c.stoppedAt != 0);
    EXPECT_EQ(control.iterationsDone, done);

    // The moves of exactly the iterations done, and exactly their draws.
    TRandomSource shorter;
    Outcome expected = Observe(WithIterations(c.params, done), shorter);
    if (out.stopped) expected.result.reset(), expected.stopped = true;
    EXPECT_TRUE(SameOutcome(out, expected));
    EXPECT_EQ(rng.State(), enginetest::StateAfter(4 + 5 * std::int64_t{done}));

    // The next run is a fresh run from that state.
    TRandomSource replay = enginetest::AfterDraws(4 + 5 * std::int64_t{done});
    EXPECT_TRUE(SameOutcome(Observe(kDefaults, rng), Observe(kDefaults, replay)));
    EXPECT_EQ(rng.State(), replay.State());
  }
}

TEST(RunControl, PublishesTheIterationsDone) {
  // Seen from the sink, move i (made in iteration i) finds the last checkpoint before it.
  const TAnnealParams params = WithIterations(kAllAccepted, 3 * kStride + 5);
  TRunControl control;
  std::vector<std::int32_t> seen;
  TRandomSource rng;
  engine::AnnealRun(
      params, rng, [&](const TAcceptedMove&) { seen.push_back(control.iterationsDone); }, control);
  ASSERT_EQ(seen.size(), static_cast<std::size_t>(params.Iterations));
  for (std::size_t i = 0; i < seen.size(); ++i)
    ASSERT_EQ(seen[i], static_cast<std::int32_t>(i) / kStride * kStride) << "move " << i;
  EXPECT_EQ(control.iterationsDone, params.Iterations);

  for (const std::int32_t none : {0, -7, std::numeric_limits<std::int32_t>::min()}) {
    TRunControl idle;
    idle.iterationsDone = 99;
    TRandomSource fresh;
    engine::AnnealRun(WithIterations(kDefaults, none), fresh, [](const TAcceptedMove&) {}, idle);
    EXPECT_EQ(idle.iterationsDone, 0) << none;
  }
}

TEST(RunControl, AControlThatNeverStopsChangesNothing) {
  const TAnnealParams cases[] = {
      WithIterations(kDefaults, 3 * kStride),
      WithIterations(kAllAccepted, 2 * kStride + 3),
      // An overflow fault after two checkpoints, in iteration 131142.
      {.Iterations = 1 << 20,
       .CoolingFactor = 0.85,
       .LowerBound = -1,
       .UpperBound = 1,
       .StartTemperature = -1e8},
  };
  for (const TAnnealParams& params : cases) {
    SCOPED_TRACE(params.Iterations);
    TRandomSource plain, followed;
    TRunControl control;
    for (int run = 0; run < 2; ++run) {
      const Outcome expected = Observe(params, plain);
      const Outcome actual = Observe(params, followed, &control);
      EXPECT_TRUE(SameOutcome(actual, expected)) << "run " << run;
      if (run == 0) {
        EXPECT_EQ(actual.fault.has_value(), params.StartTemperature == -1e8);
      }
      EXPECT_EQ(followed.State(), plain.State());
    }
  }
}

}  // namespace

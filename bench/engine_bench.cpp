// ns per iteration of the search, for the default run and for runs that accept every move,
// beside the plain transcription of the run that the tests compare against.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "engine/anneal.h"
#include "numeric/fpu_scope.h"
#include "plain_anneal.h"

namespace {

constexpr engine::TAnnealParams kDefault{.Iterations = 10'000'000,
                                         .CoolingFactor = 0.85,
                                         .LowerBound = -1,
                                         .UpperBound = 3,
                                         .StartTemperature = 500};
// A negative temperature accepts every candidate.
constexpr engine::TAnnealParams kAllAccepted{.Iterations = 10'000'000,
                                             .CoolingFactor = 0.85,
                                             .LowerBound = -1,
                                             .UpperBound = 1,
                                             .StartTemperature = -1e300};
// A huge positive temperature accepts every candidate too, each worse one through the exact
// acceptance test.
constexpr engine::TAnnealParams kWarmAccepted{.Iterations = 10'000'000,
                                              .CoolingFactor = 1,
                                              .LowerBound = -1,
                                              .UpperBound = 1,
                                              .StartTemperature = 1e300};

void Engine(benchmark::State& state, engine::TAnnealParams params) {
  params.Iterations = static_cast<std::int32_t>(state.range(0));
  benchmark::DoNotOptimize(&params);  // the window passes values only known at run time
  std::int64_t accepted = 0;
  for (auto _ : state) {
    engine::TRandomSource rng;
    const auto result = engine::AnnealRun(params, rng, [&](const engine::TAcceptedMove&) { ++accepted; });
    benchmark::DoNotOptimize(result);
  }
  state.counters["ns_per_iteration"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * params.Iterations,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["accepted"] = static_cast<double>(accepted) / static_cast<double>(state.iterations());
}

void Plain(benchmark::State& state, engine::TAnnealParams params) {
  params.Iterations = static_cast<std::int32_t>(state.range(0));
  benchmark::DoNotOptimize(&params);
  for (auto _ : state) {
    engine::TRandomSource rng;
    benchmark::DoNotOptimize(plain::PlainAnneal(params, rng));
  }
  state.counters["ns_per_iteration"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * params.Iterations,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// ns per objective value (ObjectiveF) at the points of the first 1,000,000 moves of a run that
// accepts every move, one after the other but independent; and the share of the run's moves
// whose value ObjectiveInDoubles leaves to the extended chain ("undecided").
void Objective(benchmark::State& state, engine::TAnnealParams params) {
  std::vector<std::pair<double, double>> points;
  points.reserve(1'000'000);
  std::int64_t moves = 0, undecided = 0;
  engine::TRandomSource rng;
  engine::AnnealRun(params, rng, [&](const engine::TAcceptedMove& move) {
    if (points.size() < points.capacity()) points.emplace_back(move.X1, move.X2);
    double F;
    ++moves;
    if (!engine::ObjectiveInDoubles(move.X1, move.X2, F)) ++undecided;
  });
  const numeric::FpuScope fpu;
  for (auto _ : state) {
    for (const auto& [a, b] : points) benchmark::DoNotOptimize(engine::ObjectiveF(a, b));
  }
  state.counters["ns_per_value"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * static_cast<double>(points.size()),
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["undecided"] = static_cast<double>(undecided) / static_cast<double>(moves);
}

BENCHMARK_CAPTURE(Engine, default_run, kDefault)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, all_accepted, kAllAccepted)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, warm_accepted, kWarmAccepted)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Objective, all_accepted, kAllAccepted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Objective, warm_accepted, kWarmAccepted)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Plain, default_run, kDefault)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Plain, all_accepted, kAllAccepted)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

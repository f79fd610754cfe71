// ns per iteration of the search, for the default run and for runs that accept every move,
// beside the plain transcription of the run that the tests compare against.
#include <benchmark/benchmark.h>

#include "engine/anneal.h"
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

BENCHMARK_CAPTURE(Engine, default_run, kDefault)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, all_accepted, kAllAccepted)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Engine, warm_accepted, kWarmAccepted)->Arg(10'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Plain, default_run, kDefault)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Plain, all_accepted, kAllAccepted)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

// RealToText against the C library's "%.15g" on the same values, plus the other conversions.
// Run: build/bin/bench_text --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include <benchmark/benchmark.h>

#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/number_text.h"

namespace {

// A mix like a long run's log, plus the extremes: coordinates near 1, objective values from
// hundreds down to tiny ones, whole numbers, powers of ten, subnormals, the largest doubles,
// zeros, and doubles with random bit patterns over the whole range.
const std::vector<double>& MixedValues() {
  static const std::vector<double> values = [] {
    std::vector<double> v;
    std::mt19937_64 random(7);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int i = 0; i < 4096; ++i) {
      switch (i % 8) {
        case 0:
        case 1:
          v.push_back(unit(random) * 2 - 0.5);  // X1, X2
          break;
        case 2:
          v.push_back(unit(random) * 557);  // F early in a run
          break;
        case 3:
          v.push_back(std::ldexp(unit(random), -static_cast<int>(random() % 60)));  // F late
          break;
        case 4:
          v.push_back(static_cast<double>(random() % 100000));  // whole numbers
          break;
        case 5: {
          const double extremes[] = {std::numeric_limits<double>::denorm_min(),
                                     std::numeric_limits<double>::max(),
                                     std::numeric_limits<double>::min(),
                                     1e16,
                                     1e-5,
                                     0.0,
                                     -1e300,
                                     562949953421312.5};
          v.push_back(extremes[(i / 8) % 8]);
          break;
        }
        default: {
          double d = std::bit_cast<double>(random());
          if (!std::isfinite(d)) d = 1.0;
          v.push_back(d);
        }
      }
    }
    return v;
  }();
  return values;
}

void BM_RealToText(benchmark::State& state) {
  const std::vector<double>& values = MixedValues();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = text::RealToText(values[i], '.');
    benchmark::DoNotOptimize(s);
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_RealToText);

void BM_Snprintf15g(benchmark::State& state) {
  const std::vector<double>& values = MixedValues();
  std::size_t i = 0;
  char buffer[32];
  for (auto _ : state) {
    const int n = std::snprintf(buffer, sizeof buffer, "%.15g", values[i]);
    std::string s(buffer, static_cast<std::size_t>(n));  // the same result type as RealToText
    benchmark::DoNotOptimize(s);
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_Snprintf15g);

void BM_ParseRealText(benchmark::State& state) {
  std::vector<std::string> texts;
  for (const double d : MixedValues()) texts.push_back(text::RealToText(d, '.'));
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(text::ParseRealText(texts[i], '.'));
    i = (i + 1) % texts.size();
  }
}
BENCHMARK(BM_ParseRealText);

void BM_FormatPattern(benchmark::State& state) {
  const std::vector<double>& values = MixedValues();
  std::size_t i = 0;
  for (auto _ : state) {
    std::string s = text::FormatPattern(values[i], "#,##0.###", '.', ',');
    benchmark::DoNotOptimize(s);
    i = (i + 1) % values.size();
  }
}
BENCHMARK(BM_FormatPattern);

}  // namespace

// ns per extended operation on ordinary operands (normal values near 1, as in a run), for the
// x87 unit, for PortableExtended and for its working form WorkingExtended, and the conversions
// the engine makes on every iteration.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "numeric/fpu_scope.h"
#include "numeric/portable_extended.h"
#include "numeric/working_extended.h"

namespace {

constexpr std::size_t kCount = 4096;

std::vector<double> Operands(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(-4, 4);
  std::vector<double> values(kCount);
  for (double& value : values) value = unit(random);
  return values;
}

template <typename T, typename Op>
void Binary(benchmark::State& state, Op op) {
  const numeric::FpuScope scope;
  const std::vector<double> a = Operands(1), b = Operands(2);
  std::vector<T> x(a.begin(), a.end()), y(b.begin(), b.end()), out(kCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) out[i] = op(x[i], y[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// double → extended → (+ double) → double, as C1 ← X1 + step is formed and stored.
template <typename T>
void StoreSum(benchmark::State& state) {
  const numeric::FpuScope scope;
  const std::vector<double> a = Operands(1), b = Operands(2);
  std::vector<T> y(b.begin(), b.end());
  std::vector<double> out(kCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i) out[i] = static_cast<double>(T(a[i]) + y[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The same for the working form in one step, as the run stores its candidates: the sum worked
// out in double arithmetic with a rounding test (SumToFiniteDouble).
void StoreSumAtOnce(benchmark::State& state) {
  const numeric::FpuScope scope;
  const std::vector<double> a = Operands(1), b = Operands(2);
  std::vector<numeric::WorkingExtended> y(b.begin(), b.end());
  std::vector<double> out(kCount);
  for (auto _ : state) {
    for (std::size_t i = 0; i < kCount; ++i)
      numeric::WorkingExtended::SumToFiniteDouble(a[i], y[i], out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.counters["ns_per_op"] = benchmark::Counter(
      static_cast<double>(state.iterations()) * kCount,
      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

const auto kAdd = [](auto a, auto b) { return a + b; };
const auto kMultiply = [](auto a, auto b) { return a * b; };
const auto kDivide = [](auto a, auto b) { return a / b; };

template <typename T>
void Register(const char* type) {
  const std::string prefix = type;
  benchmark::RegisterBenchmark((prefix + "_add").c_str(), Binary<T, decltype(kAdd)>, kAdd);
  benchmark::RegisterBenchmark((prefix + "_multiply").c_str(), Binary<T, decltype(kMultiply)>,
                               kMultiply);
  benchmark::RegisterBenchmark((prefix + "_divide").c_str(), Binary<T, decltype(kDivide)>, kDivide);
  benchmark::RegisterBenchmark((prefix + "_store_sum").c_str(), StoreSum<T>);
}

const bool kRegistered = [] {
#if defined(__x86_64__) && defined(__LDBL_MANT_DIG__) && __LDBL_MANT_DIG__ == 64
  Register<long double>("x87");
#endif
  Register<numeric::PortableExtended>("portable");
  Register<numeric::WorkingExtended>("working");
  benchmark::RegisterBenchmark("working_store_sum_at_once", StoreSumAtOnce);
  return true;
}();

}  // namespace

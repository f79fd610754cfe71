// Painting a chart that holds a million points (the moves of a run that accepts every
// candidate), on the offscreen platform; and the steps of it: the per-column reduction and the
// bulk append.
#include "engine/anneal.h"
#include "ui/chart.h"

#include <QApplication>
#include <QImage>

#include <benchmark/benchmark.h>

#include <map>
#include <vector>

namespace {

struct TMoves {
  std::vector<double> F, X1, X2;
};

// The accepted moves of a run with the given iterations; a negative temperature accepts all.
const TMoves& Moves(int iterations) {
  static std::map<int, TMoves> cache;
  auto [it, fresh] = cache.try_emplace(iterations);
  if (fresh) {
    engine::TRandomSource rng;
    const engine::TAnnealParams params{.Iterations = iterations,
                                       .CoolingFactor = 0.85,
                                       .LowerBound = -1,
                                       .UpperBound = 1,
                                       .StartTemperature = -1e300};
    engine::AnnealRun(params, rng, [&](const engine::TAcceptedMove& m) {
      it->second.F.push_back(m.F);
      it->second.X1.push_back(m.X1);
      it->second.X2.push_back(m.X2);
    });
  }
  return it->second;
}

// Chart1 (fixed axis 1 … 557, F) or Chart3 (automatic axis, X2), painted into an image.
void PaintChart(benchmark::State& state, bool functionChart) {
  const TMoves& moves = Moves(static_cast<int>(state.range(0)));
  TChart chart;
  chart.resize(functionChart ? 472 : 456, 250);
  chart.setLeftAxisPattern("#,##0,###");
  if (functionChart) {
    chart.setLeftAxisRange(1, 557);
    chart.series()->setValuePattern("##,###0,###");
    chart.series()->append(moves.F);
  } else {
    chart.series()->setColor(Qt::yellow);
    chart.series()->append(moves.X2);
  }
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    chart.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void ReduceToColumns(benchmark::State& state) {
  const TMoves& moves = Moves(static_cast<int>(state.range(0)));
  const chart::TValueMap x(0, moves.F.size() - 1.0, 40, 400);
  const chart::TValueMap y(1, 557, 220, 40);
  for (auto _ : state) benchmark::DoNotOptimize(chart::ReduceToColumns(moves.F, x, y));
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BulkAppend(benchmark::State& state) {
  const TMoves& moves = Moves(static_cast<int>(state.range(0)));
  TChart chart;
  for (auto _ : state) {
    chart.series()->clear();
    chart.series()->append(moves.F);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK_CAPTURE(PaintChart, fixed_axis_F, true)
    ->Arg(28)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintChart, automatic_axis_X2, false)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReduceToColumns)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(BulkAppend)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

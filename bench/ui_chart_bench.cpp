// Painting a chart on the offscreen platform: the moves of a run that accepts every candidate
// (28, 1,000 and 1,000,000 points), and 100,000,000 points of a random walk in several views;
// beside it what a plain widget would do instead, every point mapped and drawn as one polyline;
// the steps of it: the per-column reduction and appending, one by one and in bulk; and the
// memory the series' summary takes beside the values.
#include "engine/anneal.h"
#include "ui/chart/chart.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPolygonF>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <span>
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

// A random walk within 1 … 557, the left axis of Chart1.
const std::vector<double>& Walk(std::size_t count) {
  static std::map<std::size_t, std::vector<double>> cache;
  auto [it, fresh] = cache.try_emplace(count);
  if (fresh) {
    std::mt19937_64 generator(7);
    std::normal_distribution<double> step(0, 2);
    it->second.resize(count);
    double v = 279;
    for (double& value : it->second) value = v = std::clamp(v + step(generator), 1.0, 557.0);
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

// What a plain widget would do instead of the chart: map every point of Chart1's moves into the
// same plot and draw them as one polyline with the same pen, clipped to the plot; no axes, no
// legend, so it does less than the chart's whole paint above.
void PaintEveryPoint(benchmark::State& state) {
  const TMoves& moves = Moves(static_cast<int>(state.range(0)));
  TChart chart;
  chart.resize(472, 250);
  chart.setLeftAxisRange(1, 557);
  chart.series()->append(moves.F);
  const TChart::TPlotLayout layout = chart.plotLayout();
  const chart::TValueMap x = layout.xMap();
  const chart::TValueMap y = layout.yMap();
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    QPolygonF line(static_cast<qsizetype>(moves.F.size()));
    for (std::size_t i = 0; i < moves.F.size(); ++i)
      line[static_cast<qsizetype>(i)] =
          QPointF(x.transform(static_cast<double>(i)), y.transform(moves.F[i]));
    QPainter painter(&image);
    painter.setClipRect(layout.front);
    painter.setPen(QPen(Qt::red, 1));
    painter.drawPolyline(line);
    benchmark::DoNotOptimize(image.constBits());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The view's bottom axis from part `from` to part `to` of every index.
void ZoomBottomAxis(TChart& chart, double from, double to) {
  const TChart::TPlotLayout layout = chart.plotLayout();
  chart.zoomTo(layout.bottomMax * from, layout.bottomMax * to, layout.leftMin, layout.leftMax);
}

// The summary's bytes in percent of the values' bytes, after appending the walk in the chunks
// of a run (65,536 points).
void SummaryMemory(benchmark::State& state) {
  const std::vector<double>& values = Walk(static_cast<std::size_t>(state.range(0)));
  TLineSeries series;
  for (auto _ : state) {
    series.clear();
    for (std::size_t i = 0; i < values.size(); i += 65'536)
      series.append(std::span(values).subspan(i, std::min<std::size_t>(65'536, values.size() - i)));
  }
  state.counters["summary_percent"] =
      100.0 * series.summary().memoryBytes() / (series.values().size() * sizeof(double));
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

// Chart1 holding the walk, in a view given as parts of the bottom axis (from, to); the whole
// axis when both are 0.
void PaintLarge(benchmark::State& state, double from, double to) {
  const std::vector<double>& values = Walk(static_cast<std::size_t>(state.range(0)));
  TChart chart;
  chart.resize(472, 250);
  chart.setLeftAxisRange(1, 557);
  chart.series()->append(values);
  if (from != 0 || to != 0) ZoomBottomAxis(chart, from, to);
  QImage image(chart.size(), QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    chart.render(&image);
    benchmark::DoNotOptimize(image.constBits());
  }
}

BENCHMARK_CAPTURE(PaintChart, fixed_axis_F, true)
    ->Arg(28)
    ->Arg(1'000)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintChart, automatic_axis_X2, false)
    ->Arg(1'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(PaintEveryPoint)->Arg(1'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintLarge, full, 0, 0)->Arg(100'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintLarge, middle_tenth, 0.45, 0.55)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintLarge, thousand_points, 0.5, 0.50001)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(PaintLarge, last_hundredth, 0.99, 1)
    ->Arg(100'000'000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(ReduceToColumns)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
void AppendOneByOne(benchmark::State& state) {
  const TMoves& moves = Moves(static_cast<int>(state.range(0)));
  TChart chart;
  for (auto _ : state) {
    chart.series()->clear();
    for (const double v : moves.F) chart.series()->append(v);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BulkAppend)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(AppendOneByOne)->Arg(1'000'000)->Unit(benchmark::kMillisecond);
BENCHMARK(SummaryMemory)->Arg(1'000)->Arg(1'000'000)->Arg(100'000'000)->Iterations(1)->Repetitions(1);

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

// The geometry of a line chart, free of widgets: value-to-pixel maps, axis ticks, the reduction
// of many samples to a few points per pixel column, and clipping to the plot area.
//
// Painting many points follows Qwt's line path: the samples are mapped to pixels, each pixel
// column keeps only its first, lowest, highest and last point, the polyline is clipped to the
// plot area and drawn in one call. A series summary (summary.h) lets the reduction take
// whole blocks of samples at once; the points it keeps are the same.
#pragma once

#include "ui/chart/summary.h"

#include <QPointF>
#include <QPolygonF>
#include <QRectF>

#include <cstddef>
#include <span>
#include <vector>

namespace chart {

// Maps a value interval [s1, s2] linearly onto a pixel interval [p1, p2]. An empty value
// interval (s1 == s2) keeps the scale 1, as Qwt's QwtScaleMap does: s1 maps to p1 and other
// values lie at their distance from it. The difference v − s1 is formed on halved operands, so
// it stays finite over the whole double range (−1e308 … 1e308 does not overflow).
class TValueMap {
 public:
  TValueMap() = default;
  TValueMap(double s1, double s2, double p1, double p2);

  double transform(double value) const { return p1_ + (0.5 * value - halfS1_) * factor_; }
  // The value at a pixel: the inverse of transform, up to rounding; may overflow to ±inf.
  double invert(double pixel) const { return 2 * ((pixel - p1_) / factor_ + halfS1_); }

 private:
  double halfS1_ = 0;
  double p1_ = 0;
  double factor_ = 2;  // pixels per halved value unit
};

// Tick values for an axis from min to max with at most maxCount intervals: the step is the
// smallest of 1, 2, 5 times a power of ten that is at least (max − min) / maxCount and at least
// minStep; the ticks are the multiples of the step inside [min, max], ascending. No ticks for
// an empty or reversed interval, non-finite ends, or maxCount < 1.
std::vector<double> AxisTicks(double min, double max, int maxCount, double minStep = 0);

// An axis' view [min, max] moved, its span kept, so that it holds data [low, high]: at least a
// tenth of the view, or all of the data where that is narrower (a single value included); it
// stops at that edge. Returns the new low end; min itself where the data or the span is not
// finite.
double KeptOnData(double min, double max, double low, double high);

// Maps the samples (x = index, y = value) to pixels and keeps, per pixel column (x rounded to a
// whole pixel), the first, lowest, highest and last point in that order, leaving out repeats of
// the point just kept. Non-finite values are left out; mapped y is held within ±1e12 so that
// clipping stays exact to far below a pixel while never meeting an infinity.
std::vector<QPointF> ReduceToColumns(std::span<const double> values, const TValueMap& xMap,
                                     const TValueMap& yMap);

// The same points as ReduceToColumns gives for the samples first … last of values (each at its
// own index), found through summary, which must describe values. Whole blocks of samples that
// fall into one pixel column are taken from the summary, so the work grows with the number of
// columns, not of samples.
std::vector<QPointF> ReduceToColumns(std::span<const double> values, const TSeriesSummary& summary,
                                     std::size_t first, std::size_t last, const TValueMap& xMap,
                                     const TValueMap& yMap);

// The samples whose points can show inside the columns left … right: from the last sample left
// of them to the first sample right of them (both included), within 0 … count − 1. Reducing only
// these and clipping gives the same pieces inside left … right as reducing every sample.
struct TSampleRange {
  std::size_t first = 0;
  std::size_t last = 0;
};
TSampleRange VisibleSamples(std::size_t count, const TValueMap& xMap, double left, double right);

// Clips a polyline to a rectangle (edges included), segment by segment (Liang–Barsky).
// Returns the visible pieces; a piece continues as long as consecutive segments stay visible.
std::vector<QPolygonF> ClipPolyline(std::span<const QPointF> points, const QRectF& rect);

}  // namespace chart

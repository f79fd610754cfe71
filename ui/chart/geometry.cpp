#include "ui/chart/geometry.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <utility>

namespace chart {
TValueMap::TValueMap(double s1, double s2, double p1, double p2) : halfS1_(0.5 * s1), p1_(p1) {
  const double span = 0.5 * s2 - halfS1_;
  const double factor = (p2 - p1) / span;
  // An empty (or subnormal) interval keeps scale 1, which is 2 per halved unit.
  factor_ = span != 0 && std::isfinite(factor) ? factor : 2;
}

std::vector<double> AxisTicks(double min, double max, int maxCount, double minStep) {
  std::vector<double> ticks;
  if (!(min < max) || !std::isfinite(min) || !std::isfinite(max) || maxCount < 1) return ticks;

  // The step: at least the interval shared out over maxCount (halved operands keep the
  // difference finite), rounded up to the 1-2-5 sequence. log10 may land one decade low at an
  // exact power; the factor 10 in the list then still gives the right step.
  const double raw = std::max((0.5 * max - 0.5 * min) / maxCount * 2, minStep);
  if (!(raw > 0) || !std::isfinite(raw)) return ticks;
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 0;
  for (const double m : {1.0, 2.0, 5.0, 10.0}) {
    if (decade * m >= raw) {
      step = decade * m;
      break;
    }
  }
  if (!(step > 0) || !std::isfinite(step)) return ticks;

  // Whole multiples of the step, each computed from its own multiplier so that no error piles
  // up; the small slack keeps ends such as 0.3 / 0.1 = 2.9999999999999996 inside. Adding 0
  // turns a −0 multiple into 0. The count is bounded even where the multipliers lose precision.
  const double first = std::ceil(min / step - 1e-9);
  const double last = std::floor(max / step + 1e-9);
  for (int i = 0; i <= maxCount + 1 && first + i <= last; ++i) {
    const double tick = (first + i) * step + 0.0;
    if (ticks.empty() || tick > ticks.back()) ticks.push_back(tick);
  }
  return ticks;
}

double KeptOnData(double min, double max, double low, double high) {
  const double span = max - min;
  if (!std::isfinite(span) || !std::isfinite(low) || !std::isfinite(high) || !(low <= high))
    return min;
  // The share of the view that must show data, and the low ends that keep it.
  const double need = std::min(0.1 * span, high - low);
  const double lowest = low + need - span;
  const double highest = high - need;
  if (!std::isfinite(lowest) || !std::isfinite(highest)) return min;
  return std::clamp(min, lowest, highest);
}

namespace {

constexpr double kFarRow = 1e12;
constexpr double kFarColumn = 1e9;

// The pixel column of sample index: x rounded to a whole pixel, floor(x + 0.5) held within int
// range, without a library call.
int Column(const TValueMap& xMap, std::size_t index) {
  const double x =
      std::clamp(xMap.transform(static_cast<double>(index)) + 0.5, -kFarColumn, kFarColumn);
  const int c = static_cast<int>(x);
  return c > x ? c - 1 : c;
}

// The points of each pixel column in turn, from runs of samples known by the rows of their
// first, lowest, highest and last sample.
class TColumnPoints {
 public:
  explicit TColumnPoints(const TValueMap& yMap, std::size_t expected) : yMap_(yMap) {
    out_.reserve(std::min<std::size_t>(expected, 8192));
  }

  // The mapped y of a finite value, held within ±kFarRow.
  double row(double value) const { return std::clamp(yMap_.transform(value), -kFarRow, kFarRow); }

  void add(int c, double first, double low, double high, double last) {
    if (open_ && c == column_) {
      low_ = std::min(low_, low);
      high_ = std::max(high_, high);
      last_ = last;
      return;
    }
    if (open_) flush();
    open_ = true;
    column_ = c;
    first_ = first;
    low_ = low;
    high_ = high;
    last_ = last;
  }

  std::vector<QPointF> take() {
    if (open_) flush();
    open_ = false;
    return std::move(out_);
  }

 private:
  void keep(double y) {
    if (out_.empty() || out_.back().x() != column_ || out_.back().y() != y)
      out_.emplace_back(column_, y);
  }
  void flush() {
    keep(first_);
    keep(low_);
    keep(high_);
    keep(last_);
  }

  TValueMap yMap_;
  std::vector<QPointF> out_;
  int column_ = 0;
  double first_ = 0, low_ = 0, high_ = 0, last_ = 0;
  bool open_ = false;
};

}  // namespace

std::vector<QPointF> ReduceToColumns(std::span<const double> values, const TValueMap& xMap,
                                     const TValueMap& yMap) {
  TColumnPoints points(yMap, values.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (!std::isfinite(v)) continue;
    const double y = points.row(v);
    points.add(Column(xMap, i), y, y, y, y);
  }
  return points.take();
}

std::vector<QPointF> ReduceToColumns(std::span<const double> values, const TSeriesSummary& summary,
                                     std::size_t first, std::size_t last, const TValueMap& xMap,
                                     const TValueMap& yMap) {
  if (values.empty() || first > last) return {};
  last = std::min(last, values.size() - 1);
  TColumnPoints points(yMap, last - first + 1);
  const int levels = summary.levelCount();
  constexpr std::size_t kSmallest = std::size_t{1} << TSeriesSummary::kFirstLevel;

  std::size_t i = first;
  while (i <= last) {
    // The largest block of the summary that starts at i, ends by last and lies in one column;
    // a block with some non-finite values is looked at in its halves.
    bool taken = false;
    if (i % kSmallest == 0 && levels > 0) {
      const int aligned =
          i == 0 ? levels - 1 : std::countr_zero(i) - TSeriesSummary::kFirstLevel;
      const int c = Column(xMap, i);
      for (int k = std::min(levels - 1, aligned); k >= 0 && !taken; --k) {
        const int shift = TSeriesSummary::kFirstLevel + k;
        const std::size_t size = std::size_t{1} << shift;
        const std::span<const TSeriesSummary::TBlock> blocks = summary.level(k);
        const std::size_t j = i >> shift;
        if (j >= blocks.size() || last - i < size - 1) continue;
        const TSeriesSummary::TBlock block = blocks[j];
        if (!block.allFinite() && !block.noneFinite()) continue;
        if (Column(xMap, i + size - 1) != c) continue;
        if (block.allFinite()) {
          // The map is monotonic, so the lowest and highest value give the extreme rows.
          const double a = points.row(block.low);
          const double b = points.row(block.high);
          points.add(c, points.row(values[i]), std::min(a, b), std::max(a, b),
                     points.row(values[i + size - 1]));
        }
        i += size;
        taken = true;
      }
    }
    if (taken) continue;
    const double v = values[i];
    if (std::isfinite(v)) {
      const double y = points.row(v);
      points.add(Column(xMap, i), y, y, y, y);
    }
    ++i;
  }
  return points.take();
}

TSampleRange VisibleSamples(std::size_t count, const TValueMap& xMap, double left, double right) {
  if (count == 0) return {};
  const double lastIndex = static_cast<double>(count - 1);
  // A first guess from the inverse map, then corrected so that the first sample lies in a
  // column left of left and the last in one right of right (or they are the ends).
  const auto index = [&](double pixel, double offset) {
    const double i = xMap.invert(pixel) + offset;
    return static_cast<std::size_t>(std::isnan(i) ? 0 : std::clamp(i, 0.0, lastIndex));
  };
  TSampleRange range{index(left - 1, -1), index(right + 1, 2)};
  while (range.first > 0 && Column(xMap, range.first) >= left) --range.first;
  while (range.last + 1 < count && Column(xMap, range.last) <= right) ++range.last;
  if (range.last < range.first) range.last = range.first;
  return range;
}

namespace {

// Liang–Barsky: narrows [t0, t1] of the segment a + t·(b − a) to the part inside rect.
bool ClipSegment(const QPointF& a, const QPointF& b, const QRectF& rect, double& t0, double& t1) {
  t0 = 0;
  t1 = 1;
  const double dx = b.x() - a.x();
  const double dy = b.y() - a.y();
  // Each edge is p · t ≤ q.
  const auto edge = [&](double p, double q) {
    if (p == 0) return q >= 0;
    const double t = q / p;
    if (p < 0) {
      if (t > t1) return false;
      t0 = std::max(t0, t);
    } else {
      if (t < t0) return false;
      t1 = std::min(t1, t);
    }
    return true;
  };
  return edge(-dx, a.x() - rect.left()) && edge(dx, rect.right() - a.x()) &&
         edge(-dy, a.y() - rect.top()) && edge(dy, rect.bottom() - a.y());
}

}  // namespace

std::vector<QPolygonF> ClipPolyline(std::span<const QPointF> points, const QRectF& rect) {
  std::vector<QPolygonF> pieces;
  bool continuing = false;  // the last piece ends at the previous point, unclipped
  for (std::size_t i = 1; i < points.size(); ++i) {
    const QPointF& a = points[i - 1];
    const QPointF& b = points[i];
    double t0, t1;
    if (!ClipSegment(a, b, rect, t0, t1)) {
      continuing = false;
      continue;
    }
    // A point computed on an edge may miss it by a rounding error; it is put back onto it.
    const auto at = [&](double t) {
      const QPointF p = a + t * (b - a);
      return QPointF(std::clamp(p.x(), rect.left(), rect.right()),
                     std::clamp(p.y(), rect.top(), rect.bottom()));
    };
    const QPointF end = t1 == 1 ? b : at(t1);
    if (continuing && t0 == 0) {
      pieces.back() << end;
    } else {
      pieces.push_back(QPolygonF{t0 == 0 ? a : at(t0), end});
    }
    continuing = t1 == 1;
  }
  return pieces;
}

}  // namespace chart

#include "ui/chart_geometry.h"

#include <algorithm>
#include <cmath>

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

std::vector<QPointF> ReduceToColumns(std::span<const double> values, const TValueMap& xMap,
                                     const TValueMap& yMap) {
  constexpr double kFar = 1e12;
  constexpr double kFarColumn = 1e9;
  std::vector<QPointF> out;
  out.reserve(std::min<std::size_t>(values.size(), 8192));

  int column = 0;
  double first = 0, low = 0, high = 0, last = 0;
  bool open = false;
  const auto keep = [&](double y) {
    if (out.empty() || out.back().x() != column || out.back().y() != y) out.emplace_back(column, y);
  };
  const auto flush = [&] {
    keep(first);
    keep(low);
    keep(high);
    keep(last);
  };

  for (std::size_t i = 0; i < values.size(); ++i) {
    const double v = values[i];
    if (!std::isfinite(v)) continue;
    const double y = std::clamp(yMap.transform(v), -kFar, kFar);
    // Round x to its column: floor(x + 0.5) within int range, without a library call.
    const double x =
        std::clamp(xMap.transform(static_cast<double>(i)) + 0.5, -kFarColumn, kFarColumn);
    int c = static_cast<int>(x);
    if (c > x) --c;

    if (open && c == column) {
      low = std::min(low, y);
      high = std::max(high, y);
      last = y;
      continue;
    }
    if (open) flush();
    open = true;
    column = c;
    first = low = high = last = y;
  }
  if (open) flush();
  return out;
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

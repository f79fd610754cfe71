#include "ui/chart.h"

#include "text/number_text.h"
#include "ui/regional.h"

#include <qdrawutil.h>
#include <QLocale>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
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

// ---------------------------------------------------------------------------------------------

TLineSeries::TLineSeries(TChart* chart)
    : QObject(chart),
      chart_(chart),
      minimum_(std::numeric_limits<double>::quiet_NaN()),
      maximum_(std::numeric_limits<double>::quiet_NaN()) {}

int TLineSeries::count() const {
  return static_cast<int>(std::min<std::size_t>(values_.size(), std::numeric_limits<int>::max()));
}

double TLineSeries::value(int index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= values_.size())
    return std::numeric_limits<double>::quiet_NaN();
  return values_[static_cast<std::size_t>(index)];
}

void TLineSeries::clear() {
  std::vector<double>().swap(values_);
  minimum_ = maximum_ = std::numeric_limits<double>::quiet_NaN();
  changed();
}

void TLineSeries::take(double value) {
  if (!std::isfinite(value)) return;
  if (std::isnan(minimum_)) {
    minimum_ = maximum_ = value;
  } else {
    minimum_ = std::min(minimum_, value);
    maximum_ = std::max(maximum_, value);
  }
}

void TLineSeries::append(double value) {
  if (values_.size() >= kCapacity) return;
  values_.push_back(value);
  take(value);
  changed();
}

void TLineSeries::append(std::span<const double> values) {
  values = values.first(std::min(values.size(), kCapacity - values_.size()));
  values_.insert(values_.end(), values.begin(), values.end());
  for (const double v : values) take(v);
  changed();
}

void TLineSeries::setColor(const QColor& color) {
  color_ = color;
  changed();
}

void TLineSeries::setValuePattern(std::string pattern) {
  valuePattern_ = std::move(pattern);
  changed();
}

void TLineSeries::changed() {
  chart_->update();
}

// ---------------------------------------------------------------------------------------------

namespace {

constexpr int kMargin = 4;        // between the chart's edge and its content
constexpr int kTickLength = 4;    // axis tick marks, outwards
constexpr int kLabelGap = 2;      // between a tick mark and its label
constexpr int kLegendPad = 3;     // inside the legend frame
constexpr int kSymbolWidth = 14;  // the line sample in a legend row
constexpr int kLegendGap = 8;     // between plot and legend

// An automatic axis around a single value: one unit either side, or 1/128 of the value for
// large ones; a side that would overflow stays at the value.
std::pair<double, double> Widened(double value) {
  const double pad = std::max(1.0, std::abs(value) / 128);
  double low = value - pad;
  double high = value + pad;
  if (!std::isfinite(low)) low = value;
  if (!std::isfinite(high)) high = value;
  return {low, high};
}

// The text, or its start and an ellipsis when it is wider than width.
QString Fitted(const QFontMetrics& fm, const QString& text, int width) {
  return fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
}

}  // namespace

TChart::TChart(QWidget* parent)
    : QWidget(parent),
      series_(new TLineSeries(this)),
      decimalSeparator_(RegionalSeparators(QLocale::system()).decimal),
      thousandsSeparator_(RegionalSeparators(QLocale::system()).thousands) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void TChart::setTitle(const QString& title) {
  title_ = title;
  update();
}

void TChart::setLeftAxisRange(double min, double max) {
  leftAutomatic_ = false;
  leftFixedMin_ = min;
  leftFixedMax_ = max;
  update();
}

void TChart::setLeftAxisAutomatic() {
  leftAutomatic_ = true;
  update();
}

void TChart::setLeftAxisPattern(std::string pattern) {
  leftPattern_ = std::move(pattern);
  update();
}

void TChart::setBottomAxisPattern(std::string pattern) {
  bottomPattern_ = std::move(pattern);
  update();
}

void TChart::setSeparators(char32_t decimalSeparator, char32_t thousandsSeparator) {
  decimalSeparator_ = decimalSeparator;
  thousandsSeparator_ = thousandsSeparator;
  update();
}

void TChart::setDepthPercent(int percent) {
  depthPercent_ = std::clamp(percent, 0, 100);
  update();
}

QString TChart::formatNumber(double value, const std::string& pattern) const {
  return QString::fromStdString(
      text::FormatPattern(value, pattern, decimalSeparator_, thousandsSeparator_));
}

QString TChart::legendRowText(int row) const {
  return formatNumber(series_->value(row), series_->valuePattern()) + QLatin1Char(' ');
}

TChart::TPlotLayout TChart::plotLayout() const {
  TPlotLayout layout;
  const QFontMetrics fm = fontMetrics();
  const int count = series_->count();

  int top = kMargin;
  if (!title_.isEmpty()) {
    layout.title = QRect(kMargin, kMargin, width() - 2 * kMargin, fm.height() + 4);
    top = layout.title.bottom() + 1;
  }
  const int bottom = height() - kMargin - (kTickLength + kLabelGap + fm.height());
  int right = width() - kMargin;

  // Legend: as many rows as fit beside the plot, from the first point on.
  const int rowsThatFit = std::max(0, (bottom - top - 2 * kLegendPad) / fm.height());
  layout.legendRows = std::min(count, rowsThatFit);
  if (layout.legendRows > 0) {
    int textWidth = 0;
    for (int row = 0; row < layout.legendRows; ++row)
      textWidth = std::max(textWidth, fm.horizontalAdvance(legendRowText(row)));
    // Huge values have long texts; the legend takes at most a third of the chart and cuts them.
    textWidth = std::min(textWidth, std::max(0, width() / 3 - (2 * kLegendPad + kSymbolWidth + 4)));
    const int legendWidth = 2 * kLegendPad + kSymbolWidth + 4 + textWidth;
    layout.legend = QRect(right - legendWidth, top, legendWidth,
                          layout.legendRows * fm.height() + 2 * kLegendPad);
    right = layout.legend.left() - kLegendGap;
  }

  // The 3D depth: a share of the chart's smaller side, seen at 45° (the receding edge halved).
  layout.depth =
      static_cast<int>(std::lround(depthPercent_ / 100.0 * std::min(width(), height()) / 2));
  const int frontTop = top + layout.depth;
  const int frontHeight = std::max(1, bottom - frontTop);

  // Left axis: fixed, or following the data (no ticks while there is none).
  if (!leftAutomatic_) {
    layout.leftMin = leftFixedMin_;
    layout.leftMax = leftFixedMax_;
  } else if (count > 0 && !std::isnan(series_->minimum())) {
    layout.leftMin = series_->minimum();
    layout.leftMax = series_->maximum();
    if (layout.leftMin == layout.leftMax)
      std::tie(layout.leftMin, layout.leftMax) = Widened(layout.leftMin);
  }
  if (!leftAutomatic_ || count > 0) {
    // Labels one and a half text lines apart at the closest.
    layout.leftTicks =
        chart::AxisTicks(layout.leftMin, layout.leftMax, frontHeight * 2 / (3 * fm.height()));
  }
  for (const double tick : layout.leftTicks)
    layout.leftLabelWidth =
        std::max(layout.leftLabelWidth, fm.horizontalAdvance(formatNumber(tick, leftPattern_)));
  layout.leftLabelWidth = std::min(layout.leftLabelWidth, width() / 4);  // cut beyond that

  const int left = kMargin + layout.leftLabelWidth + kLabelGap + kTickLength;
  layout.front = QRect(left, frontTop, std::max(1, right - layout.depth - left), frontHeight);

  // Bottom axis: the point indices, labels at least three average characters apart.
  if (count > 1) {
    layout.bottomMin = 0;
    layout.bottomMax = count - 1;
  } else {
    std::tie(layout.bottomMin, layout.bottomMax) = Widened(0);
  }
  if (count > 0) {
    const int widest =
        std::max(fm.horizontalAdvance(formatNumber(layout.bottomMax, bottomPattern_)),
                 fm.horizontalAdvance(formatNumber(layout.bottomMin, bottomPattern_)));
    const int spacing = widest + 3 * fm.averageCharWidth();
    for (const double tick :
         chart::AxisTicks(layout.bottomMin, layout.bottomMax, layout.front.width() / spacing, 1)) {
      if (tick >= 0 && tick <= count - 1) layout.bottomTicks.push_back(tick);
    }
  }
  return layout;
}

void TChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TPlotLayout layout = plotLayout();

  painter.fillRect(rect(), palette().color(QPalette::Window));
  qDrawShadePanel(&painter, rect(), palette(), false, 1);
  if (!layout.title.isEmpty()) {
    painter.setPen(QColor(Qt::blue));
    painter.drawText(layout.title, Qt::AlignCenter, title_);
  }
  paintWalls(painter, layout);
  paintAxes(painter, layout);
  paintSeries(painter, layout);
  paintLegend(painter, layout);
}

void TChart::paintWalls(QPainter& painter, const TPlotLayout& layout) const {
  const QRect& f = layout.front;
  const QRect b = layout.back();
  const QPoint shift(layout.depth, -layout.depth);
  const QColor wallColor = palette().color(QPalette::Base);
  const QColor edgeColor = palette().color(QPalette::Dark);

  painter.setPen(edgeColor);
  painter.setBrush(wallColor);
  if (layout.depth > 0) {
    const QPoint leftWall[] = {f.topLeft(), b.topLeft(), b.bottomLeft(), f.bottomLeft()};
    painter.drawPolygon(leftWall, 4);
    const QPoint floor[] = {f.bottomLeft(), b.bottomLeft(), b.bottomRight(), f.bottomRight()};
    painter.drawPolygon(floor, 4);
  }
  // The back wall is left unfilled: only its frame is drawn.
  painter.setBrush(Qt::NoBrush);
  painter.drawRect(b.adjusted(0, 0, -1, -1));

  // Grid lines on the back wall, continued across the left wall and the floor.
  QPen grid(palette().color(QPalette::Mid));
  grid.setStyle(Qt::DotLine);
  painter.setPen(grid);
  const chart::TValueMap y(layout.leftMin, layout.leftMax, f.bottom(), f.top());
  for (const double tick : layout.leftTicks) {
    const QPoint at(f.left(), static_cast<int>(std::lround(y.transform(tick))));
    painter.drawLine(at, at + shift);
    painter.drawLine(at + shift, QPoint(b.right(), at.y() - layout.depth));
  }
  const chart::TValueMap x(layout.bottomMin, layout.bottomMax, f.left(), f.right());
  for (const double tick : layout.bottomTicks) {
    const QPoint at(static_cast<int>(std::lround(x.transform(tick))), f.bottom());
    painter.drawLine(at, at + shift);
    painter.drawLine(at + shift, QPoint(at.x() + layout.depth, b.top()));
  }
}

void TChart::paintAxes(QPainter& painter, const TPlotLayout& layout) const {
  const QRect& f = layout.front;
  const QFontMetrics fm = fontMetrics();
  painter.setPen(palette().color(QPalette::WindowText));
  painter.drawLine(f.bottomLeft(), f.topLeft());
  painter.drawLine(f.bottomLeft(), f.bottomRight());

  const chart::TValueMap y(layout.leftMin, layout.leftMax, f.bottom(), f.top());
  for (const double tick : layout.leftTicks) {
    const int at = static_cast<int>(std::lround(y.transform(tick)));
    painter.drawLine(f.left() - kTickLength, at, f.left() - 1, at);
    const QRect label(kMargin, at - fm.height() / 2, layout.leftLabelWidth, fm.height());
    const QString text = Fitted(fm, formatNumber(tick, leftPattern_), label.width());
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, text);
  }

  const chart::TValueMap x(layout.bottomMin, layout.bottomMax, f.left(), f.right());
  for (const double tick : layout.bottomTicks) {
    const int at = static_cast<int>(std::lround(x.transform(tick)));
    painter.drawLine(at, f.bottom() + 1, at, f.bottom() + kTickLength);
    const QString text = formatNumber(tick, bottomPattern_);
    const int w = fm.horizontalAdvance(text);
    painter.drawText(
        QRect(at - w / 2 - 1, f.bottom() + kTickLength + kLabelGap, w + 2, fm.height()),
        Qt::AlignCenter, text);
  }
}

void TChart::paintSeries(QPainter& painter, const TPlotLayout& layout) const {
  if (series_->count() < 2) return;
  const QRect& f = layout.front;
  const chart::TValueMap x(layout.bottomMin, layout.bottomMax, f.left(), f.right());
  const chart::TValueMap y(layout.leftMin, layout.leftMax, f.bottom(), f.top());
  const std::vector<QPointF> line = chart::ReduceToColumns(series_->values(), x, y);

  painter.save();
  painter.setClipRect(f);
  painter.setPen(QPen(series_->color(), 1));
  const QRectF area(f.left(), f.top(), f.width() - 1, f.height() - 1);
  for (const QPolygonF& piece : chart::ClipPolyline(line, area)) painter.drawPolyline(piece);
  painter.restore();
}

void TChart::paintLegend(QPainter& painter, const TPlotLayout& layout) const {
  if (layout.legendRows == 0) return;
  const QFontMetrics fm = fontMetrics();
  painter.setPen(palette().color(QPalette::WindowText));
  painter.setBrush(Qt::white);
  painter.drawRect(layout.legend.adjusted(0, 0, -1, -1));
  for (int row = 0; row < layout.legendRows; ++row) {
    const int top = layout.legend.top() + kLegendPad + row * fm.height();
    const int mid = top + fm.height() / 2;
    const int left = layout.legend.left() + kLegendPad;
    painter.setPen(series_->color());
    painter.drawLine(left + 1, mid, left + kSymbolWidth - 2, mid);
    painter.setPen(Qt::black);
    const int textLeft = left + kSymbolWidth + 4;
    const QRect box(textLeft, top, layout.legend.right() - kLegendPad + 1 - textLeft, fm.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     Fitted(fm, legendRowText(row), box.width()));
  }
}

/*
 * Draws the chart in two stages: plotLayout() works out every rectangle, axis range, tick list and
 * label width for the current size, font and series, and paintEvent() then paints from that
 * layout. The layout is rebuilt on every paint rather than stored, so each setter only stores its
 * value and calls update(). The layout is built in a fixed order: title at the top, legend at the
 * right, then the 3D depth, then the left label width, which decides where the front face starts.
 * Every number shown goes through text::FormatPattern with the chart's own separators.
 */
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
  // Examples: 0 gives −1…1, and 1000 gives pad 7.8125 and 992.1875…1007.8125.
  const double pad = std::max(1.0, std::abs(value) / 128);
  double low = value - pad;
  double high = value + pad;
  // Near the double limit, value ± pad overflows to infinity; that side then stays at the value.
  if (!std::isfinite(low)) low = value;
  if (!std::isfinite(high)) high = value;
  return {low, high};
}

// The text, or its start and an ellipsis when it is wider than width.
QString Fitted(const QFontMetrics& fm, const QString& text, int width) {
  // elidedText is called only when the text does not already fit.
  return fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
}

}  // namespace

TChart::TChart(QWidget* parent)
    : QWidget(parent),
      series_(new TLineSeries(this)),
      decimalSeparator_(RegionalSeparators(QLocale::system()).decimal),
      thousandsSeparator_(RegionalSeparators(QLocale::system()).thousands) {
  // paintEvent fills the whole rectangle itself, so Qt need not clear the background before it
  // paints.
  setAttribute(Qt::WA_OpaquePaintEvent);
  // qOverload<> selects the no-argument update() among QWidget's overloads.
  connect(series_, &TLineSeries::changed, this, qOverload<>(&QWidget::update));
}

chart::TValueMap TChart::TPlotLayout::xMap() const {
  return chart::TValueMap(bottomMin, bottomMax, front.left(), front.right());
}

chart::TValueMap TChart::TPlotLayout::yMap() const {
  return chart::TValueMap(leftMin, leftMax, front.bottom(), front.top());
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
  // Space below the plot for a tick mark, its gap and one line of bottom labels.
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
  // At least one pixel high, even when the title and legend leave no room.
  const int frontHeight = std::max(1, bottom - frontTop);

  // Left axis: fixed, or following the data (no ticks while there is none).
  if (!leftAutomatic_) {
    layout.leftMin = leftFixedMin_;
    layout.leftMax = leftFixedMax_;
  } else if (count > 0 && !std::isnan(series_->minimum())) {
    layout.leftMin = series_->minimum();
    layout.leftMax = series_->maximum();
    // All values equal (say all 5) would give an empty range; it becomes 4…6.
    if (layout.leftMin == layout.leftMax)
      std::tie(layout.leftMin, layout.leftMax) = Widened(layout.leftMin);
  }
  // A fixed range always gets ticks; an automatic one gets ticks only when there is data.
  if (!leftAutomatic_ || count > 0) {
    // Labels one and a half text lines apart at the closest.
    layout.leftTicks =
        chart::AxisTicks(layout.leftMin, layout.leftMax, frontHeight * 2 / (3 * fm.height()));
  }
  for (const double tick : layout.leftTicks)
    layout.leftLabelWidth =
        std::max(layout.leftLabelWidth, fm.horizontalAdvance(formatNumber(tick, leftPattern_)));
  // Longer labels are elided in paintAxes.
  layout.leftLabelWidth = std::min(layout.leftLabelWidth, width() / 4);  // cut beyond that

  const int left = kMargin + layout.leftLabelWidth + kLabelGap + kTickLength;
  // The width leaves out the depth, so the back face, shifted right by depth, still ends at right.
  layout.front = QRect(left, frontTop, std::max(1, right - layout.depth - left), frontHeight);

  // Bottom axis: the point indices, labels at least three average characters apart.
  if (count > 1) {
    layout.bottomMin = 0;
    layout.bottomMax = count - 1;
  } else {
    // With zero or one point the bottom axis spans −1…1.
    std::tie(layout.bottomMin, layout.bottomMax) = Widened(0);
  }
  if (count > 0) {
    // The wider of the two end labels stands for the width of every label.
    const int widest =
        std::max(fm.horizontalAdvance(formatNumber(layout.bottomMax, bottomPattern_)),
                 fm.horizontalAdvance(formatNumber(layout.bottomMin, bottomPattern_)));
    const int spacing = widest + 3 * fm.averageCharWidth();
    for (const double tick :
         chart::AxisTicks(layout.bottomMin, layout.bottomMax, layout.front.width() / spacing, 1)) {
      // Ticks outside the point indices 0…count−1 are dropped.
      if (tick >= 0 && tick <= count - 1) layout.bottomTicks.push_back(tick);
    }
  }
  return layout;
}

void TChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const TPlotLayout layout = plotLayout();

  painter.fillRect(rect(), palette().color(QPalette::Window));
  // A raised panel frame, one pixel wide, drawn over the fill.
  qDrawShadePanel(&painter, rect(), palette(), false, 1);
  if (!layout.title.isEmpty()) {
    painter.setPen(QColor(Qt::blue));
    painter.drawText(layout.title, Qt::AlignCenter, title_);
  }
  // Walls first, so the axes, the line and the legend are drawn over the grid.
  paintWalls(painter, layout);
  paintAxes(painter, layout);
  paintSeries(painter, layout);
  paintLegend(painter, layout);
}

void TChart::paintWalls(QPainter& painter, const TPlotLayout& layout) const {
  const QRect& f = layout.front;
  const QRect b = layout.back();
  // The back face lies up and to the right of the front face.
  const QPoint shift(layout.depth, -layout.depth);
  const QColor wallColor = palette().color(QPalette::Base);
  const QColor edgeColor = palette().color(QPalette::Dark);

  painter.setPen(edgeColor);
  painter.setBrush(wallColor);
  if (layout.depth > 0) {
    // The left wall joins the left edges of the two faces; the floor joins their bottom edges.
    const QPoint leftWall[] = {f.topLeft(), b.topLeft(), b.bottomLeft(), f.bottomLeft()};
    painter.drawPolygon(leftWall, 4);
    const QPoint floor[] = {f.bottomLeft(), b.bottomLeft(), b.bottomRight(), f.bottomRight()};
    painter.drawPolygon(floor, 4);
  }
  // The back wall is left unfilled: only its frame is drawn.
  painter.setBrush(Qt::NoBrush);
  // A rectangle drawn with a one-pixel pen covers one pixel more each way; the adjustment keeps
  // the frame inside b.
  painter.drawRect(b.adjusted(0, 0, -1, -1));

  // Grid lines on the back wall, continued across the left wall and the floor.
  QPen grid(palette().color(QPalette::Mid));
  grid.setStyle(Qt::DotLine);
  painter.setPen(grid);
  const chart::TValueMap y = layout.yMap();
  for (const double tick : layout.leftTicks) {
    const QPoint at(f.left(), static_cast<int>(std::lround(y.transform(tick))));
    // Each left tick runs diagonally across the left wall, then level across the back wall to its
    // right edge.
    painter.drawLine(at, at + shift);
    painter.drawLine(at + shift, QPoint(b.right(), at.y() - layout.depth));
  }
  const chart::TValueMap x = layout.xMap();
  for (const double tick : layout.bottomTicks) {
    const QPoint at(static_cast<int>(std::lround(x.transform(tick))), f.bottom());
    // Each bottom tick runs diagonally across the floor, then straight up the back wall.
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

  const chart::TValueMap y = layout.yMap();
  for (const double tick : layout.leftTicks) {
    const int at = static_cast<int>(std::lround(y.transform(tick)));
    // Tick marks stand just outside the axis line, ending one pixel left of it.
    painter.drawLine(f.left() - kTickLength, at, f.left() - 1, at);
    const QRect label(kMargin, at - fm.height() / 2, layout.leftLabelWidth, fm.height());
    const QString text = Fitted(fm, formatNumber(tick, leftPattern_), label.width());
    painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter, text);
  }

  const chart::TValueMap x = layout.xMap();
  for (const double tick : layout.bottomTicks) {
    const int at = static_cast<int>(std::lround(x.transform(tick)));
    painter.drawLine(at, f.bottom() + 1, at, f.bottom() + kTickLength);
    const QString text = formatNumber(tick, bottomPattern_);
    const int w = fm.horizontalAdvance(text);
    // Bottom labels are centred on their tick and never elided; plotLayout spaced them by their
    // width.
    painter.drawText(
        QRect(at - w / 2 - 1, f.bottom() + kTickLength + kLabelGap, w + 2, fm.height()),
        Qt::AlignCenter, text);
  }
}

void TChart::paintSeries(QPainter& painter, const TPlotLayout& layout) const {
  // Fewer than two points give no line at all.
  if (series_->count() < 2) return;
  const QRect& f = layout.front;
  const chart::TValueMap x = layout.xMap();
  const chart::TValueMap y = layout.yMap();
  // The values in pixel coordinates, produced by chart::ReduceToColumns through both maps.
  const std::vector<QPointF> line = chart::ReduceToColumns(series_->values(), x, y);

  painter.save();
  // Values outside a fixed left range would leave the front face: the clip rectangle and
  // ClipPolyline both keep the line inside it.
  painter.setClipRect(f);
  painter.setPen(QPen(series_->color(), 1));
  // One pixel smaller than f, because its right and bottom edges are the last pixels inside it.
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
    // The text runs from just past the line sample to the inner right edge; Fitted cuts texts that
    // the width limit in plotLayout left too long.
    const QRect box(textLeft, top, layout.legend.right() - kLegendPad + 1 - textLeft, fm.height());
    painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter,
                     Fitted(fm, legendRowText(row), box.width()));
  }
}

#include "ui/chart/chart.h"

#include "text/number_text.h"
#include "ui/desktop/regional.h"

#include <qdrawutil.h>
#include <QAccessibleWidget>
#include <QLocale>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QRubberBand>
#include <QToolTip>
#include <QWheelEvent>

#include <algorithm>
#include <new>
#include <cmath>
#include <limits>
#include <span>
#include <tuple>
#include <utility>

namespace {

constexpr int kMargin = 4;        // between the chart's edge and its content
constexpr int kTickLength = 4;    // axis tick marks, outwards
constexpr int kLabelGap = 2;      // between a tick mark and its label
constexpr int kLegendPad = 3;     // inside the legend frame
constexpr int kSymbolWidth = 14;  // the line sample in a legend row
constexpr int kLegendGap = 8;     // between plot and legend
// A legend row's room besides its text: the frame's padding, the line sample and a gap.
constexpr int kLegendFrame = 2 * kLegendPad + kSymbolWidth + 4;
constexpr int kDragPixels = 5;        // a shorter mouse drag is a click
constexpr double kWheelZoom = 0.8;    // bottom axis span after one wheel notch away from the user
constexpr double kSmallestIndexSpan = 1;  // zooming stops at two points across the plot
constexpr std::size_t kLeftRangeScan = std::size_t{1} << 20;  // points looked at per mouse move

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

// [low, high] widened around its middle to at least minSpan (halves keep it finite).
std::pair<double, double> AtLeast(double low, double high, double minSpan) {
  if (0.5 * high - 0.5 * low >= 0.5 * minSpan) return {low, high};
  const double middle = 0.5 * low + 0.5 * high;
  return {middle - 0.5 * minSpan, middle + 0.5 * minSpan};
}

// The text, or its start and an ellipsis when it is wider than width.
QString Fitted(const QFontMetrics& fm, const QString& text, int width) {
  return fm.horizontalAdvance(text) <= width ? text : fm.elidedText(text, Qt::ElideRight, width);
}

// What assistive technology sees of a chart: a chart named by its accessible name (else its
// title) and described by its data.
class TChartAccessible : public QAccessibleWidget {
 public:
  explicit TChartAccessible(TChart* chart) : QAccessibleWidget(chart, QAccessible::Chart) {}

  QString text(QAccessible::Text kind) const override {
    const auto* chart = static_cast<const TChart*>(widget());
    if (kind == QAccessible::Name && chart->accessibleName().isEmpty()) return chart->title();
    if (kind == QAccessible::Description && chart->accessibleDescription().isEmpty())
      return chart->accessibleSummary();
    return QAccessibleWidget::text(kind);
  }
};

QAccessibleInterface* ChartAccessible(const QString&, QObject* object) {
  auto* chart = qobject_cast<TChart*>(object);
  return chart ? new TChartAccessible(chart) : nullptr;
}

}  // namespace

TChart::TChart(QWidget* parent, int seriesCapacity)
    : QWidget(parent),
      series_(new TLineSeries(this, seriesCapacity)),
      decimalSeparator_(RegionalSeparators(QLocale::system()).decimal),
      thousandsSeparator_(RegionalSeparators(QLocale::system()).thousands) {
  static const bool accessibleFactoryInstalled = [] {
    QAccessible::installFactory(ChartAccessible);
    return true;
  }();
  Q_UNUSED(accessibleFactoryInstalled);
  setAttribute(Qt::WA_OpaquePaintEvent);
  connect(series_, &TLineSeries::changed, this, qOverload<>(&QWidget::update));
  // A new run clears the series and starts from the normal view.
  connect(series_, &TLineSeries::cleared, this, &TChart::resetView);
  connect(series_, &TLineSeries::changed, this, &TChart::descriptionChanged);
  connect(series_, &TLineSeries::cleared, this, &TChart::descriptionChanged);
}

void TChart::descriptionChanged() {
  if (std::exchange(descriptionPending_, true)) return;
  QMetaObject::invokeMethod(
      this,
      [this] {
        descriptionPending_ = false;
        QAccessibleEvent event(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&event);
      },
      Qt::QueuedConnection);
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

void TChart::setLevelOfDetail(bool on) {
  levelOfDetail_ = on;
  update();
}

void TChart::zoomTo(double bottomMin, double bottomMax, double leftMin, double leftMax) {
  for (const double end : {bottomMin, bottomMax, leftMin, leftMax})
    if (!std::isfinite(end)) return;
  if (!(bottomMin < bottomMax) || !(leftMin < leftMax)) return;
  // The narrowest views: two points across, and twelve significant digits up the left axis.
  std::tie(bottomMin, bottomMax) = AtLeast(bottomMin, bottomMax, kSmallestIndexSpan);
  const double largest = std::max(std::abs(leftMin), std::abs(leftMax));
  std::tie(leftMin, leftMax) = AtLeast(leftMin, leftMax, std::max(largest * 1e-12, 1e-300));
  zoomed_ = true;
  viewBottomMin_ = bottomMin;
  viewBottomMax_ = bottomMax;
  viewLeftMin_ = leftMin;
  viewLeftMax_ = leftMax;
  update();
}

void TChart::zoomOnData(double bottomMin, double bottomMax, double leftMin, double leftMax) {
  zoomTo(bottomMin, bottomMax, leftMin, leftMax);
  const int count = series_->count();
  if (!zoomed_ || count == 0) return;
  const auto keep = [](double& min, double& max, double low, double high) {
    const double kept = chart::KeptOnData(min, max, low, high);
    max = kept + (max - min);
    min = kept;
  };
  keep(viewBottomMin_, viewBottomMax_, 0, count - 1);
  // Up the left axis, the data is that of the points in view and their neighbours, through
  // which the line runs; over a million of them, the whole series' range stands in.
  double low = series_->minimum(), high = series_->maximum();
  const double lastIndex = count - 1;
  const auto first = static_cast<std::size_t>(std::clamp(std::floor(viewBottomMin_), 0.0, lastIndex));
  const auto last = static_cast<std::size_t>(std::clamp(std::ceil(viewBottomMax_), 0.0, lastIndex));
  if (last - first <= kLeftRangeScan) {
    low = std::numeric_limits<double>::infinity();
    high = -low;
    for (const double v : series_->values().subspan(first, last - first + 1)) {
      if (!std::isfinite(v)) continue;
      low = std::min(low, v);
      high = std::max(high, v);
    }
  }
  keep(viewLeftMin_, viewLeftMax_, low, high);
}

void TChart::resetView() {
  zoomed_ = false;
  update();
}

std::optional<int> TChart::nearestPoint(const QPoint& pos) const {
  const TPlotLayout layout = plotLayout();
  const std::span<const double> values = series_->values();
  if (values.empty() || !layout.front.contains(pos)) return std::nullopt;
  const chart::TValueMap x = layout.xMap();
  const chart::TValueMap y = layout.yMap();
  // The candidates: every point in the pointer's pixel column, and the points either side.
  const double lastIndex = static_cast<double>(values.size() - 1);
  const auto index = [&](double pixel, double offset) {
    const double i = x.invert(pixel) + offset;
    return static_cast<std::size_t>(std::isnan(i) ? 0 : std::clamp(i, 0.0, lastIndex));
  };
  const std::size_t first = index(pos.x() - 0.5, 0);
  const std::size_t last = index(pos.x() + 0.5, 1);
  std::optional<int> nearest;
  double nearestDistance = std::numeric_limits<double>::infinity();
  for (std::size_t i = first; i <= last; ++i) {
    if (!std::isfinite(values[i])) continue;
    const double dx = x.transform(static_cast<double>(i)) - pos.x();
    const double dy = std::clamp(y.transform(values[i]), -1e12, 1e12) - pos.y();
    const double distance = dx * dx + dy * dy;
    if (distance < nearestDistance) {
      nearestDistance = distance;
      nearest = static_cast<int>(i);
    }
  }
  return nearest;
}

QString TChart::toolTipAt(const QPoint& pos) const {
  const std::optional<int> index = nearestPoint(pos);
  if (!index) return {};
  return QStringLiteral("%1: %2").arg(*index).arg(realText(series_->value(*index)));
}

QString TChart::realText(double value) const {
  return QString::fromStdString(text::RealToText(value, decimalSeparator_));
}

QString TChart::accessibleSummary() const {
  const std::span<const double> values = series_->values();
  if (values.empty()) return QStringLiteral("0 nokta");
  return QStringLiteral("%1 nokta; ilk %2; en düşük %3; en yüksek %4; son %5")
      .arg(values.size())
      .arg(realText(values.front()), realText(series_->minimum()),
           realText(series_->maximum()), realText(values.back()));
}

bool TChart::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    const auto* help = static_cast<QHelpEvent*>(event);
    const QString text = toolTipAt(help->pos());
    if (text.isEmpty()) {
      QToolTip::hideText();
      event->ignore();
    } else {
      QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
  }
  return QWidget::event(event);
}

void TChart::mousePressEvent(QMouseEvent* event) {
  if (dragButton_ != Qt::NoButton ||
      (event->button() != Qt::LeftButton && event->button() != Qt::RightButton)) {
    QWidget::mousePressEvent(event);
    return;
  }
  dragButton_ = event->button();
  dragStart_ = dragLast_ = event->position().toPoint();
  if (dragButton_ == Qt::LeftButton) {
    if (!rubberBand_) rubberBand_ = new QRubberBand(QRubberBand::Rectangle, this);
    rubberBand_->setGeometry(QRect(dragStart_, QSize()));
    rubberBand_->show();
  }
  event->accept();
}

void TChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragButton_ == Qt::LeftButton) {
    rubberBand_->setGeometry(QRect(dragStart_, pos).normalized());
  } else if (dragButton_ == Qt::RightButton) {
    // The data follows the pointer, along both axes.
    const TPlotLayout layout = plotLayout();
    const chart::TValueMap x = layout.xMap();
    const chart::TValueMap y = layout.yMap();
    const double bottomShift = x.invert(dragLast_.x()) - x.invert(pos.x());
    const double leftShift = y.invert(dragLast_.y()) - y.invert(pos.y());
    zoomOnData(layout.bottomMin + bottomShift, layout.bottomMax + bottomShift,
               layout.leftMin + leftShift, layout.leftMax + leftShift);
  } else {
    QWidget::mouseMoveEvent(event);
    return;
  }
  dragLast_ = pos;
  event->accept();
}

void TChart::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != dragButton_ || dragButton_ == Qt::NoButton) {
    QWidget::mouseReleaseEvent(event);
    return;
  }
  const Qt::MouseButton button = std::exchange(dragButton_, Qt::NoButton);
  if (button == Qt::LeftButton) {
    rubberBand_->hide();
    const QPoint end = event->position().toPoint();
    const QPoint drag = end - dragStart_;
    if (drag.x() >= kDragPixels && drag.y() >= kDragPixels) {
      // Towards the lower right: the rectangle becomes the view.
      const TPlotLayout layout = plotLayout();
      const chart::TValueMap x = layout.xMap();
      const chart::TValueMap y = layout.yMap();
      zoomOnData(x.invert(dragStart_.x()), x.invert(end.x()), y.invert(end.y()),
                 y.invert(dragStart_.y()));
    } else if (drag.x() <= -kDragPixels && drag.y() <= -kDragPixels) {
      // Towards the upper left: back to the normal axes.
      resetView();
    }
  }
  event->accept();
}

void TChart::wheelEvent(QWheelEvent* event) {
  const int delta = event->angleDelta().y();
  if (delta == 0) {
    event->ignore();
    return;
  }
  // The bottom axis zooms around the index under the pointer, which stays where it is.
  const TPlotLayout layout = plotLayout();
  const double at = layout.xMap().invert(event->position().x());
  const double factor = std::pow(kWheelZoom, delta / 120.0);
  zoomOnData(at - (at - layout.bottomMin) * factor, at + (layout.bottomMax - at) * factor,
             layout.leftMin, layout.leftMax);
  event->accept();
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

  // Legend: as many rows as fit beside the plot, from the first point on, as wide as its
  // longest row up to half the chart; longer rows are cut.
  const int rowsThatFit = std::max(0, (bottom - top - 2 * kLegendPad) / fm.height());
  layout.legendRows = std::min(count, rowsThatFit);
  if (layout.legendRows > 0) {
    int textWidth = 0;
    for (int row = 0; row < layout.legendRows; ++row)
      textWidth = std::max(textWidth, fm.horizontalAdvance(legendRowText(row)));
    textWidth = std::min(textWidth, std::max(0, width() / 2 - kLegendFrame));
    const int legendWidth = kLegendFrame + textWidth;
    layout.legend = QRect(right - legendWidth, top, legendWidth,
                          layout.legendRows * fm.height() + 2 * kLegendPad);
  }

  // The 3D depth: a share of the chart's smaller side, seen at 45° (the receding edge halved).
  layout.depth =
      static_cast<int>(std::lround(depthPercent_ / 100.0 * std::min(width(), height()) / 2));
  const int frontTop = top + layout.depth;
  const int frontHeight = std::max(1, bottom - frontTop);

  // Left axis: the user's view, fixed, or following the data (no ticks while there is none).
  if (zoomed_) {
    layout.leftMin = viewLeftMin_;
    layout.leftMax = viewLeftMax_;
  } else if (!leftAutomatic_) {
    layout.leftMin = leftFixedMin_;
    layout.leftMax = leftFixedMax_;
  } else if (count > 0 && !std::isnan(series_->minimum())) {
    layout.leftMin = series_->minimum();
    layout.leftMax = series_->maximum();
    if (layout.leftMin == layout.leftMax)
      std::tie(layout.leftMin, layout.leftMax) = Widened(layout.leftMin);
  }
  if (zoomed_ || !leftAutomatic_ || count > 0) {
    // Labels one and a half text lines apart at the closest.
    layout.leftTicks =
        chart::AxisTicks(layout.leftMin, layout.leftMax, frontHeight * 2 / (3 * fm.height()));
  }
  for (const double tick : layout.leftTicks)
    layout.leftLabelWidth =
        std::max(layout.leftLabelWidth, fm.horizontalAdvance(formatNumber(tick, leftPattern_)));
  layout.leftLabelWidth = std::min(layout.leftLabelWidth, width() / 4);  // cut beyond that

  // The plot takes what the labels and the legend leave; where that is no room at all, the
  // legend gives way rather than overlap it.
  const int left = kMargin + layout.leftLabelWidth + kLabelGap + kTickLength;
  if (!layout.legend.isEmpty() && layout.legend.left() - kLegendGap - layout.depth - left < 1) {
    layout.legend = QRect();
    layout.legendRows = 0;
  }
  if (!layout.legend.isEmpty()) right = layout.legend.left() - kLegendGap;
  layout.front = QRect(left, frontTop, std::max(1, right - layout.depth - left), frontHeight);

  // Bottom axis: the point indices, labels at least three average characters apart.
  if (zoomed_) {
    layout.bottomMin = viewBottomMin_;
    layout.bottomMax = viewBottomMax_;
  } else if (count > 1) {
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
    // Where no tick falls on the data in view, the nearest index to the middle keeps a label.
    const double middle = std::clamp(std::round(0.5 * layout.bottomMin + 0.5 * layout.bottomMax),
                                     0.0, static_cast<double>(count - 1));
    if (layout.bottomTicks.empty() && middle >= layout.bottomMin && middle <= layout.bottomMax)
      layout.bottomTicks.push_back(middle);
  }
  return layout;
}

void TChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), palette().color(QPalette::Window));
  qDrawShadePanel(&painter, rect(), palette(), false, 1);
  // Nothing may leave an event handler: with no memory left for the picture (a run that used
  // it all up), the chart stays empty until the next paint.
  try {
    const TPlotLayout layout = plotLayout();
    if (!layout.title.isEmpty()) {
      painter.setPen(QColor(Qt::blue));
      painter.drawText(layout.title, Qt::AlignCenter, title_);
    }
    paintWalls(painter, layout);
    paintAxes(painter, layout);
    paintSeries(painter, layout);
    paintLegend(painter, layout);
  } catch (const std::bad_alloc&) {
  }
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
  const chart::TValueMap y = layout.yMap();
  for (const double tick : layout.leftTicks) {
    const QPoint at(f.left(), static_cast<int>(std::lround(y.transform(tick))));
    painter.drawLine(at, at + shift);
    painter.drawLine(at + shift, QPoint(b.right(), at.y() - layout.depth));
  }
  const chart::TValueMap x = layout.xMap();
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

  const chart::TValueMap y = layout.yMap();
  for (const double tick : layout.leftTicks) {
    const int at = static_cast<int>(std::lround(y.transform(tick)));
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
    painter.drawText(
        QRect(at - w / 2 - 1, f.bottom() + kTickLength + kLabelGap, w + 2, fm.height()),
        Qt::AlignCenter, text);
  }
}

void TChart::paintSeries(QPainter& painter, const TPlotLayout& layout) const {
  const std::size_t count = series_->values().size();
  if (count < 2) return;
  const QRect& f = layout.front;
  const chart::TValueMap x = layout.xMap();
  const chart::TValueMap y = layout.yMap();
  std::vector<QPointF> line;
  if (levelOfDetail_) {
    // Only the samples that can show, through the summary: the work grows with the width.
    const chart::TSampleRange range = chart::VisibleSamples(count, x, f.left(), f.right());
    line = chart::ReduceToColumns(series_->values(), series_->summary(), range.first, range.last,
                                  x, y);
  } else {
    line = chart::ReduceToColumns(series_->values(), x, y);
  }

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

// A small line chart of our own: one series of values whose X is the point index, a title, a
// left axis (fixed or following the data), a bottom axis labelled with the index, a legend that
// lists the point values, and a 3D orthogonal look (left wall and floor filled, back wall left
// unfilled). Numbers are written with digit patterns such as "#,##0.###" through
// text::FormatPattern.
//
// Painting many points follows Qwt's line path: every sample is mapped once per paint, each pixel
// column keeps only its first, lowest, highest and last point, the polyline is clipped to the
// plot area and drawn in one call. Adding values only schedules a repaint.
#pragma once

#include <QColor>
#include <QObject>
#include <QPointF>
#include <QPolygonF>
#include <QRect>
#include <QString>
#include <QWidget>

#include <span>
#include <string>
#include <vector>

class TChart;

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

// Maps the samples (x = index, y = value) to pixels and keeps, per pixel column (x rounded to a
// whole pixel), the first, lowest, highest and last point in that order, leaving out repeats of
// the point just kept. Non-finite values are left out; mapped y is held within ±1e12 so that
// clipping stays exact to far below a pixel while never meeting an infinity.
std::vector<QPointF> ReduceToColumns(std::span<const double> values, const TValueMap& xMap,
                                     const TValueMap& yMap);

// Clips a polyline to a rectangle (edges included), segment by segment (Liang–Barsky).
// Returns the visible pieces; a piece continues as long as consecutive segments stay visible.
std::vector<QPolygonF> ClipPolyline(std::span<const QPointF> points, const QRectF& rect);

}  // namespace chart

// The one line series of a chart. Values are stored as doubles; a point's X is its index.
// A series holds at most kCapacity points (800 MB); values appended beyond are dropped.
class TLineSeries : public QObject {
  Q_OBJECT
  Q_PROPERTY(int count READ count)

 public:
  static constexpr int kCapacity = 100'000'000;

  explicit TLineSeries(TChart* chart);

  int count() const;
  // The value of point index; NaN for an index outside 0 … count − 1.
  Q_INVOKABLE double value(int index) const;
  std::span<const double> values() const { return values_; }

  // Removes every point and gives their memory back.
  void clear();
  void append(double value);
  void append(std::span<const double> values);

  // The lowest and highest finite value; NaN while there is none.
  double minimum() const { return minimum_; }
  double maximum() const { return maximum_; }

  QColor color() const { return color_; }
  void setColor(const QColor& color);
  // Digit pattern of the legend rows.
  const std::string& valuePattern() const { return valuePattern_; }
  void setValuePattern(std::string pattern);

 private:
  void take(double value);
  void changed();

  TChart* chart_;
  std::vector<double> values_;
  double minimum_;
  double maximum_;
  QColor color_ = Qt::red;
  std::string valuePattern_ = "#,##0.###";
};

class TChart : public QWidget {
  Q_OBJECT

 public:
  // Where everything goes for the current size, font and data.
  struct TPlotLayout {
    QRect title;                      // empty when there is no title
    QRect front;                      // front face of the plot box: the series is drawn here
    int depth = 0;                    // back face = front shifted by (depth, −depth)
    double leftMin = 0, leftMax = 1;  // left axis range
    double bottomMin = 0, bottomMax = 1;
    std::vector<double> leftTicks;
    std::vector<double> bottomTicks;
    int leftLabelWidth = 0;
    QRect legend;  // empty when the legend shows no row
    int legendRows = 0;

    QRect back() const { return front.translated(depth, -depth); }
  };

  explicit TChart(QWidget* parent = nullptr);

  TLineSeries* series() const { return series_; }

  QString title() const { return title_; }
  void setTitle(const QString& title);

  // Left axis: fixed range, or following the series' lowest and highest value.
  void setLeftAxisRange(double min, double max);
  void setLeftAxisAutomatic();
  bool leftAxisAutomatic() const { return leftAutomatic_; }

  const std::string& leftAxisPattern() const { return leftPattern_; }
  void setLeftAxisPattern(std::string pattern);
  const std::string& bottomAxisPattern() const { return bottomPattern_; }
  void setBottomAxisPattern(std::string pattern);

  // Separators of every number the chart writes. Default: those of QLocale::system().
  char32_t decimalSeparator() const { return decimalSeparator_; }
  char32_t thousandsSeparator() const { return thousandsSeparator_; }
  void setSeparators(char32_t decimalSeparator, char32_t thousandsSeparator);

  // Depth of the 3D look in percent of the chart's smaller side; 0 draws it flat.
  int depthPercent() const { return depthPercent_; }
  void setDepthPercent(int percent);

  TPlotLayout plotLayout() const;
  // Text of legend row i: the value of point i in the series' value pattern and one blank.
  QString legendRowText(int row) const;
  QString formatNumber(double value, const std::string& pattern) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  void paintWalls(QPainter& painter, const TPlotLayout& layout) const;
  void paintAxes(QPainter& painter, const TPlotLayout& layout) const;
  void paintSeries(QPainter& painter, const TPlotLayout& layout) const;
  void paintLegend(QPainter& painter, const TPlotLayout& layout) const;

  TLineSeries* series_;
  QString title_;
  bool leftAutomatic_ = true;
  double leftFixedMin_ = 0;
  double leftFixedMax_ = 1;
  std::string leftPattern_ = "#,##0.###";
  std::string bottomPattern_ = "#,##0.###";
  char32_t decimalSeparator_;
  char32_t thousandsSeparator_;
  int depthPercent_ = 15;
};

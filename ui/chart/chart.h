// A small line chart of our own: one series of values whose X is the point index, a title, a
// left axis (fixed or following the data), a bottom axis labelled with the index, a legend that
// lists the point values, and a 3D orthogonal look (left wall and floor filled, back wall left
// unfilled). Numbers are written with digit patterns such as "#,##0.###" through
// text::FormatPattern. The geometry lives in geometry.h, the data in line_series.h; the
// widget repaints when its series signals a change.
#pragma once

#include "ui/chart/geometry.h"
#include "ui/chart/line_series.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <optional>
#include <string>
#include <vector>

class QRubberBand;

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
    // Index to pixel column and value to pixel row on the front face.
    chart::TValueMap xMap() const;
    chart::TValueMap yMap() const;
  };

  // seriesCapacity: the most points its series keeps (TLineSeries::kCapacity; tests give fewer).
  explicit TChart(QWidget* parent = nullptr, int seriesCapacity = TLineSeries::kCapacity);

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

  // Paint from the series' summary (the default), or from every point; the picture is the same.
  bool levelOfDetail() const { return levelOfDetail_; }
  void setLevelOfDetail(bool on);

  // The view. Normally the bottom axis spans every index and the left axis is fixed or follows
  // the data. The mouse changes it: a left-button drag towards the lower right zooms to the
  // rectangle, one towards the upper left resets; a right-button drag scrolls; the wheel
  // zooms the bottom axis around the pointer. The user's ranges stay while points are added,
  // until resetView(), which clearing the series also does.
  bool isZoomed() const { return zoomed_; }
  // Shows the given ranges (ignored unless finite and ascending; widened to the narrowest
  // view allowed).
  void zoomTo(double bottomMin, double bottomMax, double leftMin, double leftMax);
  void resetView();

  // The index of the point nearest to pos (in pixels) among those in its pixel column and the
  // next ones either side; none off the plot or without points.
  std::optional<int> nearestPoint(const QPoint& pos) const;
  // The tooltip at pos: "index: value" of the nearest point, the value as text::RealToText
  // writes it; empty where there is no nearest point.
  QString toolTipAt(const QPoint& pos) const;
  // What a screen reader tells of the data: the point count, then the first, lowest, highest
  // and last value, e.g. "3 nokta; ilk 5; en düşük -1; en yüksek 7; son 7".
  QString accessibleSummary() const;

  TPlotLayout plotLayout() const;
  // Text of legend row i: the value of point i in the series' value pattern and one blank.
  QString legendRowText(int row) const;
  QString formatNumber(double value, const std::string& pattern) const;

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  void paintWalls(QPainter& painter, const TPlotLayout& layout) const;
  void paintAxes(QPainter& painter, const TPlotLayout& layout) const;
  void paintSeries(QPainter& painter, const TPlotLayout& layout) const;
  void paintLegend(QPainter& painter, const TPlotLayout& layout) const;
  QString realText(double value) const;
  // zoomTo for the mouse: the view stays on the data (chart::KeptOnData), along the bottom
  // axis on every index, up the left axis on the values of the points in view.
  void zoomOnData(double bottomMin, double bottomMax, double leftMin, double leftMax);
  // Tells assistive technology that the description (the data's summary) changed: once per
  // pass of the event loop, however often the data changed in it.
  void descriptionChanged();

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
  bool levelOfDetail_ = true;

  bool zoomed_ = false;  // the view* ranges below stand in for the normal axes
  double viewBottomMin_ = 0, viewBottomMax_ = 1;
  double viewLeftMin_ = 0, viewLeftMax_ = 1;
  Qt::MouseButton dragButton_ = Qt::NoButton;
  QPoint dragStart_, dragLast_;
  QRubberBand* rubberBand_ = nullptr;
  bool descriptionPending_ = false;
};

// A small line chart of our own: one series of values whose X is the point index, a title, a
// left axis (fixed or following the data), a bottom axis labelled with the index, a legend that
// lists the point values, and a 3D orthogonal look (left wall and floor filled, back wall left
// unfilled). Numbers are written with digit patterns such as "#,##0.###" through
// text::FormatPattern. The geometry lives in chart_geometry.h, the data in line_series.h; the
// widget repaints when its series signals a change.
#pragma once

#include "ui/chart_geometry.h"
#include "ui/line_series.h"

#include <QRect>
#include <QString>
#include <QWidget>

#include <string>
#include <vector>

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

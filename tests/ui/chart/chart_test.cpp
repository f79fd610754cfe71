// The chart: value-to-pixel mapping, axis ticks, the per-column reduction and clipping of the
// line (without a widget), then the series, the legend and the drawn picture.
#include "address_space.h"
#include "hang_limit.h"
#include "ui/chart/chart.h"
#include "ui/log/edit.h"
#include "ui/log/fill.h"
#include "ui/run_output.h"

#include <QAccessible>
#include <QPainter>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QToolTip>
#include <QWheelEvent>

#include <sys/resource.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <limits>
#include <random>
#include <vector>

using chart::TValueMap;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Counts the paint events a widget receives.
class TPaintCounter : public QObject {
 public:
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint) ++paints;
    return false;
  }
};

// A chart laid out like Chart1: fixed left axis 1 … 557, the value pattern of Series1.
std::unique_ptr<TChart> MakeFunctionChart() {
  auto chart = std::make_unique<TChart>();
  QFont font(QStringLiteral("Liberation Sans"));
  font.setPixelSize(11);
  chart->setFont(font);
  chart->resize(472, 250);
  chart->setTitle(QStringLiteral("Fonksiyon"));
  chart->setLeftAxisRange(1, 557);
  chart->setLeftAxisPattern("#,##0,###");
  chart->series()->setColor(Qt::red);
  chart->series()->setValuePattern("##,###0,###");
  chart->setSeparators(U'.', U',');
  return chart;
}

}  // namespace

class TestChart : public QObject {
  Q_OBJECT

 private slots:
  void valueMap_data();
  void valueMap();
  void axisTicks_data();
  void axisTicks();
  void reduceToColumns_data();
  void reduceToColumns();
  void reduceManyPoints();
  void clipPolyline();
  void series();
  void appendOnlySchedulesPaint();
  void numbersUseTheSeparators();
  void legendRows();
  void legendRowsAsManyAsFit();
  void layout3D();
  void seriesSummary();
  void largeSeries_data();
  void largeSeries();
  void seriesStopAtTheirCapacity_data();
  void seriesStopAtTheirCapacity();
  void levelOfDetailPicture_data();
  void levelOfDetailPicture();
  void shortDragIsAClick_data();
  void shortDragIsAClick();
  void mouseZoomScrollReset();
  void wheelZoomsBottomAxis();
  void clearingResetsTheView();
  void narrowestLeftSpan_data();
  void narrowestLeftSpan();
  void toolTipNearestPoint();
  void legendFitsLongRows_data();
  void legendFitsLongRows();
  void accessibleSummary();
  void automaticAxis_data();
  void automaticAxis();
  void lineSpansThePlot();
  void lineClippedToPlot();
};

void TestChart::valueMap_data() {
  QTest::addColumn<double>("s1");
  QTest::addColumn<double>("s2");
  QTest::addColumn<double>("p1");
  QTest::addColumn<double>("p2");
  QTest::addColumn<double>("value");
  QTest::addColumn<double>("pixel");
  QTest::newRow("left axis, minimum at the bottom")
      << 1.0 << 557.0 << 200.0 << 20.0 << 1.0 << 200.0;
  QTest::newRow("left axis, maximum at the top") << 1.0 << 557.0 << 200.0 << 20.0 << 557.0 << 20.0;
  QTest::newRow("left axis, middle") << 1.0 << 557.0 << 200.0 << 20.0 << 279.0 << 110.0;
  QTest::newRow("outside the interval") << 0.0 << 10.0 << 0.0 << 100.0 << -5.0 << -50.0;
  QTest::newRow("empty interval: its value") << 3.0 << 3.0 << 50.0 << 90.0 << 3.0 << 50.0;
  QTest::newRow("empty interval: scale 1") << 3.0 << 3.0 << 50.0 << 90.0 << 5.0 << 52.0;
  QTest::newRow("whole double range, middle")
      << -1.5e308 << 1.5e308 << 0.0 << 300.0 << 0.0 << 150.0;
  QTest::newRow("whole double range, top")
      << -1.5e308 << 1.5e308 << 0.0 << 300.0 << 1.5e308 << 300.0;
  QTest::newRow("subnormal interval counts as empty")
      << 0.0 << 5e-324 << 10.0 << 20.0 << 0.0 << 10.0;
}

void TestChart::valueMap() {
  QFETCH(double, s1);
  QFETCH(double, s2);
  QFETCH(double, p1);
  QFETCH(double, p2);
  QFETCH(double, value);
  QFETCH(double, pixel);
  const double mapped = TValueMap(s1, s2, p1, p2).transform(value);
  QVERIFY(std::isfinite(mapped));
  QCOMPARE(mapped, pixel);
}

void TestChart::axisTicks_data() {
  QTest::addColumn<double>("min");
  QTest::addColumn<double>("max");
  QTest::addColumn<int>("maxCount");
  QTest::addColumn<double>("minStep");
  QTest::addColumn<std::vector<double>>("ticks");
  QTest::newRow("1 … 557, 9 intervals")
      << 1.0 << 557.0 << 9 << 0.0 << std::vector<double>{100, 200, 300, 400, 500};
  QTest::newRow("1 … 557, 12 intervals")
      << 1.0 << 557.0 << 12 << 0.0
      << std::vector<double>{50, 100, 150, 200, 250, 300, 350, 400, 450, 500, 550};
  QTest::newRow("exact power of ten as step")
      << 0.0 << 1000.0 << 10 << 0.0
      << std::vector<double>{0, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000};
  QTest::newRow("fractions") << 0.0 << 1.0 << 5 << 0.0
                             << std::vector<double>{0, 0.2, 0.4, 0.6, 0.8, 1};
  QTest::newRow("ends inside despite rounding")
      << 0.1 << 0.3 << 2 << 0.0 << std::vector<double>{0.1, 0.2, 0.3};
  QTest::newRow("around zero") << -1.0 << 1.0 << 4 << 0.0
                               << std::vector<double>{-1, -0.5, 0, 0.5, 1};
  QTest::newRow("indices: step 5")
      << 0.0 << 27.0 << 11 << 1.0 << std::vector<double>{0, 5, 10, 15, 20, 25};
  QTest::newRow("indices: never below 1")
      << 0.0 << 2.0 << 10 << 1.0 << std::vector<double>{0, 1, 2};
  QTest::newRow("whole double range")
      << -1e308 << 1e308 << 4 << 0.0 << std::vector<double>{-1e308, -5e307, 0, 5e307, 1e308};
  QTest::newRow("negative only") << -557.0 << -1.0 << 6 << 0.0
                                 << std::vector<double>{-500, -400, -300, -200, -100};
  QTest::newRow("negative ends inside despite rounding")
      << -2.9 << -2.7 << 2 << 0.0 << std::vector<double>{-2.9, -2.8, -2.7};
  QTest::newRow("empty interval") << 5.0 << 5.0 << 3 << 0.0 << std::vector<double>{};
  QTest::newRow("reversed interval") << 5.0 << 1.0 << 3 << 0.0 << std::vector<double>{};
  QTest::newRow("no room") << 0.0 << 10.0 << 0 << 0.0 << std::vector<double>{};
  QTest::newRow("infinite end") << 0.0 << kInf << 5 << 0.0 << std::vector<double>{};
  QTest::newRow("subnormal interval") << 0.0 << 5e-324 << 5 << 0.0 << std::vector<double>{};
}

void TestChart::axisTicks() {
  QFETCH(double, min);
  QFETCH(double, max);
  QFETCH(int, maxCount);
  QFETCH(double, minStep);
  QFETCH(std::vector<double>, ticks);
  const std::vector<double> got = chart::AxisTicks(min, max, maxCount, minStep);
  QCOMPARE(got.size(), ticks.size());
  for (std::size_t i = 0; i < ticks.size(); ++i) {
    QCOMPARE(got[i], ticks[i]);  // fuzzy: 3 · 0.2 is 0.6000000000000001
    QVERIFY(!std::signbit(got[i]) || got[i] != 0);
  }
}

void TestChart::reduceToColumns_data() {
  QTest::addColumn<std::vector<double>>("values");
  QTest::addColumn<double>("lastIndex");  // mapped onto columns 0 … width
  QTest::addColumn<double>("width");
  QTest::addColumn<std::vector<QPointF>>("points");
  // y maps value v to pixel v (identity), x maps index i to i · width / lastIndex.
  QTest::newRow("one point per column")
      << std::vector<double>{5, 7, 6} << 2.0 << 2.0 << std::vector<QPointF>{{0, 5}, {1, 7}, {2, 6}};
  QTest::newRow("first, lowest, highest, last")
      << std::vector<double>{4, 9, 1, 6, 3} << 4.0 << 0.0
      << std::vector<QPointF>{{0, 4}, {0, 1}, {0, 9}, {0, 3}};
  QTest::newRow("repeats left out")
      << std::vector<double>{2, 2, 8, 8} << 3.0 << 1.0 << std::vector<QPointF>{{0, 2}, {1, 8}};
  QTest::newRow("lowest is first")
      << std::vector<double>{1, 5, 3} << 2.0 << 0.0 << std::vector<QPointF>{{0, 1}, {0, 5}, {0, 3}};
  QTest::newRow("non-finite values left out") << std::vector<double>{1, kNaN, 3, kInf} << 3.0 << 3.0
                                              << std::vector<QPointF>{{0, 1}, {2, 3}};
  QTest::newRow("far values held at 1e12") << std::vector<double>{1e300, -1e300} << 1.0 << 1.0
                                           << std::vector<QPointF>{{0, 1e12}, {1, -1e12}};
  QTest::newRow("columns round to nearest") << std::vector<double>{1, 2, 3, 4} << 3.0 << 1.0
                                            << std::vector<QPointF>{{0, 1}, {0, 2}, {1, 3}, {1, 4}};
  QTest::newRow("empty") << std::vector<double>{} << 1.0 << 1.0 << std::vector<QPointF>{};
}

void TestChart::reduceToColumns() {
  QFETCH(std::vector<double>, values);
  QFETCH(double, lastIndex);
  QFETCH(double, width);
  QFETCH(std::vector<QPointF>, points);
  const std::vector<QPointF> got =
      chart::ReduceToColumns(values, TValueMap(0, lastIndex, 0, width), TValueMap(0, 1, 0, 1));
  QCOMPARE(got.size(), points.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    QCOMPARE(got[i].x(), points[i].x());
    QCOMPARE(got[i].y(), points[i].y());
  }
}

// A million points across 400 columns keep at most four points per column, and every column's
// extremes survive.
void TestChart::reduceManyPoints() {
  std::vector<double> values(1'000'000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(i * 0.001) * 100;
  values[123'456] = 1000;
  const std::vector<QPointF> got = chart::ReduceToColumns(
      values, TValueMap(0, values.size() - 1.0, 0, 400), TValueMap(-100, 100, 0, 200));
  QVERIFY(got.size() <= 4 * 401);
  QVERIFY(got.size() >= 401);
  double highest = -kInf;
  for (const QPointF& p : got) highest = std::max(highest, p.y());
  QCOMPARE(highest, TValueMap(-100, 100, 0, 200).transform(1000));
}

void TestChart::clipPolyline() {
  const QRectF area(0, 0, 100, 50);
  using Pieces = std::vector<QPolygonF>;
  const auto clip = [&](std::vector<QPointF> points) { return chart::ClipPolyline(points, area); };

  QCOMPARE(clip({{10, 10}, {20, 30}, {90, 40}}), (Pieces{QPolygonF{{10, 10}, {20, 30}, {90, 40}}}));
  // Out over the top edge and back in: two pieces meeting the edge.
  QCOMPARE(clip({{10, 10}, {30, -30}, {50, 10}}),
           (Pieces{QPolygonF{{10, 10}, {15, 0}}, QPolygonF{{45, 0}, {50, 10}}}));
  QCOMPARE(clip({{-10, -10}, {-5, 60}, {200, 60}}), Pieces{});
  // On the edge counts as inside.
  QCOMPARE(clip({{0, 0}, {100, 0}}), (Pieces{QPolygonF{{0, 0}, {100, 0}}}));
  QCOMPARE(clip({{50, 25}}), Pieces{});
  // A far value: the visible part stands where the true line crosses the area.
  const Pieces far = clip({{0, -1e12}, {100, 40}});
  QCOMPARE(far.size(), std::size_t{1});
  QCOMPARE(far[0].size(), qsizetype{2});
  QVERIFY(std::abs(far[0][0].x() - 100) < 1e-6);
  QCOMPARE(far[0][0].y(), 0.0);
  QCOMPARE(far[0][1], QPointF(100, 40));
}

void TestChart::series() {
  TChart chart;
  TLineSeries* s = chart.series();
  QCOMPARE(s->parent(), &chart);
  QSignalSpy changed(s, &TLineSeries::changed);
  QSignalSpy cleared(s, &TLineSeries::cleared);
  QCOMPARE(s->property("count").toInt(), 0);
  QVERIFY(std::isnan(s->minimum()));

  s->append(2.5);
  const std::vector<double> more{-1, 7, 3};
  s->append(more);
  QCOMPARE(s->property("count").toInt(), 4);
  double v = 0;
  QVERIFY(QMetaObject::invokeMethod(s, "value", Q_RETURN_ARG(double, v), Q_ARG(int, 2)));
  QCOMPARE(v, 7.0);
  QCOMPARE(s->value(0), 2.5);
  QVERIFY(std::isnan(s->value(4)));
  QVERIFY(std::isnan(s->value(-1)));
  QCOMPARE(s->minimum(), -1.0);
  QCOMPARE(s->maximum(), 7.0);

  // Changes before the event loop runs again are signalled once.
  QCOMPARE(changed.count(), 1);
  QCOMPARE(cleared.count(), 0);
  QCoreApplication::processEvents();
  s->clear();
  QCOMPARE(cleared.count(), 1);
  QCOMPARE(changed.count(), 2);
  QCOMPARE(s->count(), 0);
  QVERIFY(std::isnan(s->maximum()));
  s->append(4);
  QCOMPARE(s->minimum(), 4.0);
  QCOMPARE(s->maximum(), 4.0);
}

// Appending and clearing mark the chart for painting; the paint comes from the event loop.
void TestChart::appendOnlySchedulesPaint() {
  auto chart = MakeFunctionChart();
  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart.get(), kHangLimitMs));
  QApplication::processEvents();
  TPaintCounter counter;
  chart->installEventFilter(&counter);

  const std::vector<double> values(1000, 42);
  chart->series()->append(values);
  for (int i = 0; i < 1000; ++i) chart->series()->append(i);
  chart->series()->clear();
  chart->series()->append(5);
  QCOMPARE(counter.paints, 0);
  QTRY_VERIFY_WITH_TIMEOUT(counter.paints >= 1, kHangLimitMs);
}

void TestChart::numbersUseTheSeparators() {
  TChart chart;
  chart.setSeparators(U',', U'.');
  QCOMPARE(chart.formatNumber(1234.5, "#,##0.###"), QStringLiteral("1.234,5"));
  chart.setSeparators(U'.', U'\u00a0');
  QCOMPARE(chart.formatNumber(1234.5, "#,##0.###"), QStringLiteral("1\u00a0234.5"));
}

// One legend row per point from the first, in the series' value pattern and one blank.
void TestChart::legendRows() {
  auto chart = MakeFunctionChart();
  const std::vector<double> values{5, 38.39, 1234, -2.5};
  chart->series()->append(values);
  const TChart::TPlotLayout layout = chart->plotLayout();
  QCOMPARE(layout.legendRows, 4);
  QStringList rows;
  for (int row = 0; row < layout.legendRows; ++row) rows << chart->legendRowText(row);
  QCOMPARE(rows, QStringList({"0,005 ", "0,038 ", "1,234 ", "-0,003 "}));
  QVERIFY(chart->rect().contains(layout.legend));
  QVERIFY(layout.legend.left() > layout.back().right());

  // Chart3's pattern keeps up to three fraction digits.
  chart->series()->setValuePattern("#,##0.###");
  QCOMPARE(chart->legendRowText(1), QStringLiteral("38.39 "));
  chart->series()->clear();
  QCOMPARE(chart->plotLayout().legendRows, 0);
  QVERIFY(chart->plotLayout().legend.isEmpty());
}

void TestChart::legendRowsAsManyAsFit() {
  auto chart = MakeFunctionChart();
  std::vector<double> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i);
  chart->series()->append(values);
  const TChart::TPlotLayout layout = chart->plotLayout();
  const int rowHeight = chart->fontMetrics().height();
  QVERIFY(layout.legendRows > 5);
  QVERIFY(layout.legendRows < 1000);
  QVERIFY(chart->rect().contains(layout.legend));
  // One more row would not fit between the legend's top and the bottom axis.
  QVERIFY(layout.legend.bottom() + rowHeight > layout.front.bottom());
  QCOMPARE(chart->legendRowText(layout.legendRows - 1),
           chart->formatNumber(layout.legendRows - 1, "##,###0,###") + QLatin1Char(' '));
}

// The 3D look: depth from 15 % of the chart, back face shifted up and right, ticks inside.
void TestChart::layout3D() {
  auto chart = MakeFunctionChart();
  TChart::TPlotLayout layout = chart->plotLayout();
  QCOMPARE(chart->depthPercent(), 15);
  QCOMPARE(layout.depth, 19);  // 15 % of 250, halved by the 45° view
  QCOMPARE(layout.back(), layout.front.translated(19, -19));
  QVERIFY(chart->rect().contains(layout.back()));
  QVERIFY(chart->rect().contains(layout.front));
  QCOMPARE(layout.leftMin, 1.0);
  QCOMPARE(layout.leftMax, 557.0);
  QCOMPARE(layout.leftTicks, (std::vector<double>{100, 200, 300, 400, 500}));
  QVERIFY(layout.bottomTicks.empty());

  const std::vector<double> values(28, 100);
  chart->series()->append(values);
  layout = chart->plotLayout();
  QCOMPARE(layout.bottomMin, 0.0);
  QCOMPARE(layout.bottomMax, 27.0);
  QVERIFY(!layout.bottomTicks.empty());
  for (const double tick : layout.bottomTicks) {
    QCOMPARE(tick, std::round(tick));
    QVERIFY(tick >= 0 && tick <= 27);
  }

  // The last index gets its tick when it falls on the step.
  chart->series()->clear();
  chart->series()->append(std::vector<double>(1001, 100));
  layout = chart->plotLayout();
  QVERIFY(layout.bottomTicks.size() >= 2);
  QCOMPARE(layout.bottomTicks.front(), 0.0);
  QCOMPARE(layout.bottomTicks.back(), 1000.0);

  chart->setDepthPercent(0);
  QCOMPARE(chart->plotLayout().depth, 0);
}

// An automatic axis spans the data; a single value gets one unit either side, or 1/128 of it
// for large values, and a side that would overflow stays at the value.
void TestChart::automaticAxis_data() {
  QTest::addColumn<std::vector<double>>("values");
  QTest::addColumn<double>("leftMin");
  QTest::addColumn<double>("leftMax");
  constexpr double kMax = std::numeric_limits<double>::max();
  QTest::newRow("spread") << std::vector<double>{0.25, -0.5, 0.75} << -0.5 << 0.75;
  QTest::newRow("single 3: one unit") << std::vector<double>{3} << 2.0 << 4.0;
  QTest::newRow("single 0") << std::vector<double>{0} << -1.0 << 1.0;
  QTest::newRow("single 1000: 1/128") << std::vector<double>{1000} << 992.1875 << 1007.8125;
  QTest::newRow("single -1000") << std::vector<double>{-1000, -1000} << -1007.8125 << -992.1875;
  QTest::newRow("single largest: top stays")
      << std::vector<double>{kMax} << kMax - kMax / 128 << kMax;
  QTest::newRow("non-finite left out") << std::vector<double>{kNaN, 5, kInf, 7} << 5.0 << 7.0;
  QTest::newRow("whole double range")
      << std::vector<double>{-1.7e308, 1.7e308} << -1.7e308 << 1.7e308;
}

void TestChart::automaticAxis() {
  QFETCH(std::vector<double>, values);
  QFETCH(double, leftMin);
  QFETCH(double, leftMax);
  TChart chart;
  chart.resize(456, 250);
  QVERIFY(chart.leftAxisAutomatic());
  QVERIFY(chart.plotLayout().leftTicks.empty());

  chart.series()->append(values);
  const TChart::TPlotLayout layout = chart.plotLayout();
  QCOMPARE(layout.leftMin, leftMin);
  QCOMPARE(layout.leftMax, leftMax);
  QVERIFY(!layout.leftTicks.empty());
  QVERIFY(layout.leftTicks.front() >= leftMin && layout.leftTicks.back() <= leftMax);
}

// The line runs from the front face's left edge to its right edge: the first point stands at
// the left, the last at the right (not a column short of it).
void TestChart::lineSpansThePlot() {
  auto chart = MakeFunctionChart();
  chart->series()->append(std::vector<double>(28, 300));
  const TChart::TPlotLayout layout = chart->plotLayout();
  const QImage image = chart->grab().toImage();
  const QColor red(Qt::red);
  // The row the flat line is drawn on, found in the middle of the plot.
  const int middle = layout.front.center().x();
  int row = static_cast<int>(layout.yMap().transform(300)) - 1;
  while (row < layout.front.bottom() && image.pixelColor(middle, row) != red) ++row;
  QCOMPARE(image.pixelColor(layout.front.left(), row), red);
  QCOMPARE(image.pixelColor(layout.front.right(), row), red);
  QVERIFY(image.pixelColor(layout.front.right() + 1, row) != red);

  // On the whole double range the line joins the lower left and upper right corners.
  auto wide = MakeFunctionChart();
  wide->setLeftAxisAutomatic();
  wide->series()->append(std::vector<double>{-1.7e308, 1.7e308});
  const TChart::TPlotLayout wideLayout = wide->plotLayout();
  const QImage wideImage = wide->grab().toImage();
  QCOMPARE(wideImage.pixelColor(wideLayout.front.bottomLeft()), red);
  QCOMPARE(wideImage.pixelColor(wideLayout.front.topRight()), red);
}

// On a fixed axis the line stops at the plot's edges: no pixel of the series' colour outside
// the front face (the legend's sample line aside), and the part inside is drawn.
void TestChart::lineClippedToPlot() {
  auto chart = MakeFunctionChart();
  const std::vector<double> values{-1000, 300, 5000, 100, 1e300, 200, -1e300, 400, 600, 50};
  chart->series()->append(values);
  const TChart::TPlotLayout layout = chart->plotLayout();
  const QImage image = chart->grab().toImage();
  const QColor red(Qt::red);
  int inside = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) != red) continue;
      if (layout.legend.contains(x, y)) continue;
      QVERIFY2(layout.front.contains(x, y), qPrintable(QStringLiteral("%1,%2").arg(x).arg(y)));
      ++inside;
    }
  }
  QVERIFY(inside > 100);
  // The 301 digits of 1e300 in the legend take at most half the chart, never the plot.
  QVERIFY(layout.legend.width() <= chart->width() / 2);
  QVERIFY(layout.legend.left() > layout.back().right());
  QVERIFY(layout.front.width() > chart->width() / 5);
  // The line reaches the top edge (5000 lies above 557) and the bottom edge (−1000 below 1).
  bool top = false, bottom = false;
  for (int x = layout.front.left(); x <= layout.front.right(); ++x) {
    top = top || image.pixelColor(x, layout.front.top()) == red;
    bottom = bottom || image.pixelColor(x, layout.front.bottom()) == red;
  }
  QVERIFY(top);
  QVERIFY(bottom);
}

// The summary holds the lowest and highest value of every aligned block, however the values
// arrive; a block with some non-finite values is marked for a closer look, one without any
// finite value as empty.
void TestChart::seriesSummary() {
  std::vector<double> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = std::sin(i * 0.37) * 100;
  values[70] = kNaN;                                  // block 1 of 64: mixed
  for (int i = 128; i < 192; ++i) values[i] = kInf;   // block 2: nothing finite
  values[900] = 1e300;

  chart::TSeriesSummary once;
  once.update(values);
  chart::TSeriesSummary piecewise;
  for (std::size_t end : {1, 63, 64, 65, 200, 640, 999, 1000})
    piecewise.update(std::span<const double>(values).first(end));

  double lowest = kInf;
  for (const double v : values)
    if (std::isfinite(v)) lowest = std::min(lowest, v);
  for (const chart::TSeriesSummary* summary : {&once, &piecewise}) {
    QCOMPARE(summary->size(), values.size());
    QCOMPARE(summary->minimum(), lowest);
    QCOMPARE(summary->maximum(), 1e300);
    QCOMPARE(summary->levelCount(), 4);  // blocks of 64, 128, 256, 512
    for (int level = 0; level < summary->levelCount(); ++level) {
      const std::size_t size = std::size_t{64} << level;
      QCOMPARE(summary->level(level).size(), values.size() / size);
      for (std::size_t j = 0; j < summary->level(level).size(); ++j) {
        const chart::TSeriesSummary::TBlock block = summary->level(level)[j];
        const auto begin = values.begin() + static_cast<std::ptrdiff_t>(j * size);
        const auto end = begin + static_cast<std::ptrdiff_t>(size);
        const bool all = std::all_of(begin, end, [](double v) { return std::isfinite(v); });
        const bool none = std::none_of(begin, end, [](double v) { return std::isfinite(v); });
        QCOMPARE(block.allFinite(), all);
        QCOMPARE(block.noneFinite(), none);
        if (all) {
          QCOMPARE(block.low, *std::min_element(begin, end));
          QCOMPARE(block.high, *std::max_element(begin, end));
        }
      }
    }
  }
  QVERIFY(!once.level(0)[1].allFinite() && !once.level(0)[1].noneFinite());
  QVERIFY(once.level(0)[2].noneFinite());

  // One whole block in one update: its lowest and highest value are the series'.
  std::vector<double> block(64, 5);
  block[17] = -3;
  block[40] = 9;
  chart::TSeriesSummary oneBlock;
  oneBlock.update(block);
  QCOMPARE(oneBlock.minimum(), -3.0);
  QCOMPARE(oneBlock.maximum(), 9.0);

  once.clear();
  QCOMPARE(once.size(), std::size_t{0});
  QCOMPARE(once.levelCount(), 0);
  QVERIFY(std::isnan(once.minimum()));
}

namespace {

std::vector<double> RandomValues(std::size_t count, double low, double high) {
  std::mt19937_64 generator(20261214);
  std::uniform_real_distribution<double> distribution(low, high);
  std::vector<double> values(count);
  for (double& v : values) v = distribution(generator);
  return values;
}

// The process's address space now, in bytes.
std::size_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// The chart painted from its summary and from every point.
std::pair<QImage, QImage> BothPictures(TChart& chart) {
  chart.setLevelOfDetail(true);
  const QImage summarised = chart.grab().toImage();
  chart.setLevelOfDetail(false);
  const QImage full = chart.grab().toImage();
  chart.setLevelOfDetail(true);
  return {summarised, full};
}

}  // namespace

void TestChart::largeSeries_data() {
  QTest::addColumn<bool>("limited");
  QTest::newRow("room for the whole capacity") << false;
  QTest::newRow("address space limited: the block grows") << true;
}

// Appended in chunks far past the size from which the values live in a block mapped for them,
// a series keeps every value, and its summary is the one made of all of them at once; cleared,
// it starts afresh. With the address space limited to little more than the values need, the
// same holds.
void TestChart::largeSeries() {
  QFETCH(bool, limited);
  if (limited && !AddressSpaceLimitBinds())
    QSKIP("an address-space limit does not bind here (qemu-user takes it and does not apply it)");
  const std::vector<double> values = RandomValues(2'600'000, -1e6, 1e6);
  rlimit old{};
  QCOMPARE(getrlimit(RLIMIT_AS, &old), 0);
  if (limited) {
    rlimit tight = old;
    tight.rlim_cur = AddressSpace() + 256 * 1024 * 1024;
    QCOMPARE(setrlimit(RLIMIT_AS, &tight), 0);
  }
  TLineSeries series;
  bool failed = false;
  try {
    for (std::size_t at = 0; at < values.size(); at += 65'536)
      series.append(std::span<const double>(values).subspan(
          at, std::min<std::size_t>(65'536, values.size() - at)));
  } catch (const std::bad_alloc&) {
    failed = true;
  }
  QCOMPARE(setrlimit(RLIMIT_AS, &old), 0);
  QVERIFY(!failed);

  QCOMPARE(series.values().size(), values.size());
  QVERIFY(std::equal(values.begin(), values.end(), series.values().begin()));
  chart::TSeriesSummary once;
  once.update(values);
  const chart::TSeriesSummary& summary = series.summary();
  QCOMPARE(summary.minimum(), once.minimum());
  QCOMPARE(summary.maximum(), once.maximum());
  QCOMPARE(summary.levelCount(), once.levelCount());
  for (int level = 0; level < once.levelCount(); ++level) {
    QCOMPARE(summary.level(level).size(), once.level(level).size());
    for (std::size_t j = 0; j < once.level(level).size(); ++j)
      if (summary.level(level)[j].low != once.level(level)[j].low ||
          summary.level(level)[j].high != once.level(level)[j].high)
        QFAIL(qPrintable(QStringLiteral("level %1, block %2 differs").arg(level).arg(j)));
  }

  series.clear();
  QCOMPARE(series.count(), 0);
  series.append(std::span<const double>(values).first(3));
  QCOMPARE(series.count(), 3);
  QCOMPARE(series.value(2), values[2]);
  QCOMPARE(series.maximum(), std::max({values[0], values[1], values[2]}));
}

void TestChart::seriesStopAtTheirCapacity_data() {
  QTest::addColumn<std::vector<int>>("chunks");  // the moves of the run, chunk by chunk
  QTest::newRow("one chunk across the capacity") << std::vector<int>{1500};
  QTest::newRow("a chunk one past the capacity") << std::vector<int>{999, 2};
  QTest::newRow("the capacity reached exactly, then more") << std::vector<int>{600, 400, 1, 300};
  QTest::newRow("a move at a time") << std::vector<int>(1200, 1);
}

// The three charts of a run, their series given a capacity of 1,000 points, take the moves
// through the run's output: each keeps the first 1,000 values and drops the rest (whose
// values lie far beyond the kept ones), the three in step. A series' summary and its chart
// (the picture, the axes, what a screen reader hears) are those of a chart that was given
// just the kept values; a single value appended to a full series is dropped as well.
void TestChart::seriesStopAtTheirCapacity() {
  QFETCH(std::vector<int>, chunks);
  constexpr int kCapacity = 1000;
  const auto moveNumber = [](std::size_t i) -> engine::TAcceptedMove {
    const double n = static_cast<double>(i);
    if (i >= kCapacity) return {-1e9, 1e9, i % 2 == 0 ? 1e9 : -1e9};
    return {0.5 * n - 100, 300 - 0.25 * n, 50 + static_cast<double>(i % 97)};
  };
  TChart fChart(nullptr, kCapacity), x1Chart(nullptr, kCapacity), x2Chart(nullptr, kCapacity);
  TLogEdit logEdit(nullptr);
  TLogFill log(logEdit);
  std::vector<engine::TAcceptedMove> moves;
  {
    TRunOutput output({.fSeries = *fChart.series(),
                       .x1Series = *x1Chart.series(),
                       .x2Series = *x2Chart.series(),
                       .log = log,
                       .decimalSeparator = U'.'});
    for (const int size : chunks) {
      std::vector<engine::TAcceptedMove> chunk;
      for (int i = 0; i < size; ++i) chunk.push_back(moveNumber(moves.size() + chunk.size()));
      moves.insert(moves.end(), chunk.begin(), chunk.end());
      output.add(std::move(chunk));
    }
  }
  log.stop();

  for (const auto& [chart, coordinate] :
       {std::pair{&fChart, &engine::TAcceptedMove::F}, std::pair{&x1Chart, &engine::TAcceptedMove::X1},
        std::pair{&x2Chart, &engine::TAcceptedMove::X2}}) {
    TLineSeries& series = *chart->series();
    QCOMPARE(series.capacity(), kCapacity);
    QCOMPARE(series.count(), kCapacity);
    std::vector<double> kept;
    for (int i = 0; i < kCapacity; ++i) kept.push_back(moves[static_cast<std::size_t>(i)].*coordinate);
    QVERIFY(std::equal(kept.begin(), kept.end(), series.values().begin(), series.values().end()));
    series.append(1e12);
    QCOMPARE(series.count(), kCapacity);

    chart::TSeriesSummary once;
    once.update(kept);
    QCOMPARE(series.summary().size(), once.size());
    QCOMPARE(series.minimum(), once.minimum());
    QCOMPARE(series.maximum(), once.maximum());
    QCOMPARE(series.summary().levelCount(), once.levelCount());

    TChart justKept;
    justKept.series()->append(kept);
    for (TChart* each : {chart, &justKept}) each->resize(472, 250);
    QCOMPARE(chart->accessibleSummary(), justKept.accessibleSummary());
    QCOMPARE(chart->plotLayout().bottomMax, justKept.plotLayout().bottomMax);
    QCOMPARE(chart->plotLayout().leftMin, justKept.plotLayout().leftMin);
    QCOMPARE(chart->plotLayout().leftMax, justKept.plotLayout().leftMax);
    QVERIFY(chart->grab().toImage() == justKept.grab().toImage());
  }
}

// The picture painted from the summary is the picture of every point, pixel for pixel, for
// small and large series and for views zoomed in, scrolled beyond the data or zoomed up the
// left axis. A view is given as parts of the normal axes: bottom from, to; left from, to.
void TestChart::levelOfDetailPicture_data() {
  QTest::addColumn<std::vector<double>>("values");
  QTest::addColumn<bool>("fixedAxis");
  QTest::addColumn<QRectF>("view");  // x, width: bottom axis; y, height: left axis; empty: all
  // When not 0, the bottom axis instead shows exactly this many points in each pixel column,
  // so that columns begin and end where the summary's blocks do.
  QTest::addColumn<int>("pointsPerColumn");
  std::vector<double> spike(100'000, 300);
  spike[61'234] = 550;
  std::vector<double> gaps = RandomValues(200'000, -100, 700);
  for (std::size_t i = 1000; i < 200'000; i += 7919) gaps[i] = kNaN;
  for (std::size_t i = 50'000; i < 50'300; ++i) gaps[i] = kInf;
  const std::vector<double> million = RandomValues(1'000'000, -100, 700);
  const QRectF all;
  const QRectF middle(0.4, 0.2, 0.2, 0.6);
  const QRectF fewPoints(0.5, 0, 0.000005, 1);
  QTest::newRow("1 point") << std::vector<double>{42} << false << all << 0;
  QTest::newRow("2 points") << std::vector<double>{42, 7} << false << all << 0;
  QTest::newRow("3 points, zoomed") << std::vector<double>{1, 9, 4} << false << QRectF(0.3, 0.1, 0.5, 0.5) << 0;
  QTest::newRow("spike") << spike << true << all << 0;
  QTest::newRow("spike, zoomed") << spike << true << QRectF(0.6, 0, 0.05, 1) << 0;
  QTest::newRow("constant line") << std::vector<double>(70'000, 200) << true << all << 0;
  QTest::newRow("constant line, zoomed") << std::vector<double>(70'000, 200) << true << middle << 0;
  QTest::newRow("gaps and infinities") << gaps << true << all << 0;
  QTest::newRow("gaps and infinities, zoomed") << gaps << true << QRectF(0.24, 0.3, 0.03, 0.5) << 0;
  QTest::newRow("10^6 random, automatic axis") << million << false << all << 0;
  QTest::newRow("10^6 random, beyond the fixed axis") << million << true << all << 0;
  QTest::newRow("10^6 random, middle") << million << true << middle << 0;
  QTest::newRow("10^6 random, a few points") << million << true << fewPoints << 0;
  QTest::newRow("10^6 random, scrolled past the end") << million << true << QRectF(0.9, 0, 0.3, 1) << 0;
  QTest::newRow("10^6 random, scrolled before the start") << million << true << QRectF(-0.5, 0, 0.6, 1) << 0;
  QTest::newRow("10^6 random, one block of 64 per column") << million << true << all << 64;
  QTest::newRow("10^6 random, one block of 1024 per column") << million << false << all << 1024;
  QTest::newRow("spike, one block of 128 per column") << spike << false << all << 128;
  // Each column a few pixels above the one before: its last point shows in the next column.
  std::vector<double> sawtooth(100'000);
  for (std::size_t i = 0; i < sawtooth.size(); ++i) sawtooth[i] = static_cast<double>(i % 1280);
  QTest::newRow("sawtooth, one block of 64 per column") << sawtooth << false << all << 64;
}

void TestChart::levelOfDetailPicture() {
  QFETCH(std::vector<double>, values);
  QFETCH(bool, fixedAxis);
  QFETCH(QRectF, view);
  QFETCH(int, pointsPerColumn);
  auto chart = MakeFunctionChart();
  if (!fixedAxis) chart->setLeftAxisAutomatic();
  chart->series()->append(values);
  if (pointsPerColumn > 0) {
    const TChart::TPlotLayout normal = chart->plotLayout();
    const double first = pointsPerColumn / 2.0;
    chart->zoomTo(first, first + pointsPerColumn * (normal.front.width() - 1.0), normal.leftMin,
                  normal.leftMax);
  } else if (!view.isEmpty()) {
    const TChart::TPlotLayout normal = chart->plotLayout();
    const auto along = [](double min, double max, double part) { return min + part * (max - min); };
    chart->zoomTo(along(normal.bottomMin, normal.bottomMax, view.left()),
                  along(normal.bottomMin, normal.bottomMax, view.right()),
                  along(normal.leftMin, normal.leftMax, view.top()),
                  along(normal.leftMin, normal.leftMax, view.bottom()));
    QVERIFY(chart->isZoomed());
  }
  const auto [summarised, full] = BothPictures(*chart);
  QVERIFY(summarised == full);
}

namespace {

// The pixel of a point (index, value) on the chart as it is laid out now.
QPoint PixelOf(const TChart& chart, double index, double value) {
  const TChart::TPlotLayout layout = chart.plotLayout();
  return QPoint(static_cast<int>(std::lround(layout.xMap().transform(index))),
                static_cast<int>(std::lround(layout.yMap().transform(value))));
}

void Drag(TChart& chart, Qt::MouseButton button, QPoint from, QPoint to) {
  QTest::mousePress(&chart, button, Qt::NoModifier, from);
  QTest::mouseMove(&chart, (from + to) / 2);
  QTest::mouseMove(&chart, to);
  QTest::mouseRelease(&chart, button, Qt::NoModifier, to);
}

// One pixel's worth of the axis at the current view: the tolerance of a mouse position.
double PixelOfBottom(const TChart::TPlotLayout& l) {
  return (l.bottomMax - l.bottomMin) / (l.front.width() - 1);
}
double PixelOfLeft(const TChart::TPlotLayout& l) {
  return (l.leftMax - l.leftMin) / (l.front.height() - 1);
}

}  // namespace

void TestChart::shortDragIsAClick_data() {
  QTest::addColumn<bool>("zoomedBefore");
  QTest::addColumn<QPoint>("drag");
  QTest::addColumn<bool>("changes");  // zooms in from the normal view, or resets a zoomed one
  // Towards the lower right: five pixels along both axes zoom, four along either are a click.
  const QPoint zooming[] = {{3, 3}, {4, 4}, {5, 5}, {100, 2}, {100, 4}, {100, 5},
                            {2, 100}, {4, 100}, {5, 100}};
  for (const QPoint drag : zooming)
    QTest::addRow("%d x %d", drag.x(), drag.y())
        << false << drag << (drag.x() >= 5 && drag.y() >= 5);
  // Towards the upper left, from a zoomed view: the same threshold for the reset.
  for (const QPoint drag : zooming)
    QTest::addRow("%d x %d, zoomed", -drag.x(), -drag.y())
        << true << -drag << (drag.x() >= 5 && drag.y() >= 5);
}

// A left drag shorter than five pixels along either axis is a click: the view stays as it was.
void TestChart::shortDragIsAClick() {
  QFETCH(bool, zoomedBefore);
  QFETCH(QPoint, drag);
  QFETCH(bool, changes);
  auto chart = MakeFunctionChart();
  chart->series()->append(RandomValues(1000, -100, 700));
  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart.get(), kHangLimitMs));
  if (zoomedBefore) chart->zoomTo(200, 800, 100, 400);
  const TChart::TPlotLayout before = chart->plotLayout();

  const QPoint start = before.front.center();
  Drag(*chart, Qt::LeftButton, start, start + drag);
  const TChart::TPlotLayout after = chart->plotLayout();
  QCOMPARE(chart->isZoomed(), zoomedBefore != changes);
  if (!changes) {
    QCOMPARE(after.bottomMin, before.bottomMin);
    QCOMPARE(after.bottomMax, before.bottomMax);
    QCOMPARE(after.leftMin, before.leftMin);
    QCOMPARE(after.leftMax, before.leftMax);
  }
}

// A left drag towards the lower right zooms both axes to the rectangle; a right drag scrolls;
// a left drag towards the upper left brings back the fixed axis 1 … 557 and every index. A
// zoomed picture equals the one painted from every point.
void TestChart::mouseZoomScrollReset() {
  auto chart = MakeFunctionChart();
  chart->series()->append(RandomValues(1000, -100, 700));
  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart.get(), kHangLimitMs));

  TChart::TPlotLayout before = chart->plotLayout();
  Drag(*chart, Qt::LeftButton, PixelOf(*chart, 250, 400), PixelOf(*chart, 750, 100));
  TChart::TPlotLayout zoomed = chart->plotLayout();
  QVERIFY(chart->isZoomed());
  QVERIFY(std::abs(zoomed.bottomMin - 250) <= PixelOfBottom(before));
  QVERIFY(std::abs(zoomed.bottomMax - 750) <= PixelOfBottom(before));
  QVERIFY(std::abs(zoomed.leftMin - 100) <= PixelOfLeft(before));
  QVERIFY(std::abs(zoomed.leftMax - 400) <= PixelOfLeft(before));
  // The labels keep their patterns: whole numbers, four digits at least.
  QVERIFY(!zoomed.leftTicks.empty());
  for (const double tick : zoomed.leftTicks) {
    const QString label = chart->formatNumber(tick, chart->leftAxisPattern());
    QVERIFY2(QRegularExpression(QStringLiteral("^-?\\d,\\d{3}$")).match(label).hasMatch(),
             qPrintable(label));
  }
  const auto [summarised, full] = BothPictures(*chart);
  QVERIFY(summarised == full);

  // Right drag by (+50, −30) pixels: the data follows the pointer.
  before = chart->plotLayout();
  const QPoint from = before.front.center();
  Drag(*chart, Qt::RightButton, from, from + QPoint(50, -30));
  const TChart::TPlotLayout scrolled = chart->plotLayout();
  const double shiftBottom = 50 * PixelOfBottom(before);
  const double shiftLeft = 30 * PixelOfLeft(before);
  QVERIFY(std::abs(scrolled.bottomMin - (before.bottomMin - shiftBottom)) < 1e-6);
  QVERIFY(std::abs(scrolled.bottomMax - (before.bottomMax - shiftBottom)) < 1e-6);
  QVERIFY(std::abs(scrolled.leftMin - (before.leftMin - shiftLeft)) < 1e-6);
  QVERIFY(std::abs(scrolled.leftMax - (before.leftMax - shiftLeft)) < 1e-6);

  // A drag towards the lower left or upper right changes nothing.
  Drag(*chart, Qt::LeftButton, from, from + QPoint(-40, 40));
  Drag(*chart, Qt::LeftButton, from, from + QPoint(40, -40));
  QCOMPARE(chart->plotLayout().bottomMin, scrolled.bottomMin);
  QCOMPARE(chart->plotLayout().leftMax, scrolled.leftMax);

  Drag(*chart, Qt::LeftButton, from, from - QPoint(40, 40));
  const TChart::TPlotLayout reset = chart->plotLayout();
  QVERIFY(!chart->isZoomed());
  QCOMPARE(reset.leftMin, 1.0);
  QCOMPARE(reset.leftMax, 557.0);
  QCOMPARE(reset.bottomMin, 0.0);
  QCOMPARE(reset.bottomMax, 999.0);
}

// The wheel zooms the bottom axis around the index under the pointer; the left axis stays.
void TestChart::wheelZoomsBottomAxis() {
  auto chart = MakeFunctionChart();
  chart->series()->append(RandomValues(1001, 0, 500));
  const TChart::TPlotLayout before = chart->plotLayout();
  const QPoint at = PixelOf(*chart, 200, 300);
  const double index = before.xMap().invert(at.x());
  const auto turn = [&](int delta) {
    QWheelEvent wheel(at, chart->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(chart.get(), &wheel);
  };
  turn(120);
  const TChart::TPlotLayout in = chart->plotLayout();
  QVERIFY(chart->isZoomed());
  QVERIFY(std::abs((in.bottomMax - in.bottomMin) - 0.8 * 1000) < 1e-9);
  QVERIFY(std::abs(in.xMap().invert(at.x()) - index) < 1e-9);
  QCOMPARE(in.leftMin, 1.0);
  QCOMPARE(in.leftMax, 557.0);
  turn(-240);
  QVERIFY(std::abs((chart->plotLayout().bottomMax - chart->plotLayout().bottomMin) - 1000 / 0.8) <
          1e-9);
  // A fine wheel's half notch zooms by the square root of a notch.
  turn(60);
  QVERIFY(std::abs((chart->plotLayout().bottomMax - chart->plotLayout().bottomMin) -
                   1000 / 0.8 * std::sqrt(0.8)) < 1e-9);
  QVERIFY(std::abs(chart->plotLayout().xMap().invert(at.x()) - index) < 1e-9);
  // However far in, two points stay across the plot.
  for (int i = 0; i < 100; ++i) turn(120);
  QVERIFY(chart->plotLayout().bottomMax - chart->plotLayout().bottomMin >= 1);
}

// Clearing the series (as every run does first) brings back the normal view; an automatic
// axis follows the data again.
void TestChart::clearingResetsTheView() {
  TChart chart;
  chart.resize(456, 250);
  chart.series()->append(std::vector<double>{1, 2, 3, 4});
  chart.zoomTo(1, 2, 10, 20);
  chart.series()->append(100);
  QCOMPARE(chart.plotLayout().leftMax, 20.0);
  chart.series()->clear();
  QVERIFY(!chart.isZoomed());
  chart.series()->append(std::vector<double>{-5, 8});
  const TChart::TPlotLayout layout = chart.plotLayout();
  QCOMPARE(layout.leftMin, -5.0);
  QCOMPARE(layout.leftMax, 8.0);
  QCOMPARE(layout.bottomMax, 1.0);
}

// Zooming the left axis stops at twelve significant digits of the larger end, and near zero at
// a span of 1E-300, so that the value-to-pixel factor stays finite (a pixel of a span among the
// subnormals would be infinitely many per unit). A view that is narrow enough stays as asked.
void TestChart::narrowestLeftSpan_data() {
  QTest::addColumn<double>("askedMin");
  QTest::addColumn<double>("askedMax");
  QTest::addColumn<double>("span");  // of the view shown, around the middle of the one asked for
  QTest::newRow("subnormal span at zero") << 0.0 << 1e-310 << 1e-300;
  QTest::newRow("either side of zero") << -4.9e-324 << 4.9e-324 << 1e-300;
  QTest::newRow("just below the floor") << 1e-301 << 9e-301 << 1e-300;
  QTest::newRow("at the floor, as asked") << -5e-301 << 5e-301 << 1e-300;
  QTest::newRow("twice the floor, as asked") << -1e-300 << 1e-300 << 2e-300;
  QTest::newRow("twelve digits of 1E-280, above the floor")
      << 1e-280 << 1e-280 + 1e-295 << 1e-280 * 1e-12;
  QTest::newRow("twelve digits of 1000") << 1000.0 << 1000.0 + 1e-11 << 1000.0 * 1e-12;
}

void TestChart::narrowestLeftSpan() {
  QFETCH(double, askedMin);
  QFETCH(double, askedMax);
  QFETCH(double, span);
  auto chart = MakeFunctionChart();
  chart->series()->append(std::vector<double>{askedMin, askedMax, askedMin});
  chart->zoomTo(0, 2, askedMin, askedMax);
  QVERIFY(chart->isZoomed());
  const TChart::TPlotLayout layout = chart->plotLayout();
  const double shown = layout.leftMax - layout.leftMin;
  // The ends are doubles: a few of their units in the last place, besides the span's rounding.
  const double tolerance =
      span * 1e-6 +
      4 * std::numeric_limits<double>::epsilon() * std::max(std::abs(askedMin), std::abs(askedMax));
  QVERIFY2(std::abs(shown - span) <= tolerance,
           qPrintable(QStringLiteral("%1 … %2, a span of %3")
                          .arg(layout.leftMin, 0, 'g', 17)
                          .arg(layout.leftMax, 0, 'g', 17)
                          .arg(shown, 0, 'g', 17)));
  const double askedMiddle = 0.5 * askedMin + 0.5 * askedMax;
  QVERIFY(std::abs((0.5 * layout.leftMin + 0.5 * layout.leftMax) - askedMiddle) <= tolerance);
  // The data asked for is in view, each value at a pixel of the plot, and the axis is labelled.
  const chart::TValueMap yMap = layout.yMap();
  for (const double value : {askedMin, askedMax}) {
    const double y = yMap.transform(value);
    QVERIFY2(std::isfinite(y) && y >= layout.front.top() - 0.5 && y <= layout.front.bottom() + 0.5,
             qPrintable(QString::number(y)));
  }
  QVERIFY(!layout.leftTicks.empty());
  chart->grab();  // paints
}

// Hovering shows the nearest point's index and value in the window's decimal separator.
void TestChart::toolTipNearestPoint() {
  auto chart = MakeFunctionChart();
  chart->setSeparators(U',', U'.');
  chart->series()->append(std::vector<double>{100, 250.125, 400, 0.1 + 0.2, 300});
  QCOMPARE(chart->toolTipAt(PixelOf(*chart, 1, 250.125) + QPoint(3, -2)),
           QStringLiteral("1: 250,125"));
  QCOMPARE(chart->toolTipAt(PixelOf(*chart, 2.4, 300)), QStringLiteral("2: 400"));
  // Below the plot's bottom edge, the point nearest in pixels.
  QCOMPARE(chart->toolTipAt(PixelOf(*chart, 2.9, 1) + QPoint(0, -1)),
           QStringLiteral("3: 0,3"));
  QCOMPARE(chart->toolTipAt(QPoint(1, 1)), QString());

  // Many points to a column: the one nearest to the pointer within it.
  chart->series()->clear();
  std::vector<double> values(100'000, 100);
  values[54'321] = 500;
  chart->series()->append(values);
  QCOMPARE(chart->toolTipAt(PixelOf(*chart, 54'321, 480)), QStringLiteral("54321: 500"));

  chart->show();
  QVERIFY(QTest::qWaitForWindowExposed(chart.get(), kHangLimitMs));
  const QPoint at = PixelOf(*chart, 54'321, 480);
  QHelpEvent help(QEvent::ToolTip, at, chart->mapToGlobal(at));
  QApplication::sendEvent(chart.get(), &help);
  QTRY_COMPARE_WITH_TIMEOUT(QToolTip::text(), QStringLiteral("54321: 500"), kHangLimitMs);
  QToolTip::hideText();
}

// Legend rows as wide as their text up to half the chart: values of a run with bounds −1E10
// and 3E10 are not cut, and no row reaches into the plot.
void TestChart::legendFitsLongRows_data() {
  QTest::addColumn<std::string>("pattern");
  QTest::addColumn<std::vector<double>>("values");
  QTest::addColumn<bool>("cut");
  QTest::newRow("X values, ##,###0,###")
      << std::string("##,###0,###") << std::vector<double>{-9876543210.5, 29876543210.25, 3}
      << false;
  QTest::newRow("X values, #,##0.###")
      << std::string("#,##0.###") << std::vector<double>{-9876543210.125, 29876543210.375, 3}
      << false;
  QTest::newRow("F values of 1E42 are cut")
      << std::string("##,###0,###") << std::vector<double>{8.1e42, 1.5e41} << true;
}

void TestChart::legendFitsLongRows() {
  QFETCH(std::string, pattern);
  QFETCH(std::vector<double>, values);
  QFETCH(bool, cut);
  auto chart = MakeFunctionChart();
  chart->series()->setValuePattern(pattern);
  chart->series()->append(values);
  const TChart::TPlotLayout layout = chart->plotLayout();
  QCOMPARE(layout.legendRows, static_cast<int>(values.size()));
  QVERIFY(layout.legend.left() > layout.back().right());
  QVERIFY(chart->rect().contains(layout.legend));
  QVERIFY(layout.legend.width() <= chart->width() / 2);
  int widest = 0;
  for (int row = 0; row < layout.legendRows; ++row)
    widest = std::max(widest, chart->fontMetrics().horizontalAdvance(chart->legendRowText(row)));
  // The text box spans the legend less its padding and the line sample.
  const int room = layout.legend.width() - (2 * 3 + 14 + 4);
  QCOMPARE(widest > room, cut);
}

// What a screen reader hears: the point count, then first, lowest, highest, last value.
void TestChart::accessibleSummary() {
  auto chart = MakeFunctionChart();
  chart->setSeparators(U',', U'.');
  chart->setAccessibleName(QStringLiteral("Fonksiyon, F(X1,X1)"));
  QCOMPARE(chart->accessibleSummary(), QStringLiteral("0 nokta"));
  chart->series()->append(std::vector<double>{2.5, -1, kNaN, 7.125, 0.1 + 0.2});
  const QString summary = QStringLiteral("5 nokta; ilk 2,5; en düşük -1; en yüksek 7,125; son 0,3");
  QCOMPARE(chart->accessibleSummary(), summary);
  QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(chart.get());
  QVERIFY(accessible);
  QCOMPARE(accessible->role(), QAccessible::Chart);
  QCOMPARE(accessible->text(QAccessible::Name), QStringLiteral("Fonksiyon, F(X1,X1)"));
  QCOMPARE(accessible->text(QAccessible::Description), summary);
}

QTEST_MAIN(TestChart)
#include "chart_test.moc"

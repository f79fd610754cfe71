// A chart's view under the mouse cannot leave its data: right drags (scrolling), left drags
// (zooming to a rectangle) and the wheel stop where a tenth of the view, or all of the data
// where that is narrower, still shows data on both axes, and the axes keep their labels.
#include "hang_limit.h"
#include "ui/chart/chart.h"

#include <QTest>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

struct TMove {
  enum Kind { Scroll, Zoom, Wheel } kind;
  QPoint from, to;  // in parts of the plot's width and height from its top left, in percent
  int times = 1;
};

// The mouse at a share of the plot: from (0, 0), its top left, to (100, 100), its bottom right.
QPoint At(const TChart& chart, QPoint percent) {
  const QRect f = chart.plotLayout().front;
  return {f.left() + (f.width() - 1) * percent.x() / 100,
          f.top() + (f.height() - 1) * percent.y() / 100};
}

void Apply(TChart& chart, const TMove& move) {
  for (int i = 0; i < move.times; ++i) {
    const QPoint from = At(chart, move.from);
    const QPoint to = At(chart, move.to);
    if (move.kind == TMove::Wheel) {
      QWheelEvent wheel(from, chart.mapToGlobal(from), QPoint(), QPoint(0, move.to.y()),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(&chart, &wheel);
      continue;
    }
    const Qt::MouseButton button = move.kind == TMove::Scroll ? Qt::RightButton : Qt::LeftButton;
    QTest::mousePress(&chart, button, Qt::NoModifier, from);
    QTest::mouseMove(&chart, (from + to) / 2);
    QTest::mouseMove(&chart, to);
    QTest::mouseRelease(&chart, button, Qt::NoModifier, to);
  }
}

// How much of the view [min, max] holds the data [low, high], against what it must hold.
QString Holds(double min, double max, double low, double high) {
  const double overlap = std::min(max, high) - std::max(min, low);
  const double need = std::min(0.1 * (max - min), high - low);
  if (overlap >= need * (1 - 1e-9)) return {};
  return QStringLiteral("view %1 … %2 holds %3 of data %4 … %5, needs %6")
      .arg(min).arg(max).arg(overlap).arg(low).arg(high).arg(need);
}

}  // namespace

Q_DECLARE_METATYPE(std::vector<double>)
Q_DECLARE_METATYPE(std::vector<TMove>)

class TestChartView : public QObject {
  Q_OBJECT

 private slots:
  void dragsStayOnTheData_data();
  void dragsStayOnTheData();
  void aScrollBackReturns();
};

void TestChartView::dragsStayOnTheData_data() {
  QTest::addColumn<std::vector<double>>("values");
  QTest::addColumn<bool>("fixedAxis");  // 1 … 557 as on "F(X1,X1)", else following the data
  QTest::addColumn<std::vector<TMove>>("moves");

  std::vector<double> ramp(1000);
  for (std::size_t i = 0; i < ramp.size(); ++i) ramp[i] = 100 + 0.2 * static_cast<double>(i);
  std::vector<double> ramp2(1000);  // from 500 down to 0.5: the end lies low
  for (std::size_t i = 0; i < ramp2.size(); ++i) ramp2[i] = 500 - 0.4995 * static_cast<double>(i);
  const auto scroll = [](QPoint from, QPoint to, int times) {
    return TMove{TMove::Scroll, from, to, times};
  };
  QTest::newRow("far right, data leaving to the left")
      << ramp << true << std::vector{scroll({90, 50}, {10, 50}, 12)};
  QTest::newRow("far left") << ramp << true << std::vector{scroll({10, 50}, {90, 50}, 12)};
  QTest::newRow("far up, data leaving downwards")
      << ramp << true << std::vector{scroll({50, 90}, {50, 10}, 12)};
  QTest::newRow("far down") << ramp << true << std::vector{scroll({50, 10}, {50, 90}, 12)};
  QTest::newRow("diagonally, axis following the data")
      << ramp << false << std::vector{scroll({90, 90}, {10, 10}, 12)};
  QTest::newRow("zoomed in, then far right")
      << ramp << true
      << std::vector{TMove{TMove::Zoom, {40, 40}, {60, 60}}, scroll({90, 50}, {10, 50}, 40)};
  QTest::newRow("a rectangle over empty plot")
      << ramp << true << std::vector{TMove{TMove::Zoom, {5, 2}, {95, 20}}};
  QTest::newRow("wheel in at the empty side after scrolling away")
      << ramp << true
      << std::vector{scroll({90, 50}, {10, 50}, 3), TMove{TMove::Wheel, {98, 50}, {0, 120}, 10}};
  QTest::newRow("far right, then far up, the data falling")
      << ramp2 << true
      << std::vector{scroll({90, 50}, {10, 50}, 12), scroll({50, 90}, {50, 10}, 12)};
  QTest::newRow("one point") << std::vector<double>{250} << true
                             << std::vector{scroll({90, 90}, {10, 10}, 8)};
  QTest::newRow("two equal points, axis following them")
      << std::vector<double>{7, 7} << false << std::vector{scroll({10, 10}, {90, 90}, 8)};
}

void TestChartView::dragsStayOnTheData() {
  QFETCH(std::vector<double>, values);
  QFETCH(bool, fixedAxis);
  QFETCH(std::vector<TMove>, moves);
  TChart chart;
  chart.resize(472, 250);
  if (fixedAxis) chart.setLeftAxisRange(1, 557);
  chart.series()->append(values);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart, kHangLimitMs));

  for (const TMove& move : moves) Apply(chart, move);
  QVERIFY(chart.isZoomed());
  const TChart::TPlotLayout layout = chart.plotLayout();
  const double lastIndex = static_cast<double>(values.size() - 1);
  QCOMPARE(Holds(layout.bottomMin, layout.bottomMax, 0, lastIndex), QString());
  // Up the left axis, the data of the points in view (and the neighbours the line runs to).
  const auto first = static_cast<std::size_t>(std::clamp(std::floor(layout.bottomMin), 0.0, lastIndex));
  const auto last = static_cast<std::size_t>(std::clamp(std::ceil(layout.bottomMax), 0.0, lastIndex));
  const auto [low, high] = std::minmax_element(values.begin() + first, values.begin() + last + 1);
  QCOMPARE(Holds(layout.leftMin, layout.leftMax, *low, *high), QString());
  QVERIFY(!layout.bottomTicks.empty());
  QVERIFY(!layout.leftTicks.empty());
}

// A view stopped at the data's edge comes back with the opposite drag, by as much as it moved.
void TestChartView::aScrollBackReturns() {
  TChart chart;
  chart.resize(472, 250);
  std::vector<double> values(1000);
  for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<double>(i % 50);
  chart.series()->append(values);
  chart.show();
  QVERIFY(QTest::qWaitForWindowExposed(&chart, kHangLimitMs));
  const TChart::TPlotLayout normal = chart.plotLayout();
  Apply(chart, {TMove::Scroll, {90, 50}, {10, 50}, 5});
  const TChart::TPlotLayout stopped = chart.plotLayout();
  QVERIFY(std::abs(stopped.bottomMin - (999 - 0.1 * 999)) < 1e-6);  // a tenth of the view left
  Apply(chart, {TMove::Scroll, {10, 50}, {90, 50}, 1});
  const TChart::TPlotLayout back = chart.plotLayout();
  const double moved = stopped.bottomMin - back.bottomMin;
  QVERIFY2(std::abs(moved - 0.8 * 999) < 999.0 / (normal.front.width() - 1) * 2,
           qPrintable(QString::number(moved)));
}

QTEST_MAIN(TestChartView)
#include "view_test.moc"

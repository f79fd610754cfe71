// Memory that runs out during a run. This program replaces the global operator new so that one
// chosen allocation fails: the n-th large one made on the window's thread once the F series
// holds a given number of points (or once the progress dialog is up). Whatever fails, the three
// series keep the same number of points, one box says "Out of memory.", and the window works
// on. Run it under AddressSanitizer too (build-asan).
#include "engine/anneal.h"
#include "error_box.h"
#include "log_wait.h"
#include "ui/chart.h"
#include "ui/isilislem.h"

#include <QApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <atomic>
#include <bit>
#include <cstdlib>
#include <limits>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

// Allocations from this size on can be made to fail: the series' values and the moves' columns,
// not the small change of Qt's event handling.
constexpr std::size_t kLarge = 256 * 1024;

struct TPlannedFailure {
  std::atomic<bool> armed{false};
  std::thread::id thread;
  const TLineSeries* series = nullptr;
  int fromPoints = 0;  // counts only once series holds this many points
  int large = 0;       // large allocations left until the one that fails
  bool failed = false;
};
TPlannedFailure planned;

bool FailsNow(std::size_t size) {
  if (size < kLarge || !planned.armed.load(std::memory_order_relaxed) ||
      std::this_thread::get_id() != planned.thread || planned.series->count() < planned.fromPoints)
    return false;
  if (--planned.large > 0) return false;
  planned.armed = false;
  planned.failed = true;
  return true;
}

}  // namespace

void* operator new(std::size_t size) {
  if (FailsNow(size)) throw std::bad_alloc();
  if (void* memory = std::malloc(size == 0 ? 1 : size)) return memory;
  throw std::bad_alloc();
}
void operator delete(void* memory) noexcept {
  std::free(memory);
}
void operator delete(void* memory, std::size_t) noexcept {
  std::free(memory);
}

namespace {

constexpr int kChunk = 65'536;
constexpr int kMoves = 300'000;  // four whole chunks and a shorter last one

void SetAcceptAll(TForm1& form, int iterations) {
  form.iterationsEdit->setText(QString::number(iterations));
  form.coolingEdit->setText(QStringLiteral("0.85"));
  form.lowerBoundEdit->setText(QStringLiteral("-1"));
  form.upperBoundEdit->setText(QStringLiteral("1"));
  form.temperatureEdit->setText(QStringLiteral("-1E300"));
}

// Counts the message boxes shown.
class TBoxCount : public QObject {
 public:
  TBoxCount() { qApp->installEventFilter(this); }
  ~TBoxCount() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && qobject_cast<QMessageBox*>(watched)) ++count;
    return false;
  }
};

bool Same(double a, double b) {
  return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
}

}  // namespace

class TestOutOfMemory : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void theSeriesStayAlike_data();
  void theSeriesStayAlike();

 private:
  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
};

void TestOutOfMemory::init() {
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
}

void TestOutOfMemory::cleanup() {
  planned.armed = false;
  form_.reset();
  rng_.reset();
}

void TestOutOfMemory::theSeriesStayAlike_data() {
  QTest::addColumn<int>("fromPoints");  // -1: once the progress dialog is up
  QTest::addColumn<int>("large");
  QTest::addColumn<int>("pointsLeft");  // -1: wherever the run was then
  for (int large = 1; large <= 3; ++large) {
    QTest::addRow("first chunk, large allocation %d", large) << 0 << large << 0;
    QTest::addRow("middle chunk, large allocation %d", large) << 2 * kChunk << large << 2 * kChunk;
    QTest::addRow("last chunk, large allocation %d", large) << 4 * kChunk << large << 4 * kChunk;
    QTest::addRow("with the dialog up, large allocation %d", large) << -1 << large << -1;
  }
}

void TestOutOfMemory::theSeriesStayAlike() {
  QFETCH(int, fromPoints);
  QFETCH(int, large);
  QFETCH(int, pointsLeft);
  const bool withDialog = fromPoints < 0;
  const int iterations = withDialog ? std::numeric_limits<std::int32_t>::max() : kMoves;

  planned.failed = false;
  planned.thread = std::this_thread::get_id();
  planned.series = form_->fSeries;
  planned.fromPoints = std::max(fromPoints, 0);
  planned.large = large;
  QTimer arm;
  if (withDialog) {
    arm.setInterval(5);
    connect(&arm, &QTimer::timeout, this, [&arm] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String("ProgressDialog") && widget->isVisible()) {
          planned.armed = true;
          arm.stop();
        }
    });
    arm.start();
  } else {
    planned.armed = true;
  }

  const TBoxCount boxes;
  TErrorBoxCloser closer;
  SetAcceptAll(*form_, iterations);
  form_->calculateButton->click();
  planned.armed = false;
  QVERIFY(planned.failed);
  const TShownBox box = closer.take();
  QCOMPARE(boxes.count, 1);
  QCOMPARE(box.text, QStringLiteral("Out of memory."));

  const int points = form_->fSeries->count();
  QCOMPARE(form_->x1Series->count(), points);
  QCOMPARE(form_->x2Series->count(), points);
  if (pointsLeft >= 0) QCOMPARE(points, pointsLeft);
  engine::TRandomSource rng;
  std::vector<engine::TAcceptedMove> moves;
  engine::TAnnealParams params{points, 0.85, -1, 1, -1E300};
  engine::AnnealRun(params, rng, [&](const engine::TAcceptedMove& move) { moves.push_back(move); });
  for (int i = 0; i < points; ++i) {
    const engine::TAcceptedMove& move = moves[static_cast<std::size_t>(i)];
    if (!Same(form_->fSeries->value(i), move.F) || !Same(form_->x1Series->value(i), move.X1) ||
        !Same(form_->x2Series->value(i), move.X2))
      QFAIL(qPrintable(QStringLiteral("point %1 differs").arg(i)));
  }

  // The window goes on: the log fills for a while, and the next press works.
  QTest::qWait(200);
  SetAcceptAll(*form_, 3000);
  form_->calculateButton->click();
  QVERIFY(!closer.take().shown);
  QCOMPARE(boxes.count, 1);
  QCOMPARE(form_->fSeries->count(), 3000);
  QCOMPARE(form_->x1Series->count(), 3000);
  QCOMPARE(form_->x2Series->count(), 3000);
  QVERIFY(QTest::qWaitFor([this] { return !form_->logFilling(); }, 60'000));
  QCOMPARE(LogLines(*form_), 3000);
}

QTEST_MAIN(TestOutOfMemory)
#include "out_of_memory_test.moc"

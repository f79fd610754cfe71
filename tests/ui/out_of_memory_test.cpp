// Memory that runs out during a run. This program replaces the global operator new so that one
// chosen allocation fails: the n-th large one made on the window's thread once the F series
// holds a given number of points (or once the progress dialog is up). Whatever fails, the three
// series keep the same number of points, one box says "Out of memory.", and the window works
// on. It also stands in front of pthread_create, so that the run's thread cannot start (as when
// there is no memory for its stack). Run it under AddressSanitizer too (build-asan).
#include "address_space.h"
#include "engine/anneal.h"
#include "error_box.h"
#include "hang_limit.h"
#include "log_wait.h"
#include "ui/chart/chart.h"
#include "ui/isilislem.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>

#include <dlfcn.h>
#include <sys/resource.h>
#include <pthread.h>

#include <atomic>
#include <cerrno>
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
// The forms that do not throw (std::stable_sort's buffer, for one) pair with the ones above.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return std::malloc(size == 0 ? 1 : size);
}
void operator delete(void* memory, const std::nothrow_t&) noexcept {
  std::free(memory);
}

namespace {

// While set, no thread starts: pthread_create answers as it does when a new thread's stack
// cannot be had.
std::atomic<bool> noThreads{false};

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attributes,
                              void* (*start)(void*), void* argument) {
  if (noThreads.load()) return EAGAIN;
  using TCreate = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);
  static const auto create = reinterpret_cast<TCreate>(dlsym(RTLD_NEXT, "pthread_create"));
  return create(thread, attributes, start, argument);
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
  void aRunWhoseThreadCannotStartIsOutOfMemory();
  void aLimitedAddressSpaceEndsCleanly_data();
  void aLimitedAddressSpaceEndsCleanly();

 private:
  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
};

void TestOutOfMemory::init() {
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
}

void TestOutOfMemory::cleanup() {
  planned.armed = false;
  noThreads = false;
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
  QVERIFY(WaitForLog(*form_));
  QCOMPARE(LogLines(*form_), 3000);
}

// A run long enough for a thread of its own, whose thread cannot start, ends the press like any
// other lack of memory: one box, "Out of memory.", nothing drawn from the generator, and the next
// press runs.
void TestOutOfMemory::aRunWhoseThreadCannotStartIsOutOfMemory() {
  const TBoxCount boxes;
  TErrorBoxCloser closer;
  SetAcceptAll(*form_, kMoves);
  noThreads = true;
  form_->calculateButton->click();
  noThreads = false;
  const TShownBox box = closer.take();
  QCOMPARE(boxes.count, 1);
  QCOMPARE(box.text, QStringLiteral("Out of memory."));
  QCOMPARE(form_->fSeries->count(), 0);
  QCOMPARE(rng_->State(), engine::TRandomSource().State());

  SetAcceptAll(*form_, kMoves);
  form_->calculateButton->click();
  QVERIFY(!closer.take().shown);
  QCOMPARE(form_->fSeries->count(), kMoves);
  QVERIFY(WaitForLog(*form_));
  QCOMPARE(LogLines(*form_), kMoves);
}

// With the address space limited to what the window takes now plus a headroom, a run of
// 3,000,000 accepted moves never crashes: the three series stay in step, the log holds the
// first lines of the run (all of them, or as many as fitted), a box says "Out of memory." or
// nothing does, and with the limit lifted the next press fills log and charts.
void TestOutOfMemory::aLimitedAddressSpaceEndsCleanly_data() {
  QTest::addColumn<int>("headroomMb");
  for (const int headroom : {20, 40, 150, 300, 450, 550, 800, 1200})
    QTest::addRow("%d MB", headroom) << headroom;
}

void TestOutOfMemory::aLimitedAddressSpaceEndsCleanly() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  QSKIP("the sanitizers reserve far more address space than any limit leaves");
#else
  if (!AddressSpaceLimitBinds())
    QSKIP("an address-space limit does not bind here (qemu-user takes it and does not apply it): "
          "every row would run 3,000,000 moves unlimited");
  QFETCH(int, headroomMb);
  constexpr int kBigRun = 3'000'000;
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  QVERIFY(pages > 0);
  rlimit before{};
  QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) +
                     static_cast<rlim_t>(headroomMb) * 1024 * 1024;
  const TBoxCount boxes;
  TErrorBoxCloser closer;
  SetAcceptAll(*form_, kBigRun);
  QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
  form_->calculateButton->click();
  const bool filled = WaitForLog(*form_);
  QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);  // before the test itself needs memory
  const int points = form_->fSeries->count();
  const int lines = LogLines(*form_);
  const QString log = form_->moveLog->toPlainText();
  const TShownBox box = closer.take();

  QVERIFY(filled);
  QCOMPARE(form_->x1Series->count(), points);
  QCOMPARE(form_->x2Series->count(), points);
  QVERIFY(boxes.count <= 1);
  if (box.shown) QCOMPARE(box.text, QStringLiteral("Out of memory."));
  if (!box.shown) QCOMPARE(points, kBigRun);
  QVERIFY(lines <= std::min(points, 1'000'000));
  if (lines > 0) {
    // The run's first lines, in order: the last one shown is that of its move.
    const QString last = log.section(QLatin1Char('\n'), -1);
    QVERIFY2(last.startsWith(QStringLiteral("X1 :")), qPrintable(last));
    QCOMPARE(QLocale::c().toDouble(last.section(QStringLiteral("X1 :"), 1).section(' ', 0, 0)),
             form_->x1Series->value(lines - 1));
  }
  qInfo("%d MB: %d points, %d log lines, %s", headroomMb, points, lines,
        box.shown ? "a box" : "no box");

  SetAcceptAll(*form_, 3000);
  form_->calculateButton->click();
  QVERIFY(!closer.take().shown);
  QCOMPARE(form_->fSeries->count(), 3000);
  QVERIFY(WaitForLog(*form_));
  QCOMPARE(LogLines(*form_), 3000);
#endif
}

QTEST_MAIN(TestOutOfMemory)
#include "out_of_memory_test.moc"

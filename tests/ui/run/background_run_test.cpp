// The run on its worker thread without the window: the hand-over of moves between the threads,
// the runs that stay in the window's thread, the chunks in transit, and the wait cursor.
#include "engine/anneal.h"
#include "hang_limit.h"
#include "ui/run/background_run.h"
#include "ui/run/hand_over.h"

#include <QApplication>
#include <QCursor>
#include <QDialog>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <bit>
#include <chrono>
#include <future>
#include <limits>
#include <optional>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using TChunk = THandOver::TChunk;

constexpr std::int32_t kStride = engine::TRunControl::kStride;

// Every move accepted.
engine::TAnnealParams AcceptAll(std::int32_t iterations) {
  return {.Iterations = iterations,
          .CoolingFactor = 0.85,
          .LowerBound = -1,
          .UpperBound = 1,
          .StartTemperature = -1E300};
}

std::vector<engine::TAcceptedMove> Replay(const engine::TAnnealParams& params) {
  engine::TRandomSource rng;
  std::vector<engine::TAcceptedMove> moves;
  engine::AnnealRun(params, rng, [&](const engine::TAcceptedMove& move) { moves.push_back(move); });
  return moves;
}

bool SameMove(const engine::TAcceptedMove& a, const engine::TAcceptedMove& b) {
  return std::bit_cast<std::uint64_t>(a.X1) == std::bit_cast<std::uint64_t>(b.X1) &&
         std::bit_cast<std::uint64_t>(a.X2) == std::bit_cast<std::uint64_t>(b.X2) &&
         std::bit_cast<std::uint64_t>(a.F) == std::bit_cast<std::uint64_t>(b.F);
}

QDialog* ShownProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("ProgressDialog") && widget->isVisible())
      return qobject_cast<QDialog*>(widget);
  return nullptr;
}

}  // namespace

Q_DECLARE_METATYPE(engine::TAnnealParams)

class TestBackgroundRun : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void aWorkerWaitingForRoomGoesOn_data();
  void aWorkerWaitingForRoomGoesOn();
  void onlyOneStrideStaysInTheWindowsThread_data();
  void onlyOneStrideStaysInTheWindowsThread();
  void eightChunksInTransitAndTheRunEndsOnItsOwn();
  void pastWhatIsKeptMovesAreOnlyCounted_data();
  void pastWhatIsKeptMovesAreOnlyCounted();
  void aRunThatEndedWhenTheDialogWasDueShowsNone();
  void waitCursorAfterATenthOfASecond();
  void noWaitCursorAfterARun_data();
  void noWaitCursorAfterARun();
  void inputDuringARun_data();
  void inputDuringARun();

 private:
  TBackgroundRun::TDialogSetting dialogSetting() {
    return {.window = *window_, .decimalSeparator = U'.', .thousandsSeparator = U','};
  }

  std::optional<QWidget> window_;
  TBackgroundRun run_;
};

void TestBackgroundRun::init() {
  window_.emplace();
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(&*window_, kHangLimitMs));
}

void TestBackgroundRun::cleanup() {
  window_.reset();
  QVERIFY(QApplication::overrideCursor() == nullptr);
}

void TestBackgroundRun::aWorkerWaitingForRoomGoesOn_data() {
  QTest::addColumn<bool>("byStop");
  QTest::newRow("stop() without take()") << true;
  QTest::newRow("take()") << false;
}

// A worker that handed over kChunksInTransit chunks waits for room; a stop releases it, and so
// does a take, which hands over every chunk in order.
void TestBackgroundRun::aWorkerWaitingForRoomGoesOn() {
  QFETCH(bool, byStop);
  THandOver handOver;
  std::atomic<int> pushed{0};
  std::packaged_task<void()> pushEight([&] {
    for (int i = 0; i < static_cast<int>(THandOver::kChunksInTransit); ++i) {
      pushed.store(i + 1);
      handOver.push(TChunk(static_cast<std::size_t>(i + 1)));
    }
  });
  std::future<void> pusherDone = pushEight.get_future();
  std::thread pusher(std::move(pushEight));
  QVERIFY(QTest::qWaitFor([&] { return pushed.load() == 8; }, kHangLimitMs));
  std::this_thread::sleep_for(100ms);  // into the wait for room
  QVERIFY(pusherDone.wait_for(0s) == std::future_status::timeout);

  std::vector<TChunk> taken;
  if (byStop) {
    handOver.stop();
  } else {
    QVERIFY(!handOver.take(taken));
  }
  const bool released = pusherDone.wait_for(kHangLimit) == std::future_status::ready;
  if (!released) handOver.stop();  // lets the thread end before the test fails
  if (!released && byStop) {
    std::vector<TChunk> rest;
    handOver.take(rest);
  }
  pusher.join();
  QVERIFY2(released, "the pusher still waits at the hang limit");

  if (byStop) QVERIFY(!handOver.take(taken));
  QCOMPARE(taken.size(), THandOver::kChunksInTransit);
  for (std::size_t i = 0; i < taken.size(); ++i) QCOMPARE(taken[i].size(), i + 1);
}

void TestBackgroundRun::onlyOneStrideStaysInTheWindowsThread_data() {
  QTest::addColumn<std::int32_t>("iterations");
  QTest::addColumn<bool>("onWorker");
  QTest::newRow("one stride") << kStride << false;
  QTest::newRow("one stride and one") << kStride + 1 << true;
}

// A run of at most one checkpoint stride goes in the window's thread; every longer one on the
// worker, where it can be followed and stopped.
void TestBackgroundRun::onlyOneStrideStaysInTheWindowsThread() {
  QFETCH(std::int32_t, iterations);
  QFETCH(bool, onWorker);
  engine::TRandomSource rng;
  std::size_t moves = 0;
  bool runningSeen = false;
  run_.run(
      AcceptAll(iterations), rng,
      [&](std::vector<engine::TAcceptedMove> chunk) {
        moves += chunk.size();
        runningSeen = runningSeen || run_.running();
      },
      dialogSetting());
  QCOMPARE(moves, static_cast<std::size_t>(iterations));
  QCOMPARE(runningSeen, onWorker);
  QVERIFY(!run_.running());
}

// A run past what the caller keeps hands over the first moves only, in order, and ends as the
// engine alone ends: the same result (or fault), the same generator state, every move counted.
// In the window's thread and on the worker, with the cut inside a chunk and past several.
void TestBackgroundRun::pastWhatIsKeptMovesAreOnlyCounted_data() {
  QTest::addColumn<engine::TAnnealParams>("params");
  QTest::addColumn<std::uint64_t>("kept");
  QTest::newRow("one stride, in the window's thread") << AcceptAll(kStride) << std::uint64_t{1000};
  QTest::newRow("on the worker, cut inside the first chunk")
      << AcceptAll(300'000) << std::uint64_t{1000};
  QTest::newRow("on the worker, cut past two chunks")
      << AcceptAll(300'000) << std::uint64_t{2 * 65'536 + 7};
  QTest::newRow("a fault after the cut (overflow of e^(-D/T))")
      << engine::TAnnealParams{.Iterations = 100'000, .CoolingFactor = 0.85, .LowerBound = -1,
                               .UpperBound = 3, .StartTemperature = -1}
      << std::uint64_t{3};
}

void TestBackgroundRun::pastWhatIsKeptMovesAreOnlyCounted() {
  QFETCH(engine::TAnnealParams, params);
  QFETCH(std::uint64_t, kept);
  // The engine alone.
  engine::TRandomSource alone;
  std::vector<engine::TAcceptedMove> all;
  std::optional<engine::TAnnealResult> aloneResult;
  std::optional<engine::ArithmeticFault::Kind> aloneFault;
  try {
    aloneResult = engine::AnnealRun(params, alone,
                                    [&](const engine::TAcceptedMove& move) { all.push_back(move); });
  } catch (const engine::ArithmeticFault& fault) {
    aloneFault = fault.kind();
  }
  QVERIFY(all.size() > kept);

  engine::TRandomSource rng;
  std::vector<engine::TAcceptedMove> handed;
  std::optional<engine::TAnnealResult> result;
  std::optional<engine::ArithmeticFault::Kind> fault;
  try {
    result = run_.run(
        params, rng,
        [&](std::vector<engine::TAcceptedMove> chunk) {
          handed.insert(handed.end(), chunk.begin(), chunk.end());
        },
        dialogSetting(), kept);
  } catch (const engine::ArithmeticFault& thrown) {
    fault = thrown.kind();
  }
  QCOMPARE(handed.size(), static_cast<std::size_t>(kept));
  for (std::size_t i = 0; i < handed.size(); ++i) QVERIFY(SameMove(handed[i], all[i]));
  QCOMPARE(fault, aloneFault);
  QCOMPARE(result.has_value(), aloneResult.has_value());
  if (result) QVERIFY(SameMove({result->X1, result->X2, result->F},
                               {aloneResult->X1, aloneResult->X2, aloneResult->F}));
  QCOMPARE(rng.State(), alone.State());
}

// The window's thread is held for a second early in a run: the worker fills every place in
// transit and waits. Once the window's thread takes them, the worker goes on, and the run ends
// by itself with every move in order.
void TestBackgroundRun::eightChunksInTransitAndTheRunEndsOnItsOwn() {
  const engine::TAnnealParams params = AcceptAll(2'000'000);
  const std::vector<engine::TAcceptedMove> expected = Replay(params);

  // Should the worker never go on, the run is stopped at the hang limit and the test fails.
  QTimer watchdog;
  watchdog.setSingleShot(true);
  connect(&watchdog, &QTimer::timeout, this, [this] { run_.requestStop(); });
  watchdog.start(kHangLimitMs);

  engine::TRandomSource rng;
  std::vector<engine::TAcceptedMove> moves;
  moves.reserve(expected.size());
  bool held = false;
  try {
    run_.run(
        params, rng,
        [&](std::vector<engine::TAcceptedMove> chunk) {
          if (!std::exchange(held, true)) std::this_thread::sleep_for(1s);
          moves.insert(moves.end(), chunk.begin(), chunk.end());
        },
        dialogSetting());
  } catch (const engine::RunStopped&) {
    QFAIL("the run stopped only when told to: the worker never went on");
  }
  QCOMPARE(moves.size(), expected.size());
  for (std::size_t i = 0; i < moves.size(); ++i)
    if (!SameMove(moves[i], expected[i])) QFAIL(qPrintable(QString("move %1 differs").arg(i)));
}

// Counts the progress dialogs shown.
class TDialogShows : public QObject {
 public:
  TDialogShows() { qApp->installEventFilter(this); }
  ~TDialogShows() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show && watched->objectName() == QLatin1String("ProgressDialog"))
      ++count;
    return false;
  }
};

// The window's thread is held past the dialog's time while the worker ends the run: the run
// is over when the dialog is due, so none shows, not even for a moment. The run is the
// shortest that goes on the worker, one chunk and one move: when the window's thread gets the
// chunk, all the worker has left is the last move, however busy the machine.
void TestBackgroundRun::aRunThatEndedWhenTheDialogWasDueShowsNone() {
  const TDialogShows shows;
  engine::TRandomSource rng;
  std::size_t moves = 0;
  QElapsedTimer sincePress;
  sincePress.start();
  run_.run(
      AcceptAll(kStride + 1), rng,
      [&](std::vector<engine::TAcceptedMove> chunk) {
        if (moves == 0)
          std::this_thread::sleep_for(TBackgroundRun::kDialogDelay + 100ms);
        moves += chunk.size();
      },
      dialogSetting());
  QCOMPARE(moves, std::size_t{kStride + 1});
  QVERIFY(sincePress.elapsed() >= TBackgroundRun::kDialogDelay.count());
  QCOMPARE(shows.count, 0);
}

// A run that lasts longer than a tenth of a second shows the wait cursor before the dialog is
// due.
void TestBackgroundRun::waitCursorAfterATenthOfASecond() {
  engine::TRandomSource rng;
  QElapsedTimer sincePress;
  bool cursorSeen = false;
  bool dialogThen = false;
  qint64 seenAfter = 0;
  sincePress.start();
  QVERIFY_THROWS_EXCEPTION(
      engine::RunStopped,
      run_.run(
          AcceptAll(std::numeric_limits<std::int32_t>::max()), rng,
          [&](std::vector<engine::TAcceptedMove>) {
            if (cursorSeen) return;
            if (sincePress.elapsed() < 90) QVERIFY(QGuiApplication::overrideCursor() == nullptr);
            if (const QCursor* cursor = QGuiApplication::overrideCursor()) {
              cursorSeen = cursor->shape() == Qt::WaitCursor;
              dialogThen = ShownProgressDialog() != nullptr;
              seenAfter = sincePress.elapsed();
              run_.requestStop();
            } else if (sincePress.elapsed() > kHangLimitMs) {
              run_.requestStop();
            }
          },
          dialogSetting()));
  QVERIFY2(cursorSeen, "no wait cursor before the hang limit");
  QVERIFY2(!dialogThen, qPrintable(QString("the wait cursor came only with the dialog, after %1 ms")
                                       .arg(seenAfter)));
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestBackgroundRun::noWaitCursorAfterARun_data() {
  QTest::addColumn<std::int32_t>("iterations");
  QTest::addColumn<int>("throwAtChunk");  // onMoves throws at this chunk; -1: never
  QTest::addColumn<bool>("cancel");       // İptal as soon as the dialog shows
  QTest::newRow("in the window's thread") << 10'000 << -1 << false;
  QTest::newRow("on the worker, short") << 300'000 << -1 << false;
  QTest::newRow("with the dialog, cancelled")
      << std::numeric_limits<std::int32_t>::max() << -1 << true;
  QTest::newRow("onMoves throws early") << 2'000'000 << 1 << false;
  QTest::newRow("onMoves throws with the dialog up")
      << std::numeric_limits<std::int32_t>::max() << 1'000'000 << false;
}

// However a run ends, it leaves no override cursor behind.
void TestBackgroundRun::noWaitCursorAfterARun() {
  QFETCH(std::int32_t, iterations);
  QFETCH(int, throwAtChunk);
  QFETCH(bool, cancel);
  QTimer dialogWatch;
  dialogWatch.setInterval(5);
  bool dialogSeen = false;
  connect(&dialogWatch, &QTimer::timeout, this, [&] {
    if (QDialog* dialog = ShownProgressDialog()) {
      dialogSeen = true;
      if (cancel) dialog->reject();
    }
  });
  dialogWatch.start();
  engine::TRandomSource rng;
  int chunks = 0;
  bool thrown = false;
  try {
    run_.run(
        AcceptAll(iterations), rng,
        [&](std::vector<engine::TAcceptedMove>) {
          if (chunks++ == throwAtChunk || (throwAtChunk > 1 && dialogSeen))
            throw std::runtime_error("onMoves");
        },
        dialogSetting());
  } catch (const std::runtime_error&) {
    thrown = true;
  } catch (const engine::RunStopped&) {
    QVERIFY(cancel);
  }
  QCOMPARE(thrown, throwAtChunk >= 0);
  QVERIFY(QGuiApplication::overrideCursor() == nullptr);
}

void TestBackgroundRun::inputDuringARun_data() {
  QTest::addColumn<std::int32_t>("iterations");
  QTest::addColumn<bool>("withDialog");  // the input comes once the dialog shows, not at once
  QTest::addColumn<bool>("boxAfter");    // a modal box opens as soon as the run has ended
  QTest::addColumn<QStringList>("afterwards");
  QTest::newRow("short run: after it, in order")
      << kStride + 1 << false << false << QStringList{"a", "click", "click", "ab"};
  QTest::newRow("short run, a modal box up then: dropped")
      << kStride + 1 << false << true << QStringList{};
  QTest::newRow("long run, before the dialog: dropped")
      << std::numeric_limits<std::int32_t>::max() << false << false << QStringList{};
  QTest::newRow("long run, with the dialog: dropped")
      << std::numeric_limits<std::int32_t>::max() << true << false << QStringList{};
}

// A key, a click, Space on the button the click focused, and a key to the window during a run
// (the event loop runs): none arrives before the run has ended. After a run that ended before
// its dialog, they arrive in order, each key's release after its press, so the Space clicks the
// button and leaves it up; if a modal box (an error) is up by then, they are lost. Once the
// dialog has shown, they are lost, those given before it included. A long run is cancelled as
// soon as its dialog shows.
void TestBackgroundRun::inputDuringARun() {
  QFETCH(std::int32_t, iterations);
  QFETCH(bool, withDialog);
  QFETCH(bool, boxAfter);
  QFETCH(QStringList, afterwards);
  auto* edit = new QLineEdit(&*window_);
  auto* button = new QPushButton(QStringLiteral("B"), &*window_);
  button->move(0, 40);
  button->show();
  edit->show();
  QStringList arrived;
  connect(edit, &QLineEdit::textEdited, this, [&](const QString& text) { arrived << text; });
  connect(button, &QPushButton::clicked, this, [&] { arrived << QStringLiteral("click"); });

  bool given = false;
  bool givenDuringRun = false;
  const auto give = [&] {
    given = true;
    givenDuringRun = run_.running();
    QTest::keyClick(edit, Qt::Key_A);
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(button, Qt::Key_Space);
    QTest::keyClick(edit, Qt::Key_B);
  };
  if (!withDialog) QTimer::singleShot(0, this, give);
  QTimer dialogWatch;
  connect(&dialogWatch, &QTimer::timeout, this, [&] {
    if (QDialog* dialog = ShownProgressDialog()) {
      if (!given) give();
      dialog->reject();
    }
  });
  dialogWatch.start(5);

  engine::TRandomSource rng;
  try {
    run_.run(AcceptAll(iterations), rng, [](std::vector<engine::TAcceptedMove>) {},
             dialogSetting());
  } catch (const engine::RunStopped&) {
    QVERIFY(iterations == std::numeric_limits<std::int32_t>::max());
  }
  QVERIFY(givenDuringRun);
  QCOMPARE(arrived, QStringList{});
  if (boxAfter) {
    QMessageBox box(QMessageBox::Critical, QStringLiteral("Hata"), QStringLiteral("Hata."),
                    QMessageBox::Ok, &*window_);
    box.setWindowModality(Qt::ApplicationModal);
    box.show();
    QTest::qWait(50);
    QCOMPARE(arrived, QStringList{});
  }
  QTest::qWait(50);  // what should be lost has had its chance to arrive
  QTRY_COMPARE_WITH_TIMEOUT(arrived, afterwards, kHangLimitMs);
  QVERIFY(!button->isDown());
}

QTEST_MAIN(TestBackgroundRun)
#include "background_run_test.moc"

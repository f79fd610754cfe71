// Runs that last: the progress dialog, cancelling, closing during a run, clicks while a run
// goes on, and the log that fills in the background.
#include "engine/anneal.h"
#include "error_box.h"
#include "hang_limit.h"
#include "log_wait.h"
#include "text/number_text.h"
#include "ui/desktop/application_title.h"
#include "ui/chart/chart.h"
#include "ui/isilislem.h"

#include <QClipboard>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QWheelEvent>

#include <bit>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr std::int32_t kStride = engine::TRunControl::kStride;

// Parameters that keep a run going for as long as a test needs, accepting a move now and then.
const QStringList kEndless = {"2147483647", "1", "-1", "3", "0.001"};
// Every move accepted.
QStringList AcceptAll(int iterations) {
  return {QString::number(iterations), "0.85", "-1", "1", "-1E300"};
}
const QStringList kDefaults = {"10000", "0.85", "-1", "3", "500"};

engine::TAnnealParams Params(const QStringList& texts) {
  return {texts[0].toInt(), texts[1].toDouble(), texts[2].toDouble(), texts[3].toDouble(),
          texts[4].toDouble()};
}

// A run replayed without the window.
struct TReplay {
  std::vector<engine::TAcceptedMove> moves;
  engine::TAnnealResult result{};
};

TReplay Replay(engine::TAnnealParams params, engine::TRandomSource& rng) {
  TReplay replay;
  replay.result = engine::AnnealRun(
      params, rng, [&](const engine::TAcceptedMove& move) { replay.moves.push_back(move); });
  return replay;
}

// The log text of these moves, built here from the number texts.
QString Log(const std::vector<engine::TAcceptedMove>& moves) {
  std::string log;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (i > 0) log += '\n';
    log += "X1 :" + text::RealToText(moves[i].X1, U'.') +
           "    X2 :" + text::RealToText(moves[i].X2, U'.') +
           "    f(X,Y) :" + text::RealToText(moves[i].F, U'.');
  }
  return QString::fromStdString(log);
}

bool SameMoves(const TForm1& form, const std::vector<engine::TAcceptedMove>& moves) {
  const auto same = [](double a, double b) {
    return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b);
  };
  const int count = static_cast<int>(moves.size());
  if (form.fSeries->count() != count || form.x1Series->count() != count ||
      form.x2Series->count() != count)
    return false;
  for (int i = 0; i < count; ++i) {
    const engine::TAcceptedMove& move = moves[static_cast<std::size_t>(i)];
    if (!same(form.fSeries->value(i), move.F) || !same(form.x1Series->value(i), move.X1) ||
        !same(form.x2Series->value(i), move.X2))
      return false;
  }
  return true;
}

// The iterations a stopped run made, found from the generator it left behind: a run from a
// fresh generator draws four times, then five times per iteration, and stops at a multiple of
// the checkpoint stride.
std::optional<std::int32_t> StoppedAfter(std::uint32_t state) {
  engine::TRandomSource rng;
  for (int i = 0; i < 4; ++i) rng.NextBelow(100);
  for (std::int32_t blocks = 1; blocks < 32768; ++blocks) {
    for (std::int32_t i = 0; i < 5 * kStride; ++i) rng.NextBelow(100);
    if (rng.State() == state) return blocks * kStride;
  }
  return std::nullopt;
}

// What the progress dialog showed when it first appeared.
struct TSeenDialog {
  int shown = 0;
  QString title;
  QStringList labels;
  QStringList buttons;
  QWidget* parent = nullptr;
};

QDialog* ShownProgressDialog() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QLatin1String("ProgressDialog") && widget->isVisible())
      return qobject_cast<QDialog*>(widget);
  return nullptr;
}

// Watches for the progress dialog; the first time it is up, records it and does action.
class TDialogWatcher : public QObject {
 public:
  explicit TDialogWatcher(std::function<void(QDialog&)> action) : action_(std::move(action)) {
    timer_.setInterval(5);
    connect(&timer_, &QTimer::timeout, this, [this] {
      QDialog* dialog = ShownProgressDialog();
      if (!dialog) {
        current_ = nullptr;
        return;
      }
      if (dialog == current_) return;
      current_ = dialog;
      ++seen_.shown;
      if (seen_.shown > 1) return;
      seen_.title = dialog->windowTitle();
      for (QLabel* label : dialog->findChildren<QLabel*>()) seen_.labels << label->text();
      for (QPushButton* button : dialog->findChildren<QPushButton*>())
        seen_.buttons << button->text();
      seen_.parent = dialog->parentWidget();
      action_(*dialog);
    });
    timer_.start();
  }
  const TSeenDialog& seen() const { return seen_; }

 private:
  std::function<void(QDialog&)> action_;
  QTimer timer_;
  QDialog* current_ = nullptr;
  TSeenDialog seen_;
};

void PressEscape(QDialog& dialog) {
  QTest::keyClick(&dialog, Qt::Key_Escape);
}

}  // namespace

class TestLongRun : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void shortRunsShowNoDialog();
  void cancelKeepsTheMovesSoFar_data();
  void cancelKeepsTheMovesSoFar();
  void clicksDuringALongRunStartNoRun();
  void closingDuringARunCancelsThenCloses();
  void barShowsTheShareDone();
  void wheelDuringARunLeavesTheChartsAlone();
  void backgroundFillEqualsTheWholeLog();
  void newPressLeavesNoOldLine();
  void closingStopsTheFill();
  void typingDuringTheFillLandsAtOnce();
  void copyIsTheLogsPlainText();

 private:
  void setFields(const QStringList& texts);
  TShownBox press();

  std::unique_ptr<engine::TRandomSource> rng_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TErrorBoxCloser> boxes_;
};

void TestLongRun::init() {
  rng_ = std::make_unique<engine::TRandomSource>();
  form_ = std::make_unique<TForm1>(*rng_);
  form_->show();
  QVERIFY(QTest::qWaitForWindowExposed(form_.get(), kHangLimitMs));
  boxes_ = std::make_unique<TErrorBoxCloser>();
}

void TestLongRun::cleanup() {
  boxes_.reset();
  form_.reset();
  rng_.reset();
  QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void TestLongRun::setFields(const QStringList& texts) {
  QLineEdit* const fields[] = {form_->iterationsEdit, form_->coolingEdit, form_->lowerBoundEdit,
                               form_->upperBoundEdit, form_->temperatureEdit};
  for (int i = 0; i < 5; ++i) fields[i]->setText(texts[i]);
}

TShownBox TestLongRun::press() {
  form_->hiddenCalculateButton->setFocus();
  QTest::keyClick(form_->hiddenCalculateButton, Qt::Key_Return);
  return boxes_->take();
}

// A run of a few milliseconds shows no dialog, and its whole log is there when the command
// returns (however short the log's slices are: ui.log.finishWritesItsMinimumHoweverShortTheSlice).
void TestLongRun::shortRunsShowNoDialog() {
  TDialogWatcher watcher([](QDialog& dialog) { PressEscape(dialog); });
  for (const QStringList& texts : {kDefaults, AcceptAll(2000)}) {
    setFields(texts);
    QVERIFY(!press().shown);
    QVERIFY(!form_->logFilling());
    QCOMPARE(LogLines(*form_), texts == kDefaults ? 28 : 2000);
  }
  QTest::qWait(20);
  QCOMPARE(watcher.seen().shown, 0);
}

void TestLongRun::cancelKeepsTheMovesSoFar_data() {
  QTest::addColumn<bool>("byButton");
  QTest::newRow("Escape") << false;
  QTest::newRow("İptal") << true;
}

// A cancelled run keeps the moves accepted before it stopped in the charts and the log, leaves
// the result fields as they were, shows no box, and leaves the generator after the draws made:
// the next run continues from there.
void TestLongRun::cancelKeepsTheMovesSoFar() {
  QFETCH(bool, byButton);
  TDialogWatcher watcher([byButton](QDialog& dialog) {
    if (byButton) {
      for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == QStringLiteral("İptal")) QTest::mouseClick(button, Qt::LeftButton);
    } else {
      PressEscape(dialog);
    }
  });
  setFields(kEndless);
  QVERIFY(!press().shown);

  QCOMPARE(watcher.seen().shown, 1);
  QCOMPARE(watcher.seen().title, ApplicationTitle());
  QVERIFY(watcher.seen().labels.contains(QStringLiteral("Hesaplanıyor…")));
  QCOMPARE(watcher.seen().buttons, QStringList{QStringLiteral("İptal")});
  QCOMPARE(watcher.seen().parent, form_.get());
  QCOMPARE(form_->x1ResultEdit->text(), QStringLiteral("Edit1"));
  QCOMPARE(form_->x2ResultEdit->text(), QStringLiteral("Edit2"));
  QCOMPARE(form_->fResultEdit->text(), QStringLiteral("Edit3"));

  const std::optional<std::int32_t> iterations = StoppedAfter(rng_->State());
  QVERIFY(iterations);
  engine::TAnnealParams params = Params(kEndless);
  params.Iterations = *iterations;
  engine::TRandomSource replayRng;
  const TReplay stopped = Replay(params, replayRng);
  QCOMPARE(replayRng.State(), rng_->State());
  QVERIFY(SameMoves(*form_, stopped.moves));
  QVERIFY(WaitForLog(*form_));
  QCOMPARE(form_->moveLog->toPlainText(), Log(stopped.moves));

  setFields(kDefaults);
  QVERIFY(!press().shown);
  const TReplay next = Replay(Params(kDefaults), replayRng);
  QVERIFY(SameMoves(*form_, next.moves));
  QCOMPARE(form_->moveLog->toPlainText(), Log(next.moves));
  QCOMPARE(form_->x1ResultEdit->text(),
           QString::fromStdString(text::RealToText(next.result.X1, U'.')));
  QCOMPARE(form_->fResultEdit->text(),
           QString::fromStdString(text::RealToText(next.result.F, U'.')));
  QCOMPARE(rng_->State(), replayRng.State());
}

// While the dialog is up, neither button starts another run: the window's input is blocked,
// and a click made from code is refused. Escape on the window cancels the one run.
void TestLongRun::clicksDuringALongRunStartNoRun() {
  TDialogWatcher watcher([this](QDialog&) {
    QTest::mouseClick(form_->calculateButton, Qt::LeftButton);
    QTest::keyClick(form_->hiddenCalculateButton, Qt::Key_Return);
    QTest::keyClick(form_->hiddenCalculateButton, Qt::Key_Space);
    form_->calculateButton->click();
    form_->hiddenCalculateButton->click();
    QTest::keyClicks(form_->iterationsEdit, QStringLiteral("9"));
    QTest::keyClick(form_->iterationsEdit, Qt::Key_Escape);
  });
  setFields(kEndless);
  QVERIFY(!press().shown);
  QTest::qWait(50);  // nothing queued starts later either
  QCOMPARE(watcher.seen().shown, 1);
  QVERIFY(StoppedAfter(rng_->State()));  // exactly the one run, stopped at a checkpoint
  QCOMPARE(form_->iterationsEdit->text(), kEndless[0]);  // typing did not reach the field either
}

// Closing the window during a run cancels the run, then closes the window: when the window
// hides, the run has ended (its dialog is gone) and the charts hold every move it made.
void TestLongRun::closingDuringARunCancelsThenCloses() {
  struct THideWatch : QObject {
    bool hidden = false;
    bool runOver = false;
    int points = -1;
    qint64 hiddenAfter = -1;
    QElapsedTimer* sinceClose = nullptr;
    TForm1* form = nullptr;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Hide && !hidden) {
        hidden = true;
        hiddenAfter = sinceClose->elapsed();
        runOver = form->findChild<QDialog*>(QStringLiteral("ProgressDialog")) == nullptr;
        points = form->fSeries->count();
      }
      return false;
    }
  } hideWatch;
  QElapsedTimer sinceClose;
  hideWatch.form = form_.get();
  hideWatch.sinceClose = &sinceClose;
  form_->installEventFilter(&hideWatch);

  TDialogWatcher watcher([&](QDialog&) {
    sinceClose.start();
    form_->close();
    QVERIFY(form_->isVisible());  // not yet: the run stops first
  });
  setFields(kEndless);
  QVERIFY(!press().shown);
  QCOMPARE(watcher.seen().shown, 1);
  QVERIFY(!form_->isVisible());
  QVERIFY(hideWatch.hidden);
  QVERIFY2(hideWatch.runOver, "the window closed while the run went on");
  QCOMPARE(hideWatch.points, form_->fSeries->count());

  const std::optional<std::int32_t> iterations = StoppedAfter(rng_->State());
  QVERIFY(iterations);
  engine::TAnnealParams params = Params(kEndless);
  params.Iterations = *iterations;
  engine::TRandomSource replayRng;
  QVERIFY(SameMoves(*form_, Replay(params, replayRng).moves));
  qInfo("hidden %lld ms after the close", static_cast<long long>(hideWatch.hiddenAfter));
}

// While a run goes on, the bar shows the share of the iterations done and the label the moves
// accepted: near nothing when the dialog opens, growing, and never more than the run had done
// when it stopped.
void TestLongRun::barShowsTheShareDone() {
  int first = -1, last = -1;
  QString text;
  qint64 accepted = -1;
  TDialogWatcher watcher([&](QDialog& dialog) {
    auto* bar = dialog.findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    auto* label = dialog.findChild<QLabel*>(QStringLiteral("AcceptedLabel"));
    if (bar && label) {
      first = bar->value();
      (void)QTest::qWaitFor([&] { return bar->value() > first; }, kHangLimitMs);
      last = bar->value();
      text = bar->text();
      accepted = label->text().section(QLatin1Char(' '), -1).remove(QLatin1Char(',')).toLongLong();
    }
    PressEscape(dialog);
  });
  setFields(kEndless);
  QVERIFY(!press().shown);
  QCOMPARE(watcher.seen().shown, 1);
  const std::optional<std::int32_t> iterations = StoppedAfter(rng_->State());
  QVERIFY(iterations);
  const qint64 atStop = qint64{*iterations} * 1000 / std::numeric_limits<std::int32_t>::max();
  QVERIFY2(0 <= first && first < last && last <= atStop,
           qPrintable(QStringLiteral("%1, then %2 per mille; %3 at the stop")
                          .arg(first).arg(last).arg(atStop)));
  QCOMPARE(text, QStringLiteral("%") + QString::number(last / 10));
  QVERIFY2(0 <= accepted && accepted <= form_->fSeries->count(),
           qPrintable(QStringLiteral("%1 accepted shown, %2 at the stop")
                          .arg(accepted).arg(form_->fSeries->count())));
}

// While the dialog is up, the wheel does not zoom a chart (the charts keep growing behind the
// dialog, in their normal view); after the run it does.
void TestLongRun::wheelDuringARunLeavesTheChartsAlone() {
  const auto turnWheel = [this] {
    const QPoint at = form_->fChart->rect().center();
    QWheelEvent wheel(at, form_->fChart->mapToGlobal(at), QPoint(), QPoint(0, 120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(form_->fChart, &wheel);
  };
  bool zoomedDuringRun = true;
  TDialogWatcher watcher([&](QDialog& dialog) {
    turnWheel();
    zoomedDuringRun = form_->fChart->isZoomed();
    PressEscape(dialog);
  });
  setFields(AcceptAll(std::numeric_limits<std::int32_t>::max()));
  QVERIFY(!press().shown);
  QCOMPARE(watcher.seen().shown, 1);
  QVERIFY(form_->fSeries->count() > 2);
  QVERIFY(!zoomedDuringRun);
  QVERIFY(!form_->fChart->isZoomed());
  turnWheel();
  QVERIFY(form_->fChart->isZoomed());  // the same wheel, after the run
}

// More than two chunks of 65,536 moves: the log filled slice by slice reads exactly as the
// whole log written at once, line by line.
void TestLongRun::backgroundFillEqualsTheWholeLog() {
  setFields(AcceptAll(150'000));
  QVERIFY(!press().shown);
  QVERIFY(form_->logFilling());  // the command returned before the log was complete
  QCOMPARE(form_->fSeries->count(), 150'000);
  QVERIFY(WaitForLog(*form_));

  engine::TRandomSource rng;
  const TReplay replay = Replay(Params(AcceptAll(150'000)), rng);
  QVERIFY(SameMoves(*form_, replay.moves));
  const QStringList lines = form_->moveLog->toPlainText().split(QLatin1Char('\n'));
  const QStringList expected = Log(replay.moves).split(QLatin1Char('\n'));
  QCOMPARE(lines.size(), expected.size());
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i] != expected[i]) QCOMPARE(lines[i], expected[i]);
  QCOMPARE(LogLines(*form_), 150'000);
  QVERIFY(form_->moveLog->document()->isUndoAvailable() == false);
}

// A press while the log still fills stops that fill: the log holds the new run's lines only.
void TestLongRun::newPressLeavesNoOldLine() {
  setFields(AcceptAll(150'000));
  QVERIFY(!press().shown);
  QVERIFY(form_->logFilling());
  QTest::qWait(30);  // a few slices
  const std::uint32_t state = rng_->State();
  setFields(kDefaults);
  QVERIFY(!press().shown);
  QTest::qWait(100);
  QVERIFY(!form_->logFilling());

  engine::TRandomSource rng;
  Replay(Params(AcceptAll(150'000)), rng);
  QCOMPARE(rng.State(), state);
  const TReplay next = Replay(Params(kDefaults), rng);
  QCOMPARE(form_->moveLog->toPlainText(), Log(next.moves));
}

// Closing the window while its log fills stops the fill: nothing goes on for a closed window.
void TestLongRun::closingStopsTheFill() {
  setFields(AcceptAll(150'000));
  QVERIFY(!press().shown);
  QVERIFY(form_->logFilling());
  QVERIFY(form_->close());
  QVERIFY(!form_->logFilling());
  const int lines = LogLines(*form_);
  QTest::qWait(100);
  QVERIFY(!form_->logFilling());
  QCOMPARE(LogLines(*form_), lines);
}

// Keys typed into the log while it fills land at once, and the complete log reads as the whole
// log typed into: a key at the start stays first, a key at the end stays after every run line.
// Undo is off until the log is complete.
void TestLongRun::typingDuringTheFillLandsAtOnce() {
  setFields(AcceptAll(150'000));
  QVERIFY(!press().shown);
  QVERIFY(form_->logFilling());
  form_->pages->setCurrentWidget(form_->logPage);
  form_->moveLog->setFocus();
  QTest::keyClick(form_->moveLog, Qt::Key_A);
  QTest::keyClick(form_->moveLog, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClick(form_->moveLog, Qt::Key_Z);
  QVERIFY(form_->logFilling());
  QVERIFY(form_->moveLog->toPlainText().endsWith(QLatin1Char('z')));
  form_->moveLog->undo();
  QVERIFY(WaitForLog(*form_));

  engine::TRandomSource rng;
  const TReplay replay = Replay(Params(AcceptAll(150'000)), rng);
  const QStringList lines = form_->moveLog->toPlainText().split(QLatin1Char('\n'));
  const QStringList expected = (QLatin1Char('a') + Log(replay.moves) + 'z').split('\n');
  QCOMPARE(lines.size(), expected.size());
  for (int i = 0; i < lines.size(); ++i)
    if (lines[i] != expected[i]) QCOMPARE(lines[i], expected[i]);
}
// Copying gives the selected text as the log shows it, whole or in part.
void TestLongRun::copyIsTheLogsPlainText() {
  setFields(AcceptAll(3000));
  QVERIFY(!press().shown);
  QVERIFY(WaitForLog(*form_));
  form_->pages->setCurrentWidget(form_->logPage);
  form_->moveLog->setFocus();
  QTest::keyClick(form_->moveLog, Qt::Key_End, Qt::ControlModifier);
  QTest::keyClicks(form_->moveLog,
                   QStringLiteral("\u00A0son"));  // a no-break space copies as a space

  QTest::keyClick(form_->moveLog, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(form_->moveLog, Qt::Key_C, Qt::ControlModifier);
  QString whole = form_->moveLog->toPlainText();
  QCOMPARE(QApplication::clipboard()->text(), whole);
  QVERIFY(whole.endsWith(QStringLiteral(" son")));

  // From inside line 1 to inside line 4; a character of the plain text stands where it stands
  // in the document.
  const auto lineStart = [&whole](int line) {
    qsizetype at = 0;
    for (int i = 0; i < line; ++i) at = whole.indexOf(QLatin1Char('\n'), at) + 1;
    return static_cast<int>(at);
  };
  QTextCursor part(form_->moveLog->document());
  part.setPosition(lineStart(1) + 5);
  part.setPosition(lineStart(4) + 7, QTextCursor::KeepAnchor);
  form_->moveLog->setTextCursor(part);
  form_->moveLog->copy();
  QCOMPARE(QApplication::clipboard()->text(), whole.mid(lineStart(1) + 5, lineStart(4) - lineStart(1) + 2));
  QCOMPARE(QApplication::clipboard()->text().count(QLatin1Char('\n')), 3);
}

QTEST_MAIN(TestLongRun)
#include "long_run_test.moc"

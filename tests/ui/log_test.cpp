// The log on its own: its fill (edits during it by every path, the line cap, a memory failure),
// its copies and how it empties.
#include "engine/anneal.h"
#include "ui/line_series.h"
#include "ui/log_edit.h"
#include "ui/log_fill.h"
#include "ui/run_output.h"

#include <QAccessible>
#include <QAccessibleEditableTextInterface>
#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QPointer>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

using std::chrono::nanoseconds;

// Moves with distinct, short lines: "X1 :<first + i>    X2 :0.5    f(X,Y) :-<first + i>".
std::vector<engine::TAcceptedMove> Moves(int count, int first = 0) {
  std::vector<engine::TAcceptedMove> moves;
  moves.reserve(static_cast<std::size_t>(count));
  for (int i = first; i < first + count; ++i)
    moves.push_back({static_cast<double>(i), 0.5, -static_cast<double>(i)});
  return moves;
}

// The log of these moves written at once.
QString Log(const std::vector<engine::TAcceptedMove>& moves) {
  std::string log;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (i > 0) log += '\n';
    log += LogLine(moves[i], U'.');
  }
  return QString::fromStdString(log);
}

// An edit of the log, made from outside as a user or a tool would.
using TEdit = std::function<void(TLogEdit&)>;
// The complete log with an edit applied, from the whole log.
using TExpected = std::function<QString(QString)>;

void PlaceCursor(TLogEdit& log, int position) {
  QTextCursor cursor = log.textCursor();
  cursor.setPosition(position);
  log.setTextCursor(cursor);
}

}  // namespace

Q_DECLARE_METATYPE(TEdit)
Q_DECLARE_METATYPE(TExpected)

class TestLog : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void editsDuringAFillApplyAtOnce_data();
  void editsDuringAFillApplyAtOnce();
  void aBuiltLogKeepsTheCursorTheSelectionAndTheTopLine_data();
  void aBuiltLogKeepsTheCursorTheSelectionAndTheTopLine();
  void theLogIsLaidOutForItsWidthBeforeItIsShown();
  void undoAfterTheFillTakesBackOnlyTheUsersEdit();
  void theCapCountsOneRunAndHolds();
  void finishWritesItsMinimumHoweverShortTheSlice();
  void runningOutOfMemoryEndsTheFill_data();
  void runningOutOfMemoryEndsTheFill();
  void selectingConvertsNothing();
  void aCopyKeepsItsText();
  void aCopyAfterANewRunGivesTheNewText();
  void clearingKeepsTheSettingsAndFreesTheOldDocument();

 private:
  // Queues three chunks of 1,000 moves and writes the first 100 lines or so; with built, the
  // log is built on a thread of its own, which waits for openBuild() before its first line.
  void startFill(bool built = false);
  void openBuild() {
    open_ = true;
    open_.notify_all();
  }

  std::unique_ptr<TLogEdit> log_;
  TLogFill* fill_ = nullptr;
  // The moves the fill was given, in order.
  std::vector<engine::TAcceptedMove> moves_;
  std::atomic<bool> open_{false};
};

void TestLog::init() {
  log_ = std::make_unique<TLogEdit>(nullptr);
  log_->resize(400, 300);
  log_->show();
  QVERIFY(QTest::qWaitForWindowExposed(log_.get()));
  // A slice of one nanosecond writes one batch at a time.
  fill_ = new TLogFill(*log_, nanoseconds(1));
  fill_->restart(U'.');
  moves_.clear();
  open_ = false;
}

void TestLog::cleanup() {
  openBuild();
  log_.reset();
  WaitForFreedDocuments();
}

void TestLog::startFill(bool built) {
  if (built) {
    delete fill_;
    fill_ = new TLogFill(*log_, nanoseconds(1), 0);
    fill_->beforeBatch = [this](std::size_t) {
      if (QThread::currentThread() != qApp->thread()) open_.wait(false);
    };
    fill_->restart(U'.');
  }
  for (int chunk = 0; chunk < 3; ++chunk) {
    std::vector<engine::TAcceptedMove> moves = Moves(1000, chunk * 1000);
    moves_.insert(moves_.end(), moves.begin(), moves.end());
    fill_->add(std::move(moves));
  }
  fill_->endInput();
  fill_->write(100);
  QVERIFY(fill_->filling());
  QCOMPARE(fill_->building(), built);
  QVERIFY(log_->document()->blockCount() >= 100);
  QVERIFY(log_->document()->blockCount() < 3000);
}

// Each edit made while the log fills lands at once, and the complete log reads as the whole log
// with the same edit made at the same place. Undo is off while the log fills: it takes back
// neither run lines nor the user's edits.
// A log built on a thread of its own gets the same edits, made in the lines shown meanwhile.
void TestLog::editsDuringAFillApplyAtOnce_data() {
  QTest::addColumn<TEdit>("edit");
  QTest::addColumn<TExpected>("expected");
  QTest::addColumn<bool>("built");
  for (const bool built : {false, true}) {
    const auto newRow = [built](const char* name) -> QTestData& {
      return QTest::addRow("%s%s", name, built ? ", built" : "");
    };

    // A place inside line 10 of the log: "X1 :1|0    X2 …".
    const auto middle = [](const TLogEdit& log) {
      return log.document()->findBlockByNumber(10).position() + 5;
    };
    const int middleOfWhole = Log(Moves(10)).size() + 1 + 5;
    const auto key = [](int (*where)(const TLogEdit&)) {
      return TEdit([where](TLogEdit& log) {
        PlaceCursor(log, where(log));
        QTest::keyClick(&log, Qt::Key_A);
      });
    };
    const auto insertedAt = [](int position, QString text) {
      return TExpected([position, text](QString whole) { return whole.insert(position, text); });
    };

    newRow("key at the start") << key([](const TLogEdit&) { return 0; })
                               << insertedAt(0, QStringLiteral("a")) << built;
    newRow("key in the middle") << key([](const TLogEdit& log) {
      return log.document()->findBlockByNumber(10).position() + 5;
    }) << insertedAt(middleOfWhole, QStringLiteral("a"))
                                << built;
    newRow("key at the end") << TEdit([](TLogEdit& log) {
      log.moveCursor(QTextCursor::End);
      QTest::keyClick(&log, Qt::Key_A);
    }) << TExpected([](QString whole) { return whole + 'a'; })
                             << built;
    newRow("key at the end, then Enter and a key") << TEdit([](TLogEdit& log) {
      log.moveCursor(QTextCursor::End);
      QTest::keyClick(&log, Qt::Key_Return);
      QTest::keyClick(&log, Qt::Key_B);
    }) << TExpected([](QString whole) { return whole + "\nb"; })
                                                   << built;
    newRow("input-method commit") << TEdit([middle](TLogEdit& log) {
      PlaceCursor(log, middle(log));
      QInputMethodEvent event;
      event.setCommitString(QStringLiteral("ğü"));
      QApplication::sendEvent(&log, &event);
    }) << insertedAt(middleOfWhole, QStringLiteral("ğü"))
                                  << built;
    newRow("input-method replacement with an empty commit string")
        << TEdit([middle](TLogEdit& log) {
             PlaceCursor(log, middle(log));
             QInputMethodEvent event;
             event.setCommitString(QString(), -2, 5);  // deletes 2 before the cursor, 3 after
             QApplication::sendEvent(&log, &event);
           })
        << TExpected([=](QString whole) { return whole.remove(middleOfWhole - 2, 5); }) << built;
    newRow("accessibility insert") << TEdit([middle](TLogEdit& log) {
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&log);
      QVERIFY(access && access->editableTextInterface());
      access->editableTextInterface()->insertText(middle(log), QStringLiteral("ek"));
    }) << insertedAt(middleOfWhole, QStringLiteral("ek"))
                                   << built;
    newRow("accessibility delete") << TEdit([middle](TLogEdit& log) {
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&log);
      QVERIFY(access && access->editableTextInterface());
      access->editableTextInterface()->deleteText(middle(log), middle(log) + 4);
    }) << TExpected([=](QString whole) { return whole.remove(middleOfWhole, 4); })
                                   << built;
    newRow("paste") << TEdit([middle](TLogEdit& log) {
      QApplication::clipboard()->setText(QStringLiteral("yapıştır\nsatır"));
      PlaceCursor(log, middle(log));
      log.paste();
    }) << insertedAt(middleOfWhole, QStringLiteral("yapıştır\nsatır"))
                    << built;
    newRow("drop") << TEdit([](TLogEdit& log) {
      const QPoint point =
          log.cursorRect(QTextCursor(log.document()->findBlockByNumber(2))).center();
      QMimeData data;
      data.setText(QStringLiteral("bırak"));
      QDragEnterEvent enter(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(log.viewport(), &enter);
      QDragMoveEvent move(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(log.viewport(), &move);
      QDropEvent drop(point, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(log.viewport(), &drop);
      QVERIFY(drop.isAccepted());
    }) << TExpected([](QString whole) {
      return whole.insert(Log(Moves(2)).size() + 1, QStringLiteral("bırak"));
    }) << built;
    newRow("undo") << TEdit([middle](TLogEdit& log) {
      PlaceCursor(log, middle(log));
      QTest::keyClick(&log, Qt::Key_A);
      QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier);
      log.undo();
    }) << insertedAt(middleOfWhole, QStringLiteral("a"))
                   << built;
    newRow("redo") << TEdit([](TLogEdit& log) {
      log.moveCursor(QTextCursor::End);
      QTest::keyClick(&log, Qt::Key_A);
      log.undo();
      log.redo();
      QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }) << TExpected([](QString whole) { return whole + 'a'; })
                   << built;
  }
}

void TestLog::editsDuringAFillApplyAtOnce() {
  QFETCH(TEdit, edit);
  QFETCH(TExpected, expected);
  QFETCH(bool, built);
  startFill(built);
  log_->setFocus();
  const QTextDocument* shown = log_->document();
  edit(*log_);
  if (QTest::currentTestFailed()) return;
  QVERIFY(fill_->filling());  // the edit waited for nothing
  QCOMPARE(log_->document(), shown);
  QVERIFY(!log_->document()->isUndoAvailable());
  QSignalSpy filled(fill_, &TLogFill::filled);
  openBuild();
  QVERIFY(filled.wait(10'000));
  QVERIFY(!fill_->filling());
  const QString actual = log_->toPlainText(), wanted = expected(Log(moves_));
  if (actual != wanted) {
    int i = 0;
    while (i < actual.size() && i < wanted.size() && actual[i] == wanted[i]) ++i;
    QCOMPARE(actual.mid(std::max(0, i - 40), 120), wanted.mid(std::max(0, i - 40), 120));
  }
}

// A built log takes the place of the lines shown meanwhile with the selection where it was and
// the same line at the top; a cursor at the end of the run's lines goes on to the end of them,
// as when the lines are written in place.
void TestLog::aBuiltLogKeepsTheCursorTheSelectionAndTheTopLine_data() {
  QTest::addColumn<bool>("atTheEnd");
  QTest::newRow("a selection") << false;
  QTest::newRow("the cursor at the end") << true;
}

void TestLog::aBuiltLogKeepsTheCursorTheSelectionAndTheTopLine() {
  QFETCH(bool, atTheEnd);
  startFill(true);
  const QTextDocument* shown = log_->document();
  QTextCursor cursor(log_->document());
  if (atTheEnd) {
    cursor.movePosition(QTextCursor::End);
  } else {
    cursor.setPosition(log_->document()->findBlockByNumber(5).position() + 3);
    cursor.setPosition(log_->document()->findBlockByNumber(7).position() + 2,
                       QTextCursor::KeepAnchor);
  }
  log_->setTextCursor(cursor);
  const int anchor = cursor.anchor(), position = cursor.position();
  log_->verticalScrollBar()->setValue(20);
  const int top = log_->cursorForPosition(QPoint(0, 0)).blockNumber();
  QVERIFY(top > 0);

  QSignalSpy filled(fill_, &TLogFill::filled);
  openBuild();
  QVERIFY(filled.wait(10'000));
  QVERIFY(log_->document() != shown);
  QCOMPARE(log_->toPlainText(), Log(moves_));
  const int end = Log(moves_).size();
  QCOMPARE(log_->textCursor().anchor(), atTheEnd ? end : anchor);
  QCOMPARE(log_->textCursor().position(), atTheEnd ? end : position);
  QCOMPARE(log_->cursorForPosition(QPoint(0, 0)).blockNumber(), top);
}

// The edit field takes its size when a run starts, not when first shown: lines written before
// the log's tab is first shown are laid out at the width they are shown at, and showing them
// lays out nothing again.
void TestLog::theLogIsLaidOutForItsWidthBeforeItIsShown() {
  QWidget page;
  auto* log = new TLogEdit(&page);
  log->setGeometry(6, 32, 471, 219);
  auto* fill = new TLogFill(*log);
  fill->restart(U'.');
  const int width = log->viewport()->width();
  page.show();
  QVERIFY(QTest::qWaitForWindowExposed(&page));
  QCOMPARE(log->viewport()->width(), width);
}

// Once the log is complete, undo takes back the user's edit and nothing else.
void TestLog::undoAfterTheFillTakesBackOnlyTheUsersEdit() {
  startFill();
  fill_->finishNow();
  log_->setFocus();
  log_->moveCursor(QTextCursor::End);
  QTest::keyClicks(log_.get(), QStringLiteral("son"));
  QCOMPARE(log_->toPlainText(), Log(moves_) + "son");
  QTest::keyClick(log_.get(), Qt::Key_Z, Qt::ControlModifier);
  QCOMPARE(log_->toPlainText(), Log(moves_));
  QVERIFY(!log_->document()->isUndoAvailable());
}

// The cap counts the lines of one run: 999,999 lines queued, then a new run of five shows five.
// A run of more than a million moves shows the first million.
void TestLog::theCapCountsOneRunAndHolds() {
  delete fill_;
  fill_ = new TLogFill(*log_);  // slices of the usual length: a million lines take long enough
  fill_->add(Moves(999'999));
  fill_->restart(U'.');
  fill_->add(Moves(5, 7));
  fill_->finishNow();
  QCOMPARE(log_->toPlainText(), Log(Moves(5, 7)));

  fill_->restart(U'.');
  fill_->add(Moves(600'000));
  fill_->add(Moves(400'005, 600'000));
  fill_->add(Moves(3, 2'000'000));
  fill_->endInput();
  fill_->finishNow();
  const QTextDocument& document = *log_->document();
  QCOMPARE(document.blockCount(), TLogFill::kCapacity);
  QCOMPARE(document.firstBlock().text(), Log(Moves(1)));
  QCOMPARE(document.lastBlock().text(), Log(Moves(1, TLogFill::kCapacity - 1)));
}

// finish() writes its 2,048 lines however little a slice may take; a run that short is then
// complete, and a longer one goes on filling.
void TestLog::finishWritesItsMinimumHoweverShortTheSlice() {
  TLineSeries f, x1, x2;
  for (const int count : {2000, 5000}) {
    TRunOutput output(
        {.fSeries = f, .x1Series = x1, .x2Series = x2, .log = *fill_, .decimalSeparator = U'.'});
    output.add(Moves(count));
    output.finish();
    QCOMPARE(fill_->filling(), count > 2000);
    QVERIFY(log_->document()->blockCount() >= std::min<int>(count, TRunOutput::kLogLinesAtOnce));
  }
}

// A memory failure in the fill, in its first, a middle or its last chunk, ends it: the log keeps
// the lines written before it, filled() comes once, no exception leaves the slice, and the
// next run fills as usual.
// A log being built that runs out of memory is dropped: the log keeps the lines it showed.
void TestLog::runningOutOfMemoryEndsTheFill_data() {
  QTest::addColumn<int>("failingChunk");
  QTest::addColumn<bool>("built");
  for (const bool built : {false, true}) {
    QTest::addRow("first chunk%s", built ? ", built" : "") << 0 << built;
    QTest::addRow("middle chunk%s", built ? ", built" : "") << 1 << built;
    QTest::addRow("last chunk%s", built ? ", built" : "") << 2 << built;
  }
}

void TestLog::runningOutOfMemoryEndsTheFill() {
  QFETCH(int, failingChunk);
  QFETCH(bool, built);
  if (built) {
    delete fill_;
    fill_ = new TLogFill(*log_, nanoseconds(1), 0);
    fill_->restart(U'.');
  }
  // Built: only the build fails; the lines shown meanwhile are written in place.
  fill_->beforeBatch = [failingChunk, built](std::size_t chunk) {
    if (chunk == static_cast<std::size_t>(failingChunk) &&
        (!built || QThread::currentThread() != qApp->thread()))
      throw std::bad_alloc();
  };
  QSignalSpy filled(fill_, &TLogFill::filled);
  const QTextDocument* inPlace = log_->document();
  for (int chunk = 0; chunk < 3; ++chunk) fill_->add(Moves(100, chunk * 100));
  QCOMPARE(fill_->building(), built);
  fill_->endInput();
  fill_->write();  // one batch, then the slices of the event loop
  QTRY_VERIFY(!fill_->filling());
  QTest::qWait(10);
  QCOMPARE(filled.count(), 1);
  const QString shown = log_->toPlainText();
  if (built) {
    // The lines written in place before the failure was seen, if any; never the built ones.
    QCOMPARE(log_->document(), inPlace);
    if (!shown.isEmpty()) QCOMPARE(shown, Log(Moves(log_->document()->blockCount())));
  } else {
    QCOMPARE(shown, failingChunk == 0 ? QString() : Log(Moves(failingChunk * 100)));
  }
  fill_->add(Moves(5));  // what the run still sends is dropped
  QCOMPARE(log_->toPlainText(), shown);

  fill_->beforeBatch = nullptr;
  fill_->restart(U'.');
  fill_->add(Moves(300));
  fill_->endInput();
  fill_->finishNow();
  QCOMPARE(log_->toPlainText(), Log(Moves(300)));
}

// Selecting all, which X11 offers as the primary selection, and copying hand over a text that
// is written only when asked for; what is then asked for is the log's plain text.
void TestLog::selectingConvertsNothing() {
  fill_->add(Moves(3000));
  fill_->endInput();
  fill_->finishNow();
  log_->moveCursor(QTextCursor::End);
  log_->insertPlainText(QStringLiteral("\u00A0son"));  // a no-break space copies as a space

  log_->selectAll();
  log_->copy();
  const auto* copy = dynamic_cast<const TLogCopy*>(QApplication::clipboard()->mimeData());
  QVERIFY(copy);
  QVERIFY(!copy->settled());
  QCOMPARE(QApplication::clipboard()->text(), log_->toPlainText());
  QVERIFY(copy->settled());
  QVERIFY(QApplication::clipboard()->text().endsWith(QStringLiteral(" son")));

  QTextCursor part(log_->document());
  part.setPosition(log_->document()->findBlockByNumber(1).position() + 5);
  part.setPosition(log_->document()->findBlockByNumber(4).position() + 7, QTextCursor::KeepAnchor);
  log_->setTextCursor(part);
  log_->copy();
  QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
           part.selectedText().replace(QChar::ParagraphSeparator, QLatin1Char('\n')).toUtf8());
}

// A copy gives the text selected when it was made, whatever changes afterwards: a key typed
// over it, lines the fill writes inside it, text inserted before it.
void TestLog::aCopyKeepsItsText() {
  startFill();
  const QString firstLines = Log(std::vector(moves_.begin(), moves_.begin() + 50));

  QTextCursor lines(log_->document());
  lines.setPosition(log_->document()->findBlockByNumber(50).position() - 1,
                    QTextCursor::KeepAnchor);
  log_->setTextCursor(lines);
  log_->copy();
  log_->setFocus();
  QTest::keyClick(log_.get(), Qt::Key_X);  // replaces the selection
  QCOMPARE(QApplication::clipboard()->text(), firstLines);

  log_->moveCursor(QTextCursor::End);
  QTest::keyClicks(log_.get(), QStringLiteral("son"));  // stays after the lines to come
  log_->selectAll();
  log_->copy();
  const QString before = log_->toPlainText();
  QTest::keyClick(log_.get(), Qt::Key_Home, Qt::ControlModifier);
  fill_->finishNow();  // writes lines inside the copied range, before "son"
  QCOMPARE(QApplication::clipboard()->text(), before);

  const QString whole = log_->toPlainText();
  log_->moveCursor(QTextCursor::End);
  log_->insertPlainText(QStringLiteral("son"));
  log_->selectAll();
  log_->copy();
  log_->moveCursor(QTextCursor::Start);
  log_->insertPlainText(QStringLiteral("ilk"));  // moves the copied range on
  QCOMPARE(QApplication::clipboard()->text(), whole + "son");
  QCOMPARE(whole.count(QStringLiteral("son")), 1);
}

// A new run empties the log; a copy made before gives the old text, and the same character
// range copied afterwards gives the new run's text.
void TestLog::aCopyAfterANewRunGivesTheNewText() {
  fill_->add(Moves(100));
  fill_->endInput();
  fill_->finishNow();
  const auto copyRange = [this] {
    QTextCursor range(log_->document());
    range.setPosition(10);
    range.setPosition(200, QTextCursor::KeepAnchor);
    log_->setTextCursor(range);
    log_->copy();
  };
  copyRange();
  const QString old = Log(Moves(100)).mid(10, 190);
  fill_->restart(U'.');
  fill_->add(Moves(100, 500));
  fill_->endInput();
  fill_->finishNow();
  QCOMPARE(QApplication::clipboard()->text(), old);
  copyRange();
  QCOMPARE(QApplication::clipboard()->text(), Log(Moves(100, 500)).mid(10, 190));
}

// A new run gives the log a fresh document with the old one's settings; the old one is freed.
void TestLog::clearingKeepsTheSettingsAndFreesTheOldDocument() {
  QTextOption option = log_->document()->defaultTextOption();
  option.setTextDirection(Qt::RightToLeft);
  log_->document()->setDefaultTextOption(option);
  QFont font = log_->document()->defaultFont();
  font.setPointSize(font.pointSize() + 3);
  log_->document()->setDefaultFont(font);
  fill_->add(Moves(70'000));
  fill_->endInput();
  fill_->finishNow();

  const QPointer<QTextDocument> old = log_->document();
  fill_->restart(U'.');
  QVERIFY(log_->document() != old);
  QVERIFY(log_->document()->isEmpty());
  QCOMPARE(log_->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
  QCOMPARE(log_->document()->defaultTextOption().wrapMode(), option.wrapMode());
  QCOMPARE(log_->document()->defaultFont(), font);
  WaitForFreedDocuments();
  QVERIFY(old.isNull());

  fill_->add(Moves(3));
  fill_->endInput();
  fill_->finishNow();
  QCOMPARE(log_->toPlainText(), Log(Moves(3)));
  QCOMPARE(log_->textCursor().position(), 0);
  log_->setFocus();
  QTest::keyClick(log_.get(), Qt::Key_B);
  QCOMPARE(log_->toPlainText(), "b" + Log(Moves(3)));
}

QTEST_MAIN(TestLog)
#include "log_test.moc"

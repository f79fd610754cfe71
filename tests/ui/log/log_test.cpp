// The log on its own: its fill (edits during it by every path, lines sixteen to a block that
// read as lines, the line cap, memory running out), its copies and how it empties.
#include "engine/anneal.h"
#include "address_space.h"
#include "hang_limit.h"
#include "log_wait.h"
#include "ui/chart/line_series.h"
#include "ui/isilislem.h"
#include "ui/log/copy.h"
#include "ui/log/edit.h"
#include "ui/log/access.h"
#include "ui/log/fill.h"
#include "ui/log/lines.h"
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
#include <QLineEdit>
#include <QMenu>
#include <QTextLayout>
#include <QTimer>
#include <QWindow>
#include <QLocale>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTabWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <new>

#include <sys/resource.h>
#include <unistd.h>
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

// Where line n of a document starts: lines end where a block ends or at a line separator.
int LineStart(const QTextDocument& document, int n) {
  const QString text = document.toRawText();
  int position = 0;
  for (int line = 0; line < n; ++line) {
    while (text[position] != QChar::ParagraphSeparator && text[position] != QChar::LineSeparator)
      ++position;
    ++position;
  }
  return position;
}

// How many lines a document holds.
int LineCount(const QTextDocument& document) {
  return static_cast<int>(document.toPlainText().count(QLatin1Char('\n'))) + 1;
}

// Where a selection or caret of the log is, and what it covers.
struct THeld {
  int anchor;
  int position;
  QString text;
};

THeld Held(const QPlainTextEdit& log) {
  const QTextCursor cursor = log.textCursor();
  return {cursor.anchor(), cursor.position(), PlainText(cursor.selectedText())};
}

// The point of the viewport at a position of the document.
QPoint PointAt(const QPlainTextEdit& log, int position) {
  QTextCursor cursor(log.document());
  cursor.setPosition(position);
  return log.cursorRect(cursor).center();
}

// A drag and drop of text onto the viewport at point, as the platform delivers it.
bool Drop(QPlainTextEdit& log, QPoint point, const QString& text, Qt::DropAction action) {
  QMimeData data;
  data.setText(text);
  QDragEnterEvent enter(point, action, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(log.viewport(), &enter);
  QDragMoveEvent move(point, action, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(log.viewport(), &move);
  QDropEvent drop(point, action, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(log.viewport(), &drop);
  return drop.isAccepted();
}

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
  void linesGoSixteenToABlockAndCountAsLines();
  void theLogIsLaidOutForItsWidthBeforeItIsShown();
  void undoAfterTheFillTakesBackOnlyTheUsersEdit();
  void theCapCountsOneRunAndHolds();
  void finishWritesItsMinimumHoweverShortTheSlice();
  void runningOutOfMemoryEndsTheFill_data();
  void runningOutOfMemoryEndsTheFill();
  void aSettingsChangeDuringTheFillStays();
  void aCopyGivesThePlainTextByteForByte();
  void aLongCopyIsMadeWhileTheWindowWorks();
  void anotherProgramPastesEveryByte_data();
  void anotherProgramPastesEveryByte();
  void aCopyKeepsItsText();
  void aLongCopyAnEditWaitsForIsWhole();
  void aCopyAfterANewRunGivesTheNewText();
  void clearingKeepsTheSettingsAndFreesTheOldDocument();
  void whatTheUserHoldsStaysTheirs_data();
  void whatTheUserHoldsStaysTheirs();
  void aDragBeingMadeHoldsTheFill();
  void aDoubleClickedWordStaysTheUsers();
  void aCompositionFollowsItsCursor_data();
  void aCompositionFollowsItsCursor();
  void dropsGoInAsAPasteDoes_data();
  void dropsGoInAsAPasteDoes();
  void aMoveByDragIsOneStepOfUndo();
  void inputMethodsReadLines();
  void theRoomCheckHoldsToTheAddressSpace();
  void theFillYieldsToWaitingMoves();
  void linesShowWhileTheRunGoesOn();

 private:
  // Queues three chunks of 1,000 moves and writes the first 100 lines or so.
  void startFill();

  std::unique_ptr<TLogEdit> log_;
  TLogFill* fill_ = nullptr;
  // The moves the fill was given, in order.
  std::vector<engine::TAcceptedMove> moves_;
};

void TestLog::init() {
  log_ = std::make_unique<TLogEdit>(nullptr);
  log_->resize(400, 300);
  log_->show();
  QVERIFY(QTest::qWaitForWindowExposed(log_.get(), kHangLimitMs));
  // A slice of one nanosecond writes one batch at a time.
  fill_ = new TLogFill(*log_, nanoseconds(1));
  fill_->restart(U'.');
  moves_.clear();
}

void TestLog::cleanup() {
  log_.reset();
  WaitForFreedDocuments();
}

void TestLog::startFill() {
  for (int chunk = 0; chunk < 3; ++chunk) {
    std::vector<engine::TAcceptedMove> moves = Moves(1000, chunk * 1000);
    moves_.insert(moves_.end(), moves.begin(), moves.end());
    fill_->add(std::move(moves));
  }
  fill_->endInput();
  fill_->write(100);
  QVERIFY(fill_->filling());
  const int lines = static_cast<int>(log_->toPlainText().count(QLatin1Char('\n'))) + 1;
  QVERIFY(lines >= 100);
  QVERIFY(lines < 3000);
}

// Each edit made while the log fills lands at once, and the complete log reads as the whole log
// with the same edit made at the same place. Undo is off while the log fills: it takes back
// neither run lines nor the user's edits.
// Edits at the end of the run's lines, made one after another by different paths, stay in the
// order they were made, after every run line.
void TestLog::editsDuringAFillApplyAtOnce_data() {
  QTest::addColumn<TEdit>("edit");
  QTest::addColumn<TExpected>("expected");
  {
    const auto newRow = [](const char* name) -> QTestData& { return QTest::newRow(name); };

    // A place inside line 10 of the log: "X1 :1|0    X2 …".
    const auto middle = [](const TLogEdit& log) {
      return LineStart(*log.document(), 10) + 5;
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
                               << insertedAt(0, QStringLiteral("a"));
    newRow("key in the middle") << key([](const TLogEdit& log) {
      return LineStart(*log.document(), 10) + 5;
    }) << insertedAt(middleOfWhole, QStringLiteral("a"));
    newRow("key at the end") << TEdit([](TLogEdit& log) {
      log.moveCursor(QTextCursor::End);
      QTest::keyClick(&log, Qt::Key_A);
    }) << TExpected([](QString whole) { return whole + 'a'; });
    newRow("key at the end, then Enter and a key") << TEdit([](TLogEdit& log) {
      log.moveCursor(QTextCursor::End);
      QTest::keyClick(&log, Qt::Key_Return);
      QTest::keyClick(&log, Qt::Key_B);
    }) << TExpected([](QString whole) { return whole + "\nb"; });
    newRow("input-method commit") << TEdit([middle](TLogEdit& log) {
      PlaceCursor(log, middle(log));
      QInputMethodEvent event;
      event.setCommitString(QStringLiteral("ğü"));
      QApplication::sendEvent(&log, &event);
    }) << insertedAt(middleOfWhole, QStringLiteral("ğü"));
    newRow("input-method replacement with an empty commit string")
        << TEdit([middle](TLogEdit& log) {
             PlaceCursor(log, middle(log));
             QInputMethodEvent event;
             event.setCommitString(QString(), -2, 5);  // deletes 2 before the cursor, 3 after
             QApplication::sendEvent(&log, &event);
           })
        << TExpected([=](QString whole) { return whole.remove(middleOfWhole - 2, 5); });
    newRow("accessibility insert") << TEdit([middle](TLogEdit& log) {
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&log);
      QVERIFY(access && access->editableTextInterface());
      access->editableTextInterface()->insertText(middle(log), QStringLiteral("ek"));
    }) << insertedAt(middleOfWhole, QStringLiteral("ek"));
    newRow("accessibility delete") << TEdit([middle](TLogEdit& log) {
      QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&log);
      QVERIFY(access && access->editableTextInterface());
      access->editableTextInterface()->deleteText(middle(log), middle(log) + 4);
    }) << TExpected([=](QString whole) { return whole.remove(middleOfWhole, 4); });
    newRow("paste") << TEdit([middle](TLogEdit& log) {
      QApplication::clipboard()->setText(QStringLiteral("yapıştır\nsatır"));
      PlaceCursor(log, middle(log));
      log.paste();
    }) << insertedAt(middleOfWhole, QStringLiteral("yapıştır\nsatır"));
    newRow("drop") << TEdit([](TLogEdit& log) {
      const QPoint point =
          log.cursorRect([&log] {
            QTextCursor cursor(log.document());
            cursor.setPosition(LineStart(*log.document(), 2));
            return cursor;
          }()).center();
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
    });
    newRow("undo") << TEdit([middle](TLogEdit& log) {
      PlaceCursor(log, middle(log));
      QTest::keyClick(&log, Qt::Key_A);
      QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier);
      log.undo();
    }) << insertedAt(middleOfWhole, QStringLiteral("a"));
    newRow("redo") << TEdit([](TLogEdit& log) {
      log.moveCursor(QTextCursor::End);
      QTest::keyClick(&log, Qt::Key_A);
      log.undo();
      log.redo();
      QTest::keyClick(&log, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    }) << TExpected([](QString whole) { return whole + 'a'; });
    const auto atTheEnd = [](TLogEdit& log) {
      log.moveCursor(QTextCursor::End);
      return log.textCursor().position();
    };
    newRow("input-method commit at the end") << TEdit([atTheEnd](TLogEdit& log) {
      atTheEnd(log);
      QInputMethodEvent event;
      event.setCommitString(QStringLiteral("XYZ"));
      QApplication::sendEvent(&log, &event);
    }) << TExpected([](QString whole) { return whole + "XYZ"; });
    newRow("keys, an input-method commit and an accessibility insert at the end")
        << TEdit([atTheEnd](TLogEdit& log) {
             atTheEnd(log);
             QTest::keyClicks(&log, QStringLiteral("abc"));
             QInputMethodEvent event;
             event.setCommitString(QStringLiteral("XYZ"));
             QApplication::sendEvent(&log, &event);
             QAccessibleInterface* access = QAccessible::queryAccessibleInterface(&log);
             QVERIFY(access && access->editableTextInterface());
             access->editableTextInterface()->insertText(atTheEnd(log), QStringLiteral("W"));
           })
        << TExpected([](QString whole) { return whole + "abcXYZW"; });
    newRow("a line separator typed at the end") << TEdit([atTheEnd](TLogEdit& log) {
      atTheEnd(log);
      QTest::keyClick(&log, Qt::Key_Return, Qt::ShiftModifier);
      QTest::keyClick(&log, Qt::Key_C);
    }) << TExpected([](QString whole) { return whole + "\nc"; });
  }
}

void TestLog::editsDuringAFillApplyAtOnce() {
  QFETCH(TEdit, edit);
  QFETCH(TExpected, expected);
  startFill();
  log_->setFocus();
  const QTextDocument* shown = log_->document();
  edit(*log_);
  if (QTest::currentTestFailed()) return;
  QVERIFY(fill_->filling());  // the edit waited for nothing
  QCOMPARE(log_->document(), shown);
  QVERIFY(!log_->document()->isUndoAvailable());
  QSignalSpy filled(fill_, &TLogFill::filled);
  QVERIFY(filled.wait(10'000));
  QVERIFY(!fill_->filling());
  const QString actual = log_->toPlainText(), wanted = expected(Log(moves_));
  if (actual != wanted) {
    int i = 0;
    while (i < actual.size() && i < wanted.size() && actual[i] == wanted[i]) ++i;
    QCOMPARE(actual.mid(std::max(0, i - 40), 120), wanted.mid(std::max(0, i - 40), 120));
  }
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
  QVERIFY(QTest::qWaitForWindowExposed(&page, kHangLimitMs));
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
  QCOMPARE(document.blockCount(), TLogFill::kCapacity / TLogFill::kLinesPerBlock);
  QCOMPARE(document.firstBlock().text().section(QChar::LineSeparator, 0, 0), Log(Moves(1)));
  QCOMPARE(document.lastBlock().text().section(QChar::LineSeparator, -1),
           Log(Moves(1, TLogFill::kCapacity - 1)));
}

// The run's lines go sixteen to a block, a line separator between two lines of a block, and read
// as the log's lines. A block not yet laid out counts its lines, so that the scroll range
// counts every line of the log (not one a block) before the log is shown.
void TestLog::linesGoSixteenToABlockAndCountAsLines() {
  log_->hide();
  fill_->add(Moves(3000));
  fill_->endInput();
  fill_->finishNow();
  QCOMPARE(log_->toPlainText(), Log(Moves(3000)));
  const QTextDocument& document = *log_->document();
  QCOMPARE(document.blockCount(), (3000 + 15) / 16);
  QCOMPARE(document.findBlockByNumber(1).text(),
           Log(Moves(16, 16)).replace(QLatin1Char('\n'), QChar::LineSeparator));
  QCOMPARE(document.lineCount(), 3000);
  log_->show();
  QVERIFY(QTest::qWaitForWindowExposed(log_.get(), kHangLimitMs));
  QVERIFY(log_->verticalScrollBar()->maximum() >= 3000 - 40);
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
    QVERIFY(LineCount(*log_->document()) >= std::min<int>(count, TRunOutput::kLogLinesAtOnce));
  }
}

// Memory running out in the fill, in its first, a middle or its last chunk, ends it: when the
// lines cannot be made, or when the document has no room for them. The log keeps every line
// written before, filled() comes once, no exception leaves the slice, what the run still sends
// is dropped, and the next run fills as usual.
void TestLog::runningOutOfMemoryEndsTheFill_data() {
  QTest::addColumn<int>("failingChunk");
  QTest::addColumn<bool>("noRoom");
  for (const bool noRoom : {false, true}) {
    const char* how = noRoom ? "no room in the document" : "making the lines";
    QTest::addRow("first chunk, %s", how) << 0 << noRoom;
    QTest::addRow("middle chunk, %s", how) << 1 << noRoom;
    QTest::addRow("last chunk, %s", how) << 2 << noRoom;
  }
}

void TestLog::runningOutOfMemoryEndsTheFill() {
  QFETCH(int, failingChunk);
  QFETCH(bool, noRoom);
  std::size_t chunk = 0;
  fill_->beforeBatch = [&chunk, failingChunk, noRoom](std::size_t number) {
    chunk = number;
    if (!noRoom && number == static_cast<std::size_t>(failingChunk)) throw std::bad_alloc();
  };
  fill_->hasRoom = [&chunk, failingChunk, noRoom](std::size_t characters, std::size_t added) {
    return !(noRoom && chunk == static_cast<std::size_t>(failingChunk)) &&
           LogHasRoom(characters, added);
  };
  QSignalSpy filled(fill_, &TLogFill::filled);
  for (int number = 0; number < 3; ++number) fill_->add(Moves(100, number * 100));
  fill_->endInput();
  fill_->write();  // one batch, then the slices of the event loop
  QTRY_VERIFY_WITH_TIMEOUT(!fill_->filling(), kHangLimitMs);
  QTest::qWait(10);
  QCOMPARE(filled.count(), 1);
  const QString shown = log_->toPlainText();
  QCOMPARE(shown, failingChunk == 0 ? QString() : Log(Moves(failingChunk * 100)));
  // What the run still sends is dropped, though there would be memory for it now.
  fill_->beforeBatch = nullptr;
  fill_->hasRoom = LogHasRoom;
  fill_->add(Moves(5));
  fill_->finishNow();
  QTest::qWait(10);
  QCOMPARE(log_->toPlainText(), shown);
  QVERIFY(log_->document()->isUndoRedoEnabled());

  fill_->restart(U'.');
  fill_->add(Moves(300));
  fill_->endInput();
  fill_->finishNow();
  QCOMPARE(log_->toPlainText(), Log(Moves(300)));
}

// A locale that reads right to left, set while a long log fills, stays set on the log once it
// is complete (through the window, which sets the log's reading direction).
void TestLog::aSettingsChangeDuringTheFillStays() {
  engine::TRandomSource rng;
  TForm1 form(rng);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form, kHangLimitMs));
  form.pages->setCurrentWidget(form.logPage);
  // The left button held on the log's text holds its fill after the lines the command writes
  // at once (a slice's worth, at least 2,048), so the change comes while the log fills however
  // fast the run went.
  QWindow* window = form.windowHandle();
  QVERIFY(window);
  const QPoint onTheLog = form.moveLog->viewport()->mapTo(&form, QPoint(20, 20));
  QTest::mousePress(window, Qt::LeftButton, {}, onTheLog);
  form.iterationsEdit->setText(QStringLiteral("300000"));
  form.upperBoundEdit->setText(QStringLiteral("1"));
  form.temperatureEdit->setText(QStringLiteral("-1E300"));  // accepts every move
  form.calculateButton->click();
  QVERIFY(form.logFilling());
  const QLocale before;
  QLocale::setDefault(QLocale(QLocale::Arabic, QLocale::Egypt));
  QEvent change(QEvent::LocaleChange);
  QApplication::sendEvent(&form, &change);
  QLocale::setDefault(before);
  QTest::mouseRelease(window, Qt::LeftButton, {}, onTheLog);
  QVERIFY(WaitForLog(form));
  QCOMPARE(form.moveLog->document()->defaultTextOption().textDirection(), Qt::RightToLeft);
  QCOMPARE(form.moveLog->layoutDirection(), Qt::RightToLeft);
  QCOMPARE(LineCount(*form.moveLog->document()), form.fSeries->count());
}

// Selecting all, which X11 offers as the primary selection, and copying hand over the log's
// plain text, byte for byte: line breaks for the ends of blocks and for the line separators
// (the run's and a Shift+Enter's), a no-break space as a space, other characters in UTF-8.
void TestLog::aCopyGivesThePlainTextByteForByte() {
  fill_->add(Moves(3000));
  fill_->endInput();
  fill_->finishNow();
  log_->setFocus();
  log_->moveCursor(QTextCursor::End);
  QTest::keyClick(log_.get(), Qt::Key_Return, Qt::ShiftModifier);
  log_->insertPlainText(QStringLiteral("\u00A0son ğüşİ € \U0001F600 \u2028x"));
  PlaceCursor(*log_, LineStart(*log_->document(), 20) + 3);
  log_->insertPlainText(QStringLiteral("çö"));

  log_->selectAll();
  log_->copy();
  const auto* copy = dynamic_cast<const TLogCopy*>(QApplication::clipboard()->mimeData());
  QVERIFY(copy);
  const QByteArray bytes = copy->data(QStringLiteral("text/plain"));
  QCOMPARE(bytes, log_->toPlainText().toUtf8());
  QVERIFY(!bytes.contains("\xE2\x80\xA8"));
  QVERIFY(bytes.endsWith(QStringLiteral("\n son ğüşİ € \U0001F600 \nx").toUtf8()));

  QTextCursor part(log_->document());
  part.setPosition(LineStart(*log_->document(), 14) + 5);
  part.setPosition(LineStart(*log_->document(), 18) + 7, QTextCursor::KeepAnchor);
  log_->setTextCursor(part);
  log_->copy();
  QString plain = part.selectedText();
  plain.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
  plain.replace(QChar::LineSeparator, QLatin1Char('\n'));
  QCOMPARE(QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain")),
           plain.toUtf8());
  QCOMPARE(PlainUtf8(*log_->document(), 0, log_->document()->characterCount() - 1), bytes);
}

// A long copy is made while the window goes on: it is not complete when the copy returns, and
// becomes complete with the event loop running, before anyone asks for it. A key typed before it
// is complete does not change it.
void TestLog::aLongCopyIsMadeWhileTheWindowWorks() {
  delete fill_;
  fill_ = new TLogFill(*log_);
  fill_->add(Moves(100'000));
  fill_->endInput();
  fill_->finishNow();
  const QByteArray whole = log_->toPlainText().toUtf8();
  log_->setFocus();
  log_->selectAll();
  log_->copy();
  const auto* copy = dynamic_cast<const TLogCopy*>(QApplication::clipboard()->mimeData());
  QVERIFY(copy);
  QVERIFY(!copy->ready());
  QVERIFY(QTest::qWaitFor([copy] { return copy->ready(); }, kHangLimitMs));
  QTest::keyClick(log_.get(), Qt::Key_X);  // replaces the selection
  QCOMPARE(log_->toPlainText(), QStringLiteral("x"));
  QCOMPARE(copy->data(QStringLiteral("text/plain")), whole);

  log_->moveCursor(QTextCursor::End);
  QTest::keyClick(log_.get(), Qt::Key_Backspace);
  fill_->restart(U'.');
  fill_->add(Moves(100'000));
  fill_->endInput();
  fill_->finishNow();
  log_->selectAll();
  log_->copy();
  copy = dynamic_cast<const TLogCopy*>(QApplication::clipboard()->mimeData());
  QVERIFY(copy && !copy->ready());
  QTest::keyClick(log_.get(), Qt::Key_Y);  // before the copy is complete
  QCOMPARE(copy->data(QStringLiteral("text/plain")), whole);
}

// On a real display another program pastes the whole log, every byte of it, from the clipboard
// and from the primary selection, right after the copy is made.
void TestLog::anotherProgramPastesEveryByte_data() {
  QTest::addColumn<QString>("selection");
  QTest::newRow("clipboard") << QStringLiteral("clipboard");
  QTest::newRow("primary selection") << QStringLiteral("primary");
}

void TestLog::anotherProgramPastesEveryByte() {
  QFETCH(QString, selection);
  if (QGuiApplication::platformName() != QLatin1String("xcb"))
    QSKIP("needs the X11 clipboard (tests/ui/test_under_xvfb.sh runs it)");
  if (QStandardPaths::findExecutable(QStringLiteral("xclip")).isEmpty()) QSKIP("needs xclip");
  delete fill_;
  fill_ = new TLogFill(*log_);
  fill_->add(Moves(200'000));
  fill_->endInput();
  fill_->finishNow();
  log_->setFocus();
  QTest::keyClick(log_.get(), Qt::Key_A, Qt::ControlModifier);
  if (selection == QLatin1String("clipboard"))
    QTest::keyClick(log_.get(), Qt::Key_C, Qt::ControlModifier);
  QProcess paste;
  paste.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), selection});
  QVERIFY(QTest::qWaitFor([&paste] { return paste.state() == QProcess::NotRunning; }, 60'000));
  QCOMPARE(paste.exitCode(), 0);
  const QByteArray pasted = paste.readAllStandardOutput();
  QCOMPARE(pasted.size(), log_->toPlainText().toUtf8().size());
  QCOMPARE(pasted, log_->toPlainText().toUtf8());
}

// A copy gives the text selected when it was made, whatever changes afterwards: a key typed
// over it, lines the fill writes inside it, text inserted before it.
void TestLog::aCopyKeepsItsText() {
  startFill();
  const QString firstLines = Log(std::vector(moves_.begin(), moves_.begin() + 50));

  QTextCursor lines(log_->document());
  lines.setPosition(LineStart(*log_->document(), 50) - 1,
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

// A copy of millions of characters that an edit waits for (the key right after Ctrl+A and
// Ctrl+C) is read in two halves at once; pasted, it is the whole text, byte for byte, two-byte
// separators across both halves included.
void TestLog::aLongCopyAnEditWaitsForIsWhole() {
  fill_->restart(U'\u066B');  // the Arabic decimal separator, two bytes in UTF-8
  fill_->add(Moves(150'000));
  fill_->endInput();
  fill_->finishNow();
  const QString whole = log_->toPlainText();
  QVERIFY(whole.size() > 5'000'000);
  log_->setFocus();
  QTest::keyClick(log_.get(), Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(log_.get(), Qt::Key_C, Qt::ControlModifier);
  QTest::keyClick(log_.get(), Qt::Key_Q);  // replaces the whole log
  QCOMPARE(log_->toPlainText(), QStringLiteral("q"));
  const QByteArray pasted = QApplication::clipboard()->mimeData()->data(QStringLiteral("text/plain"));
  QCOMPARE(pasted.size(), whole.toUtf8().size());
  QVERIFY(pasted == whole.toUtf8());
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




// What the user holds at the end of the run's lines while the log fills stays what they took,
// by every path of selecting, however many lines the fill writes meanwhile; an edit then
// changes just that. A caret there stays where it was put, and a key lands there.
// Select All covers the log as it is when pressed.
// A selection is made, like an edit, by a function of the log (TEdit).
using TSelect = TEdit;

void TestLog::whatTheUserHoldsStaysTheirs_data() {
  QTest::addColumn<TSelect>("select");
  QTest::addColumn<TEdit>("edit");
  QTest::addColumn<QString>("put");  // what the edit puts in place of the selection

  const auto lastLineStart = [](const TLogEdit& log) {
    return LineAt(*log.document(), log.document()->characterCount() - 1).start;
  };
  const TSelect endThenShiftHome = [](TLogEdit& log) {
    QTest::keyClick(&log, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClick(&log, Qt::Key_Home, Qt::ShiftModifier);
  };
  const TSelect shiftEnd = [lastLineStart](TLogEdit& log) {
    PlaceCursor(log, lastLineStart(log));
    QTest::keyClick(&log, Qt::Key_End, Qt::ShiftModifier);
  };
  const TSelect tripleClick = [lastLineStart](TLogEdit& log) {
    log.moveCursor(QTextCursor::End);
    log.ensureCursorVisible();
    const QPoint point = PointAt(log, lastLineStart(log) + 3);
    QTest::mouseDClick(log.viewport(), Qt::LeftButton, {}, point);
    QTest::mousePress(log.viewport(), Qt::LeftButton, {}, point);
    QTest::mouseRelease(log.viewport(), Qt::LeftButton, {}, point);
  };
  const TSelect drag = [lastLineStart](TLogEdit& log) {
    log.moveCursor(QTextCursor::End);
    log.ensureCursorVisible();
    const QPoint from = PointAt(log, lastLineStart(log));
    const QPoint to = PointAt(log, log.document()->characterCount() - 1) + QPoint(40, 0);
    QTest::mousePress(log.viewport(), Qt::LeftButton, {}, from);
    QMouseEvent move(QEvent::MouseMove, to, log.viewport()->mapToGlobal(to), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(log.viewport(), &move);
    QTest::mouseRelease(log.viewport(), Qt::LeftButton, {}, to);
  };
  const TSelect selectAll = [](TLogEdit& log) {
    QTest::keyClick(&log, Qt::Key_A, Qt::ControlModifier);
  };
  const TSelect caretAtTheEnd = [](TLogEdit& log) {
    QTest::keyClick(&log, Qt::Key_End, Qt::ControlModifier);
  };

  const TEdit deleteKey = [](TLogEdit& log) { QTest::keyClick(&log, Qt::Key_Delete); };
  const TEdit cut = [](TLogEdit& log) { QTest::keyClick(&log, Qt::Key_X, Qt::ControlModifier); };
  const TEdit key = [](TLogEdit& log) { QTest::keyClick(&log, Qt::Key_A); };
  const TEdit paste = [](TLogEdit& log) {
    QApplication::clipboard()->setText(QStringLiteral("yapıştır"));
    QTest::keyClick(&log, Qt::Key_V, Qt::ControlModifier);
  };
  const TEdit menuDelete = [](TLogEdit& log) {
    const std::unique_ptr<QMenu> menu(log.createStandardContextMenu());
    for (QAction* action : menu->actions())
      if (action->objectName() == QLatin1String("edit-delete")) action->trigger();
  };

  QTest::newRow("Ctrl+End, Shift+Home; Delete") << endThenShiftHome << deleteKey << QString();
  QTest::newRow("Ctrl+End, Shift+Home; the context menu's Delete")
      << endThenShiftHome << menuDelete << QString();
  QTest::newRow("Shift+End; Ctrl+X") << shiftEnd << cut << QString();
  QTest::newRow("triple click on the last line; a key") << tripleClick << key << "a";
  QTest::newRow("triple click on the last line; Shift+click on it, Delete")
      << tripleClick << TEdit([](TLogEdit& log) {
           const QPoint point = PointAt(log, log.textCursor().selectionStart() + 3);
           QTest::mouseClick(log.viewport(), Qt::LeftButton, Qt::ShiftModifier, point);
           QTest::keyClick(&log, Qt::Key_Delete);
         }) << QString();
  QTest::newRow("a drag to the end; Ctrl+V") << drag << paste << "yapıştır";
  QTest::newRow("Select All; Delete") << selectAll << deleteKey << QString();
  QTest::newRow("a caret at the end; a key") << caretAtTheEnd << key << "a";
}

void TestLog::whatTheUserHoldsStaysTheirs() {
  QFETCH(TSelect, select);
  QFETCH(TEdit, edit);
  QFETCH(QString, put);
  startFill();
  log_->setFocus();
  select(*log_);
  const THeld held = Held(*log_);
  QVERIFY(held.anchor != held.position || put == QLatin1String("a"));
  // Batches go in at the end of what is held.
  const int before = log_->document()->characterCount();
  for (int batch = 0; batch < 3; ++batch) fill_->write();
  QVERIFY(log_->document()->characterCount() > before);
  QVERIFY(fill_->filling());
  const THeld after = Held(*log_);
  QCOMPARE(after.anchor, held.anchor);
  QCOMPARE(after.position, held.position);
  QCOMPARE(after.text, held.text);

  edit(*log_);
  fill_->finishNow();
  const int start = std::min(held.anchor, held.position);
  QCOMPARE(log_->toPlainText(), Log(moves_).replace(start, held.text.size(), put));
}

// While the left button is held on the text (a selection being made), the fill waits; it goes
// on once the button is up, and the selection made stays.
void TestLog::aDragBeingMadeHoldsTheFill() {
  startFill();
  log_->moveCursor(QTextCursor::End);
  log_->ensureCursorVisible();
  QWindow* window = log_->windowHandle();
  QVERIFY(window);
  const auto inWindow = [this](int position) {
    return log_->viewport()->mapTo(log_.get(), PointAt(*log_, position));
  };
  const int end = log_->document()->characterCount() - 1;
  const int start = LineAt(*log_->document(), end).start;
  QTest::mousePress(window, Qt::LeftButton, {}, inWindow(start));
  QTest::mouseMove(window, inWindow(end) + QPoint(30, 0));
  const int characters = log_->document()->characterCount();
  fill_->write();
  QTest::qWait(50);
  QCOMPARE(log_->document()->characterCount(), characters);
  QVERIFY(log_->textCursor().hasSelection());
  QTest::mouseRelease(window, Qt::LeftButton, {}, inWindow(end) + QPoint(30, 0));
  const THeld held = Held(*log_);
  QCOMPARE(std::max(held.anchor, held.position), end);
  QTRY_VERIFY_WITH_TIMEOUT(log_->document()->characterCount() > characters, kHangLimitMs);
  const THeld after = Held(*log_);
  QCOMPARE(after.anchor, held.anchor);
  QCOMPARE(after.position, held.position);
}

// A word double-clicked at the end of the run's lines is what a Shift+click afterwards extends
// from, however many lines the fill wrote meanwhile (Qt keeps a copy of the word that the fill
// would carry on).
void TestLog::aDoubleClickedWordStaysTheUsers() {
  startFill();
  log_->setFocus();
  log_->moveCursor(QTextCursor::End);
  log_->ensureCursorVisible();
  const int end = log_->document()->characterCount() - 1;
  QTest::mouseDClick(log_->viewport(), Qt::LeftButton, {}, PointAt(*log_, end - 2));
  QTest::mouseRelease(log_->viewport(), Qt::LeftButton, {}, PointAt(*log_, end - 2));
  const THeld word = Held(*log_);
  QCOMPARE(std::max(word.anchor, word.position), end);
  QVERIFY(!word.text.isEmpty());
  for (int batch = 0; batch < 3; ++batch) fill_->write();
  QVERIFY(log_->document()->characterCount() - 1 > end);
  // On the word before, in the same line: Qt extends word by word from the double-clicked one.
  const int before = LineAt(*log_->document(), end).start + 6;
  QTest::mouseClick(log_->viewport(), Qt::LeftButton, Qt::ShiftModifier, PointAt(*log_, before));
  const QTextCursor selection = log_->textCursor();
  QCOMPARE(selection.selectionEnd(), end);
  QVERIFY(selection.selectionStart() < std::min(word.anchor, word.position));
  const int start = selection.selectionStart();
  QTest::keyClick(log_.get(), Qt::Key_Delete);
  fill_->finishNow();
  QCOMPARE(log_->toPlainText(), Log(moves_).remove(start, end - start));
}

// A composition (an input method's preedit) stays drawn at its cursor while the fill writes:
// at the end of the run's lines, and in text typed after them (which the fill moves on). Once
// committed it is text of the document, and no block draws it anywhere.
void TestLog::aCompositionFollowsItsCursor_data() {
  QTest::addColumn<QString>("typedFirst");
  QTest::newRow("at the end of the run's lines") << QString();
  QTest::newRow("in text typed after them on their line") << QStringLiteral("not ");
  QTest::newRow("in a line typed after them") << QStringLiteral("\nnot ");
}

void TestLog::aCompositionFollowsItsCursor() {
  QFETCH(QString, typedFirst);
  startFill();
  log_->setFocus();
  log_->moveCursor(QTextCursor::End);
  const QStringList lines = typedFirst.split(QLatin1Char('\n'));
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) QTest::keyClick(log_.get(), Qt::Key_Return);
    QTest::keyClicks(log_.get(), lines[i]);
  }
  const auto composing = [this] {
    QList<int> blocks;
    for (QTextBlock block = log_->document()->begin(); block.isValid(); block = block.next())
      if (block.layout() && !block.layout()->preeditAreaText().isEmpty())
        blocks.append(block.blockNumber());
    return blocks;
  };
  const QString preedit = QStringLiteral("önizleme");
  {
    QInputMethodEvent event(preedit, {});
    QApplication::sendEvent(log_.get(), &event);
  }
  for (int batch = 0; batch < 4; ++batch) {
    fill_->write();
    const QTextCursor cursor = log_->textCursor();
    QCOMPARE(composing(), QList<int>{cursor.blockNumber()});
    QCOMPARE(cursor.block().layout()->preeditAreaPosition(),
             cursor.position() - cursor.block().position());
  }
  {
    QInputMethodEvent event;
    event.setCommitString(preedit);
    QApplication::sendEvent(log_.get(), &event);
  }
  fill_->finishNow();
  QCOMPARE(composing(), QList<int>{});
  const int cursorAt = Held(*log_).position;
  QCOMPARE(log_->toPlainText().mid(cursorAt - preedit.size() - typedFirst.size(),
                                   preedit.size() + typedFirst.size()),
           typedFirst + preedit);
}

// A drop goes in at its place as a paste does, at every distance from the end of a block of
// several lines, one taller than the view included (two line breaks typed at its start), and
// on a line that wraps. Qt's own drop crashed there.
void TestLog::dropsGoInAsAPasteDoes_data() {
  QTest::addColumn<QString>("before");  // typed at the start of block 10
  QTest::newRow("a block of sixteen lines") << QString();
  QTest::newRow("a block taller than the view") << QStringLiteral("\n\n");
  QTest::newRow("a long line that wraps") << QString(600, QLatin1Char('w'));
}

void TestLog::dropsGoInAsAPasteDoes() {
  QFETCH(QString, before);
  fill_->add(Moves(3000));
  fill_->endInput();
  fill_->finishNow();
  log_->resize(400, 120);
  const QTextBlock tenth = log_->document()->findBlockByNumber(10);
  QTextCursor typing(tenth);
  for (const QChar c : before)
    typing.insertText(c == u'\n' ? QString(QChar::LineSeparator) : QString(c));
  QString expected = log_->toPlainText();
  for (int distance = 0; distance <= 40; ++distance) {
    const QTextBlock block = log_->document()->findBlockByNumber(10);
    const int at = block.position() + block.length() - 1 - distance;
    QTextCursor where(log_->document());
    where.setPosition(at);
    log_->setTextCursor(where);
    log_->ensureCursorVisible();
    const QPoint point = log_->cursorRect(where).center();
    const int dropped = log_->cursorForPosition(point).position();
    QVERIFY(Drop(*log_, point, QStringLiteral("bırak"), Qt::CopyAction));
    expected.insert(dropped, QStringLiteral("bırak"));
    QCOMPARE(log_->textCursor().position(), dropped + 5);
  }
  QCOMPARE(log_->toPlainText(), expected);
}

// A selection of the log dragged elsewhere in it moves there, and one undo puts it back.
void TestLog::aMoveByDragIsOneStepOfUndo() {
  if (QGuiApplication::platformName() == QLatin1String("offscreen"))
    QSKIP("needs a platform that drags (tests/ui/test_under_xvfb.sh runs it)");
  fill_->add(Moves(100));
  fill_->endInput();
  fill_->finishNow();
  log_->setFocus();
  const QString whole = log_->toPlainText();
  QTextCursor selection(log_->document());
  selection.setPosition(LineStart(*log_->document(), 2));
  selection.setPosition(LineStart(*log_->document(), 3), QTextCursor::KeepAnchor);
  log_->setTextCursor(selection);
  const QString moved = PlainText(selection.selectedText());
  const int selectionStart = selection.selectionStart();
  QWindow* window = log_->windowHandle();
  const auto inWindow = [this](int position) {
    return log_->viewport()->mapTo(log_.get(), PointAt(*log_, position));
  };
  const QPoint from = inWindow(LineStart(*log_->document(), 2) + 5);
  const int target = LineStart(*log_->document(), 6);
  const QPoint to = inWindow(target);
  // Qt starts the drag once the pointer moves far enough with the button held on the
  // selection; the drag's loop then takes the pointer's moves and its release.
  QTimer::singleShot(50, [window, to] {
    QTest::mouseMove(window, to);
    QTest::mouseRelease(window, Qt::LeftButton, {}, to);
  });
  QTest::mousePress(window, Qt::LeftButton, {}, from);
  QTest::mouseMove(window, from + QPoint(0, 40));
  QTRY_VERIFY_WITH_TIMEOUT(log_->toPlainText() != whole, kHangLimitMs);
  // The target lies after the selection: it goes in there, then leaves its place.
  QCOMPARE(log_->toPlainText(),
           QString(whole).insert(target, moved).remove(selectionStart, moved.size()));
  log_->undo();
  QCOMPARE(log_->toPlainText(), whole);
}

// An input method reads the text around the cursor by lines, as from Qt's edit field with a
// block to each line: the line, offsets in it, and whole lines before and after; a selection it
// asks for is taken in the line it read.
void TestLog::inputMethodsReadLines() {
  fill_->add(Moves(400));
  fill_->endInput();
  fill_->finishNow();
  QPlainTextEdit reference;
  reference.setPlainText(log_->toPlainText());
  const QList<Qt::InputMethodQuery> queries = {Qt::ImSurroundingText, Qt::ImCursorPosition,
                                               Qt::ImAnchorPosition, Qt::ImTextBeforeCursor,
                                               Qt::ImTextAfterCursor};
  const int end = log_->document()->characterCount() - 1;
  for (const auto& [anchor, position] : std::initializer_list<std::pair<int, int>>{
           {0, 0}, {5, 5}, {17 * 40 + 3, 17 * 40 + 9}, {LineStart(*log_->document(), 16),
            LineStart(*log_->document(), 16)}, {LineStart(*log_->document(), 16) - 1,
            LineStart(*log_->document(), 33) + 2}, {end - 2, end}, {end, end}}) {
    for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(log_.get()), &reference}) {
      QTextCursor cursor(edit->document());
      cursor.setPosition(anchor);
      cursor.setPosition(position, QTextCursor::KeepAnchor);
      edit->setTextCursor(cursor);
    }
    for (const Qt::InputMethodQuery query : queries) {
      const QString name = QStringLiteral("query %1 at %2-%3").arg(query).arg(anchor).arg(position);
      QVERIFY2(log_->inputMethodQuery(query) == reference.inputMethodQuery(query), qPrintable(name));
    }
  }
  // A selection two characters into the cursor's line, three long.
  for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(log_.get()), &reference}) {
    QTextCursor cursor(edit->document());
    cursor.setPosition(LineStart(*edit->document(), 21) + 4);
    edit->setTextCursor(cursor);
    QInputMethodEvent event(QString(), {{QInputMethodEvent::Selection, 2, 3, QVariant()}});
    QApplication::sendEvent(edit, &event);
  }
  QCOMPARE(log_->textCursor().selectionStart(), reference.textCursor().selectionStart());
  QCOMPARE(log_->textCursor().selectionEnd(), reference.textCursor().selectionEnd());
}

// The room check holds to the address space the process may take: refused where a document's
// growth and the spare kept for the window's own work (32 MB) do not fit, given well inside.
// A fill that meets the limit stops there: its lines written stay, the rest are dropped.
void TestLog::theRoomCheckHoldsToTheAddressSpace() {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  QSKIP("the sanitizers reserve far more address space than any limit leaves");
#else
  if (!AddressSpaceLimitBinds())
    QSKIP("an address-space limit does not bind here (qemu's user-mode emulation)");
  constexpr std::size_t kMb = std::size_t{1} << 20;
  long pages = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
    std::fclose(statm);
  }
  QVERIFY(pages > 0);
  const std::size_t taken = static_cast<std::size_t>(pages) * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  rlimit before{};
  QCOMPARE(getrlimit(RLIMIT_AS, &before), 0);
  struct TResult {
    bool withinSpare, pastSpare, pastSpareByDocument, wellInside, aboveLimit;
    bool filled;
    int lines;
  } result{};
  QSignalSpy filled(fill_, &TLogFill::filled);
  {
    rlimit limited = before;
    limited.rlim_cur = static_cast<rlim_t>(taken + 64 * kMb);
    QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
    // 16 bytes a character added and two a character of the document, besides the spare.
    result.withinSpare = LogHasRoom(0, 1000);
    result.pastSpare = LogHasRoom(0, 5 * kMb / 2);          // 40 MB + 32 MB: past the limit
    result.pastSpareByDocument = LogHasRoom(20 * kMb, 0);  // likewise
    result.wellInside = LogHasRoom(4 * kMb, 256 * 1024);   // 12 MB + 32 MB
    result.aboveLimit = LogHasRoom(0, 8 * kMb);             // 160 MB
    // A fill that has room for 1,000 lines but not for the 2,000 after them.
    limited.rlim_cur = static_cast<rlim_t>(taken + 34 * kMb);
    QCOMPARE(setrlimit(RLIMIT_AS, &limited), 0);
    fill_->add(Moves(1000));
    fill_->finishNow();
    std::vector<engine::TAcceptedMove> more = Moves(100'000, 1000);
    fill_->add(std::move(more));
    fill_->endInput();
    fill_->finishNow();
    QCOMPARE(setrlimit(RLIMIT_AS, &before), 0);
  }
  QVERIFY(result.withinSpare);
  QVERIFY(!result.pastSpare);
  QVERIFY(!result.pastSpareByDocument);
  QVERIFY(result.wellInside);
  QVERIFY(!result.aboveLimit);
  QCOMPARE(filled.count(), 1);
  QVERIFY(!fill_->filling());
  const int lines = LineCount(*log_->document());
  QVERIFY2(lines >= 1000 && lines < 101'000, qPrintable(QString::number(lines)));
  QCOMPARE(log_->toPlainText(), Log(Moves(lines)));
#endif
}

// While the run's moves wait for the window's thread, a slice writes one batch and leaves the
// rest of its time to them; otherwise it writes for the whole slice.
void TestLog::theFillYieldsToWaitingMoves() {
  for (const bool waiting : {true, false}) {
    TLogFill fill(*log_, std::chrono::seconds(10));
    fill.restart(U'.');
    fill.yieldTo = [waiting] { return waiting; };
    fill.add(Moves(3000));
    fill.endInput();
    fill.write();
    const int lines = LineCount(*log_->document());
    if (waiting)
      QVERIFY2(lines < 3000, qPrintable(QString::number(lines)));
    else
      QCOMPARE(lines, 3000);
    fill.stop();
  }
}

// The log shows lines while the run still goes on: its fill starts with the run's first moves,
// not when the run ends.
void TestLog::linesShowWhileTheRunGoesOn() {
  engine::TRandomSource rng;
  TForm1 form(rng);
  form.show();
  QVERIFY(QTest::qWaitForWindowExposed(&form, kHangLimitMs));
  form.iterationsEdit->setText(QStringLiteral("2000000"));
  form.upperBoundEdit->setText(QStringLiteral("1"));
  form.temperatureEdit->setText(QStringLiteral("-1E300"));  // accepts every move
  int linesDuringTheRun = 0;
  int pointsThen = 0;
  QTimer look;
  QObject::connect(&look, &QTimer::timeout, [&] {
    if (linesDuringTheRun > 0 || form.fSeries->count() == 0) return;
    if (form.moveLog->document()->isEmpty()) return;
    linesDuringTheRun = LineCount(*form.moveLog->document());
    pointsThen = form.fSeries->count();
  });
  look.start(1);
  form.calculateButton->click();
  look.stop();
  QVERIFY2(linesDuringTheRun > 0, "no line shown while the run went on");
  QVERIFY(pointsThen < 2'000'000);
}

QTEST_MAIN(TestLog)
#include "log_test.moc"

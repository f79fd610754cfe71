// The log's lines, many to a block and separated by U+2028, as a user meets them: through the
// mouse, the keys and assistive technology each line behaves as a block of its own. Most cases
// do the same thing to two edit fields with the same lines, one with the log's blocks and
// TLogLines, one with a block per line and nothing of ours, and compare the outcome (the
// positions are the same in both, as each line break is one character).
#include "hang_limit.h"
#include "ui/log/lines.h"
#include "ui/log/access.h"

#include <QAccessible>
#include <QClipboard>
#include <QCursor>
#include <QKeySequence>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>

#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

namespace {

const QChar kLineBreak = QChar::LineSeparator;

// The lines by block: a block of three, one of one (as the user's Enter makes), one with an
// empty line, and the last.
const std::vector<QStringList> kBlocks = {
    {"alpha one two", "alpha three", "alpha four five"},
    {"bravo"},
    {"charlie one", "", "charlie three", "charlie four"},
    {"delta one", "delta two"},
};

QStringList AllLines() {
  QStringList lines;
  for (const QStringList& block : kBlocks) lines += block;
  return lines;
}

// The log's text: the lines of a block joined by line separators, blocks by paragraph breaks.
QString LogText() {
  QStringList blocks;
  for (const QStringList& block : kBlocks) blocks << block.join(kLineBreak);
  return blocks.join(u'\n');
}

int LineStart(int line) {
  int start = 0;
  for (int i = 0; i < line; ++i) start += AllLines()[i].size() + 1;
  return start;
}

// The text of the selection, line breaks as '\n', where it starts and ends.
QString Selection(const QPlainTextEdit& edit) {
  const QTextCursor cursor = edit.textCursor();
  return QStringLiteral("anchor %1 position %2 '%3'")
      .arg(cursor.anchor())
      .arg(cursor.position())
      .arg(PlainText(cursor.selectedText()));
}

void SetCursor(QPlainTextEdit& edit, int anchor, int position) {
  QTextCursor cursor = edit.textCursor();
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  edit.setTextCursor(cursor);
}

// On the viewport, the middle of the character cell at position.
QPoint PointAt(const QPlainTextEdit& edit, int position) {
  QTextCursor cursor(edit.document());
  cursor.setPosition(position);
  return edit.cursorRect(cursor).center();
}

void TripleClick(QWidget* viewport, QPoint point) {
  QTest::mouseDClick(viewport, Qt::LeftButton, {}, point);
  QTest::mousePress(viewport, Qt::LeftButton, {}, point);
}

// A pointer move with the left button held.
void Drag(QWidget* viewport, QPoint point) {
  QMouseEvent move(QEvent::MouseMove, point, viewport->mapToGlobal(point), Qt::NoButton,
                   Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(viewport, &move);
}

// An edit field that notes the text as a key press (other than a modifier) reaches it, where
// the log's own edit field writes out its copies before a key changes the text.
class TKeyWatch : public QPlainTextEdit {
 public:
  std::optional<QString> textAtKey;

 protected:
  bool event(QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
          break;
        default:
          textAtKey = toPlainText();
      }
    }
    return QPlainTextEdit::event(event);
  }
};

}  // namespace

class TestLogLines : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();
  void tripleClick_data();
  void tripleClick();
  void extendAfterTripleClick_data();
  void extendAfterTripleClick();
  void extendWhileScrolling();
  void releaseOffersLines();
  void doubleClickOnEmptyLine();
  void wordKeys_data();
  void wordKeys();
  void deleteToEndOfLine_data();
  void deleteToEndOfLine();
  void readsAsBlocks();
  void noBreakSpaceReadsAsSpace();
  void beforeEdit_data();
  void beforeEdit();
  void onlyMarkedEditsAnswer();
  void pointsAndScrolling();

 private:
  std::unique_ptr<QWidget> window_;
  TKeyWatch* lines_ = nullptr;        // the log's blocks, with TLogLines
  QPlainTextEdit* blocks_ = nullptr;  // a block per line, Qt alone
};

void TestLogLines::init() {
  window_ = std::make_unique<QWidget>();
  window_->resize(660, 330);
  lines_ = new TKeyWatch;
  blocks_ = new QPlainTextEdit;
  lines_->setPlainText(LogText());
  blocks_->setPlainText(AllLines().join(u'\n'));
  new TLogLines(lines_);
  int left = 0;
  for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(lines_), blocks_}) {
    edit->setParent(window_.get());
    edit->setGeometry(left, 0, 320, 320);
    left += 330;
  }
  window_->show();
  QVERIFY(QTest::qWaitForWindowExposed(window_.get(), kHangLimitMs));
  QCOMPARE(lines_->blockCount(), int(kBlocks.size()));
  QCOMPARE(lines_->toPlainText(), blocks_->toPlainText());
}

void TestLogLines::cleanup() {
  window_.reset();
}

void TestLogLines::tripleClick_data() {
  QTest::addColumn<int>("line");
  QTest::addColumn<QString>("selected");
  QTest::newRow("first line of a block") << 0 << "alpha one two\n";
  QTest::newRow("middle line") << 1 << "alpha three\n";
  QTest::newRow("last line of a block") << 2 << "alpha four five\n";
  QTest::newRow("one-line block") << 3 << "bravo\n";
  QTest::newRow("empty line") << 5 << "\n";
  QTest::newRow("last line of the log") << 9 << "delta two";
}

// A triple click selects the line with its break, as Qt selects a block.
void TestLogLines::tripleClick() {
  QFETCH(int, line);
  QFETCH(QString, selected);
  const int position = LineStart(line) + std::min(3, int(AllLines()[line].size()));
  for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(lines_), blocks_}) {
    TripleClick(edit->viewport(), PointAt(*edit, position));
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, PointAt(*edit, position));
  }
  QCOMPARE(PlainText(lines_->textCursor().selectedText()), selected);
  QCOMPARE(Selection(*lines_), Selection(*blocks_));
}

void TestLogLines::extendAfterTripleClick_data() {
  QTest::addColumn<bool>("drag");  // else a Shift+click after the release
  QTest::addColumn<int>("from");
  QTest::addColumn<int>("to");
  QTest::addColumn<bool>("toEnd");  // the pointer at the end of the line, else at its start
  const struct {
    const char* name;
    int from, to;
    bool toEnd;
  } cases[] = {
      {"down within the block", 0, 2, false},      {"up within the block", 2, 1, true},
      {"back onto the clicked line", 1, 1, true},  {"down into the one-line block", 1, 3, false},
      {"down into the next block", 1, 4, true},    {"up into the block above", 6, 0, false},
      {"onto the empty line", 4, 5, false},        {"up from the empty line", 5, 4, false},
      {"to the last line of the log", 6, 9, true},
  };
  for (bool drag : {true, false}) {
    for (const auto& c : cases) {
      QTest::addRow("%s, %s", drag ? "drag" : "shift-click", c.name)
          << drag << c.from << c.to << c.toEnd;
    }
  }
}

// After a triple click the selection grows by whole lines, as Qt's grows by blocks.
void TestLogLines::extendAfterTripleClick() {
  QFETCH(bool, drag);
  QFETCH(int, from);
  QFETCH(int, to);
  QFETCH(bool, toEnd);
  QStringList seen;
  for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(lines_), blocks_}) {
    const QPoint start =
        PointAt(*edit, LineStart(from) + std::min(2, int(AllLines()[from].size())));
    const QPoint end = PointAt(*edit, LineStart(to) + (toEnd ? AllLines()[to].size() : 0));
    TripleClick(edit->viewport(), start);
    if (drag) {
      Drag(edit->viewport(), end);
      seen << Selection(*edit);
      QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, end);
    } else {
      QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, start);
      QTest::mouseClick(edit->viewport(), Qt::LeftButton, Qt::ShiftModifier, end);
    }
    seen << Selection(*edit);
  }
  const qsizetype half = seen.size() / 2;
  QCOMPARE(seen.mid(0, half), seen.mid(half));
}

// With the pointer below the view, Qt scrolls and extends the selection by itself, with no
// event passing through TLogLines; the selection still ends at a line break near the pointer.
// (By blocks it would end at a block's end, and Qt would scroll there.)
void TestLogLines::extendWhileScrolling() {
  QStringList blocks;
  for (int block = 0; block < 2; ++block) {
    QStringList lines;
    for (int line = 0; line < 64; ++line) lines << QStringLiteral("line %1").arg(block * 64 + line);
    blocks << lines.join(kLineBreak);
  }
  lines_->setPlainText(blocks.join(u'\n'));
  lines_->resize(320, 120);
  QWidget* viewport = lines_->viewport();
  // Just below the view Qt scrolls a line every tenth of a second.
  const QPoint below(40, viewport->height() + 3);
  TripleClick(viewport, PointAt(*lines_, 1));
  Drag(viewport, below);
  QCursor::setPos(viewport->mapToGlobal(below));  // where Qt's scrolling looks for the pointer
  QTRY_VERIFY_WITH_TIMEOUT(lines_->verticalScrollBar()->value() >= 12, kHangLimitMs);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, below);

  const QTextCursor cursor = lines_->textCursor();
  QCOMPARE(cursor.anchor(), 0);
  QCOMPARE(lines_->document()->toRawText().at(cursor.position() - 1), kLineBreak);
  const int pointerPosition = lines_->cursorForPosition(below).position();
  const auto lineOf = [&](int position) {
    return lines_->document()->toPlainText().left(position).count(u'\n');
  };
  // Qt scrolls a line after extending.
  QVERIFY2(std::abs(lineOf(cursor.position()) - lineOf(pointerPosition)) <= 1,
           qPrintable(QStringLiteral("selection ends on line %1, pointer on line %2")
                          .arg(lineOf(cursor.position()))
                          .arg(lineOf(pointerPosition))));
}

// The release offers the line-wise selection as the X11 primary selection: the clicked line,
// and the lines a drag reached.
void TestLogLines::releaseOffersLines() {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!clipboard->supportsSelection()) QSKIP("no primary selection on this platform");
  QWidget* viewport = lines_->viewport();
  const QPoint start = PointAt(*lines_, LineStart(1) + 2);
  TripleClick(viewport, start);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, start);
  QCOMPARE(clipboard->text(QClipboard::Selection), QStringLiteral("alpha three\n"));

  const QPoint end = PointAt(*lines_, LineStart(4));
  TripleClick(viewport, start);
  Drag(viewport, end);
  QTest::mouseRelease(viewport, Qt::LeftButton, {}, end);
  QCOMPARE(clipboard->text(QClipboard::Selection),
           QStringLiteral("alpha three\nalpha four five\nbravo\ncharlie one\n"));
}

// A double click on an empty line places the cursor there, as on an empty block, and dragging
// on extends by characters.
void TestLogLines::doubleClickOnEmptyLine() {
  QStringList seen;
  for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(lines_), blocks_}) {
    const QPoint point = PointAt(*edit, LineStart(5));
    QTest::mouseDClick(edit->viewport(), Qt::LeftButton, {}, point);
    seen << Selection(*edit);
    Drag(edit->viewport(), PointAt(*edit, LineStart(6) + 4));
    QTest::mouseRelease(edit->viewport(), Qt::LeftButton, {}, PointAt(*edit, LineStart(6) + 4));
    seen << Selection(*edit);
  }
  QCOMPARE(seen.mid(0, 2), seen.mid(2));
}

void TestLogLines::wordKeys_data() {
  QTest::addColumn<QKeySequence>("key");
  QTest::addColumn<int>("position");
  const QStringList lines = AllLines();
  for (const char* key : {"Ctrl+Left", "Ctrl+Right", "Ctrl+Shift+Left", "Ctrl+Shift+Right",
                          "Ctrl+Backspace", "Ctrl+Delete"}) {
    for (int line : {0, 1, 2, 3, 4, 5, 6, 9}) {
      const QString name = lines[line].isEmpty() ? QStringLiteral("the empty line") : lines[line];
      const int start = LineStart(line);
      QTest::addRow("%s at the start of '%s'", key, qPrintable(name)) << QKeySequence(key) << start;
      if (lines[line].isEmpty()) continue;
      QTest::addRow("%s inside '%s'", key, qPrintable(name)) << QKeySequence(key) << start + 7;
      QTest::addRow("%s at the end of '%s'", key, qPrintable(name))
          << QKeySequence(key) << start + int(lines[line].size());
    }
  }
}

// Word moves and deletions stop at a line break as at a block boundary; a deletion happens in
// the edit's handling of the key itself.
void TestLogLines::wordKeys() {
  QFETCH(QKeySequence, key);
  QFETCH(int, position);
  const QString text = lines_->toPlainText();
  for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(lines_), blocks_}) {
    SetCursor(*edit, position, position);
    QTest::keySequence(edit, key);
  }
  QCOMPARE(Selection(*lines_), Selection(*blocks_));
  QCOMPARE(lines_->toPlainText(), blocks_->toPlainText());
  if (lines_->toPlainText() != text) QCOMPARE(lines_->textAtKey, std::optional(text));
}

void TestLogLines::deleteToEndOfLine_data() {
  QTest::addColumn<int>("anchor");
  QTest::addColumn<int>("position");
  const QStringList lines = AllLines();
  for (int line : {0, 1, 2, 4, 5, 8, 9}) {
    const int start = LineStart(line);
    const int end = start + int(lines[line].size());
    QTest::addRow("start of line %d", line) << start << start;
    QTest::addRow("one before the end of line %d", line) << end - 1 << end - 1;
    QTest::addRow("end of line %d", line) << end << end;
  }
  QTest::newRow("selection up from line 1 into line 0") << LineStart(1) + 3 << 2;
  QTest::newRow("selection down from line 0 into line 1") << 2 << LineStart(1) + 3;
}

// The X11 key that deletes to the end of the line (Ctrl+K) stops at the line's end, where Qt
// deletes from the anchor to the end of the block; the text changes in the edit's handling of
// a key.
void TestLogLines::deleteToEndOfLine() {
  if (QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).isEmpty())
    QSKIP("no key deletes to the end of the line with this platform's key bindings");
  QFETCH(int, anchor);
  QFETCH(int, position);
  const QString text = lines_->toPlainText();
  const QKeySequence key = QKeySequence::keyBindings(QKeySequence::DeleteEndOfLine).first();
  for (QPlainTextEdit* edit : {static_cast<QPlainTextEdit*>(lines_), blocks_}) {
    SetCursor(*edit, anchor, position);
    QTest::keySequence(edit, key);
  }
  QCOMPARE(lines_->toPlainText(), blocks_->toPlainText());
  QCOMPARE(Selection(*lines_), Selection(*blocks_));
  if (lines_->toPlainText() != text) QCOMPARE(lines_->textAtKey, std::optional(text));
}

// A screen reader reads the log as Qt's own interface reads a block per line: the same texts
// and offsets for every offset and unit, and never a line separator.
void TestLogLines::readsAsBlocks() {
  lines_->setAccessibleName(QStringLiteral("Tümü"));
  lines_->setAccessibleDescription(QStringLiteral("X1 X2 ve F(X1,X2 Değerleri)"));
  blocks_->setAccessibleName(lines_->accessibleName());
  blocks_->setAccessibleDescription(lines_->accessibleDescription());
  MarkAsLog(*lines_);
  QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(lines_);
  QAccessibleInterface* qt = QAccessible::queryAccessibleInterface(blocks_);
  QVERIFY(dynamic_cast<TLogAccessible*>(ours));
  QCOMPARE(ours->role(), qt->role());
  lines_->clearFocus();  // neither focused
  QCOMPARE(ours->state(), qt->state());
  for (QAccessible::Text kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
    QCOMPARE(ours->text(kind), qt->text(kind));

  QAccessibleTextInterface* text = ours->textInterface();
  QAccessibleTextInterface* qtText = qt->textInterface();
  const int count = text->characterCount();
  QCOMPARE(count, qtText->characterCount());
  QCOMPARE(text->text(0, count), qtText->text(0, count));
  QVERIFY(!text->text(0, count).contains(kLineBreak));

  using Read =
      QString (QAccessibleTextInterface::*)(int, QAccessible::TextBoundaryType, int*, int*) const;
  const std::pair<const char*, Read> reads[] = {
      {"at", &QAccessibleTextInterface::textAtOffset},
      {"before", &QAccessibleTextInterface::textBeforeOffset},
      {"after", &QAccessibleTextInterface::textAfterOffset},
  };
  const std::pair<const char*, QAccessible::TextBoundaryType> units[] = {
      {"character", QAccessible::CharBoundary},    {"word", QAccessible::WordBoundary},
      {"sentence", QAccessible::SentenceBoundary}, {"paragraph", QAccessible::ParagraphBoundary},
      {"line", QAccessible::LineBoundary},         {"all", QAccessible::NoBoundary},
  };
  for (const auto& [readName, read] : reads) {
    for (const auto& [unitName, unit] : units) {
      for (int offset = 0; offset <= count; ++offset) {
        const QString where = QStringLiteral("%1 %2 %3").arg(readName, unitName).arg(offset);
        int start = -1, end = -1, qtStart = -1, qtEnd = -1;
        if (read == &QAccessibleTextInterface::textBeforeOffset &&
            (qtText->textAtOffset(offset, unit, &qtStart, &qtEnd), qtStart == 0)) {
          // Qt looks before the text's start, and reads the first unit.
          QTest::ignoreMessage(QtWarningMsg,
                               "QTextCursor::setPosition: Position '-1' out of range");
        }
        const QString got = (text->*read)(offset, unit, &start, &end);
        const QString expected = (qtText->*read)(offset, unit, &qtStart, &qtEnd);
        QVERIFY2(got == expected && start == qtStart && end == qtEnd,
                 qPrintable(QStringLiteral("%1: '%2' %3..%4, Qt by blocks '%5' %6..%7")
                                .arg(where, got)
                                .arg(start)
                                .arg(end)
                                .arg(expected)
                                .arg(qtStart)
                                .arg(qtEnd)));
      }
    }
  }
  for (int offset = 0; offset < count; ++offset) {
    int start = -1, end = -1, qtStart = -1, qtEnd = -1;
    const QString got = text->attributes(offset, &start, &end);
    QCOMPARE(got, qtText->attributes(offset, &qtStart, &qtEnd));
    QCOMPARE(std::pair(start, end), std::pair(qtStart, qtEnd));
  }
}

// Where the document holds a no-break space, the reader gets a space, as toPlainText() writes
// it.
void TestLogLines::noBreakSpaceReadsAsSpace() {
  lines_->setPlainText(QStringLiteral("1.5") + QChar::Nbsp + QStringLiteral("2") + kLineBreak +
                       QStringLiteral("3"));
  MarkAsLog(*lines_);
  QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(lines_);
  QAccessibleTextInterface* text = ours->textInterface();
  int start = -1, end = -1;
  QCOMPARE(text->text(0, text->characterCount()), QStringLiteral("1.5 2\n3"));
  QCOMPARE(text->textAtOffset(1, QAccessible::ParagraphBoundary, &start, &end),
           QStringLiteral("1.5 2"));
  QCOMPARE(ours->text(QAccessible::Value), QStringLiteral("1.5 2\n3"));
}

void TestLogLines::beforeEdit_data() {
  QTest::addColumn<QString>("edit");
  QTest::addColumn<int>("position");
  QTest::addColumn<int>("removed");
  QTest::addColumn<QString>("result");
  const QString text =
      LogText().replace(u'\n', QChar::ParagraphSeparator);  // as the document holds it
  const int bravo = LineStart(3);
  QTest::newRow("insert") << "insert" << bravo << 0 << QString(text).insert(bravo, u'W');
  QTest::newRow("delete backwards") << "delete" << bravo << 2 << QString(text).remove(bravo, 2);
  QTest::newRow("replace") << "replace" << bravo << 5
                           << QString(text).replace(bravo, 5, QStringLiteral("W"));
  QTest::newRow("set the value") << "value" << 0 << -1 << QStringLiteral("W");
}

// An edit through the interface calls the hook first, with the document as it was and the
// range it changes.
void TestLogLines::beforeEdit() {
  QFETCH(QString, edit);
  QFETCH(int, position);
  QFETCH(int, removed);
  QFETCH(QString, result);
  QString textAtCall;
  std::vector<std::pair<int, int>> calls;
  MarkAsLog(*lines_, [&](int at, int count) {
    textAtCall = lines_->document()->toRawText();
    calls.emplace_back(at, count);
  });
  QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(lines_);
  QAccessibleEditableTextInterface* editable = ours->editableTextInterface();
  const QString before = lines_->document()->toRawText();
  if (edit == u"insert") editable->insertText(position, QStringLiteral("W"));
  if (edit == u"delete") editable->deleteText(position + removed, position);
  if (edit == u"replace") editable->replaceText(position, position + removed, QStringLiteral("W"));
  if (edit == u"value") ours->setText(QAccessible::Value, QStringLiteral("W"));
  QCOMPARE(calls, (std::vector<std::pair<int, int>>{{position, removed}}));
  QCOMPARE(textAtCall, before);
  QCOMPARE(lines_->document()->toRawText(), result);

  // Read-only, nothing changes and nothing is called.
  calls.clear();
  lines_->setReadOnly(true);
  editable->insertText(0, QStringLiteral("R"));
  ours->setText(QAccessible::Value, QStringLiteral("R"));
  QCOMPARE(lines_->document()->toRawText(), result);
  QVERIFY(calls.empty());
}

// Only a marked edit answers through TLogAccessible, also when Qt made its own interface for it
// before it was marked (as it does when a widget is shown).
void TestLogLines::onlyMarkedEditsAnswer() {
  InstallLogAccessibility();
  QPlainTextEdit other;
  QVERIFY(!dynamic_cast<TLogAccessible*>(QAccessible::queryAccessibleInterface(&other)));
  QVERIFY(!dynamic_cast<TLogAccessible*>(QAccessible::queryAccessibleInterface(lines_)));
  MarkAsLog(*lines_);
  QVERIFY(dynamic_cast<TLogAccessible*>(QAccessible::queryAccessibleInterface(lines_)));
}

// A character's rectangle and the offset at a point agree, and scrolling a range into view
// leaves the cursor where it is.
void TestLogLines::pointsAndScrolling() {
  MarkAsLog(*lines_);
  QAccessibleTextInterface* text = QAccessible::queryAccessibleInterface(lines_)->textInterface();
  for (int line : {0, 2, 3, 6, 9}) {
    const int offset = LineStart(line) + 1;
    const QRect rect = text->characterRect(offset);
    QVERIFY(rect.isValid());
    QCOMPARE(text->offsetAtPoint(rect.center()), offset);
  }
  QCOMPARE(text->offsetAtPoint(lines_->viewport()->mapToGlobal(QPoint(-5, -5))), -1);

  lines_->resize(320, 60);
  const int last = LineStart(9);
  QVERIFY(!lines_->viewport()->rect().contains(PointAt(*lines_, last)));
  text->scrollToSubstring(last, last + 5);
  QVERIFY(lines_->viewport()->rect().contains(PointAt(*lines_, last)));
  QCOMPARE(lines_->textCursor().position(), 0);
}

QTEST_MAIN(TestLogLines)
#include "lines_test.moc"

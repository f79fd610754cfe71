#include "ui/log/lines.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <algorithm>

namespace {

// createMimeDataFromSelection is protected; a pointer to it taken here calls the edit's own
// (virtual) one, as Qt calls it for the primary selection.
struct TSelectionData : QPlainTextEdit {
  static QMimeData* Of(const QPlainTextEdit& edit) {
    QMimeData* (QPlainTextEdit::*make)() const = &TSelectionData::createMimeDataFromSelection;
    return (edit.*make)();
  }
};

// Puts the view back where it was when made. Qt scrolls to its own cursor while handling an
// event (to the end of a 16-line block, say) before the line-wise cursor replaces it.
class TKeepView {
 public:
  explicit TKeepView(QPlainTextEdit& edit)
      : edit_(edit),
        x_(edit.horizontalScrollBar()->value()),
        y_(edit.verticalScrollBar()->value()) {}
  TKeepView(const TKeepView&) = delete;
  TKeepView& operator=(const TKeepView&) = delete;
  ~TKeepView() {
    edit_.horizontalScrollBar()->setValue(x_);
    edit_.verticalScrollBar()->setValue(y_);
  }

 private:
  QPlainTextEdit& edit_;
  int x_;
  int y_;
};

// Where a word step from `from` that Qt takes to `to` ends for lines: a step does not cross a
// line break but goes onto it from the line's edge, as Qt's steps do at a block's edge.
int StopAtLineBreak(const QTextDocument& document, int from, int to) {
  if (to == from) return to;
  const TTextLine line = LineAt(document, from);
  if (to < from) return from == line.start ? from - 1 : std::max(to, line.start);
  return from == line.end ? from + 1 : std::min(to, line.end);
}

struct TWordMove {
  QKeySequence::StandardKey key;
  QTextCursor::MoveOperation operation;
  QTextCursor::MoveMode mode;
};

// The keys Qt's text control moves by words, with the moves it makes for them.
constexpr TWordMove kWordMoves[] = {
    {QKeySequence::SelectNextWord, QTextCursor::WordRight, QTextCursor::KeepAnchor},
    {QKeySequence::SelectPreviousWord, QTextCursor::WordLeft, QTextCursor::KeepAnchor},
    {QKeySequence::MoveToNextWord, QTextCursor::WordRight, QTextCursor::MoveAnchor},
    {QKeySequence::MoveToPreviousWord, QTextCursor::WordLeft, QTextCursor::MoveAnchor},
};

}  // namespace

TTextLine LineAt(const QTextDocument& document, int position) {
  const QTextBlock block = document.findBlock(position);
  if (!block.isValid()) return {position, position};
  const QString text = block.text();
  const int at = std::clamp(position - block.position(), 0, int(text.size()));
  const int start = at > 0 ? int(text.lastIndexOf(QChar::LineSeparator, at - 1)) + 1 : 0;
  const qsizetype end = text.indexOf(QChar::LineSeparator, at);
  return {block.position() + start, block.position() + int(end < 0 ? text.size() : end)};
}

int AfterLineBreak(const QTextDocument& document, int end) {
  return std::min(end + 1, document.characterCount() - 1);
}

THeldRange KeptAcrossRunText(THeldRange held, int at, int added) {
  const bool caret = held.anchor == held.position;
  const int end = std::max(held.anchor, held.position);
  const auto kept = [&](int position) {
    if (position < at) return position;
    if (position == at && (caret || position == end)) return position;
    return position + added;
  };
  return {kept(held.anchor), kept(held.position)};
}

TLogLines::THeld TLogLines::held() const {
  THeld held;
  if (!clickedLine_.isNull() && clickedLine_.document() == edit_->document())
    held.line = THeldRange{clickedLine_.anchor(), clickedLine_.position()};
  if (!qtWord_.isNull() && qtWord_.document() == edit_->document()) held.word = word_;
  return held;
}

void TLogLines::keepHeld(const THeld& before, int at, int added) {
  if (before.line && !clickedLine_.isNull()) {
    const THeldRange kept = KeptAcrossRunText(*before.line, at, added);
    clickedLine_.setPosition(kept.anchor);
    clickedLine_.setPosition(kept.position, QTextCursor::KeepAnchor);
  }
  if (before.word) word_ = KeptAcrossRunText(*before.word, at, added);
}

void TLogLines::keepWordEnd() {
  if (!wordCarried()) return;
  const int qtEnd = qtWord_.selectionEnd();
  const int end = std::max(word_.anchor, word_.position);
  QTextCursor cursor = edit_->textCursor();
  const int anchor = cursor.anchor() == qtEnd ? end : cursor.anchor();
  const int position = cursor.position() == qtEnd ? end : cursor.position();
  if (anchor == cursor.anchor() && position == cursor.position()) return;
  cursor.setPosition(anchor);
  cursor.setPosition(position, QTextCursor::KeepAnchor);
  setCursor(cursor);
  offerPrimary();
}

TLogLines::TLogLines(QPlainTextEdit* edit)
    : QObject(edit), edit_(edit), viewport_(edit->viewport()) {
  edit->installEventFilter(this);
  edit->viewport()->installEventFilter(this);
  // While the pointer is outside the view during a drag, Qt's own timer extends the selection
  // (by blocks, after a triple click) with no event that passes here; it scrolls a step after.
  connect(edit, &QPlainTextEdit::selectionChanged, this, [this] {
    if (!extending_ || forwarding_ || adjusting_) return;
    TKeepView keep(*edit_);
    extendToPointer();
  });
}

bool TLogLines::eventFilter(QObject* watched, QEvent* event) {
  if (forwarding_) return false;
  if (watched == edit_)
    return event->type() == QEvent::KeyPress && key(static_cast<QKeyEvent*>(event));
  // The edit is not asked for its viewport here: events still come while it is destroyed.
  if (watched != viewport_) return false;
  switch (event->type()) {
    case QEvent::MouseButtonDblClick:
      return doubleClick(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonPress:
      return press(static_cast<QMouseEvent*>(event));
    case QEvent::MouseMove:
      return move(static_cast<QMouseEvent*>(event));
    case QEvent::MouseButtonRelease:
      // Qt's own release offers the selection, line-wise by now, as the primary selection.
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) extending_ = false;
      return false;
    default:
      return false;
  }
}

bool TLogLines::doubleClick(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton ||
      !(edit_->textInteractionFlags() & Qt::TextSelectableByMouse))
    return false;
  doubleClickPoint_ = event->position().toPoint();
  sinceDoubleClick_.start();
  const QTextCursor cursor = edit_->cursorForPosition(doubleClickPoint_);
  const TTextLine line = LineAt(*edit_->document(), cursor.position());
  if (line.start != line.end || cursor.block().length() == 1) {
    // Qt selects the word and keeps it to extend from.
    forward(viewport_, event);
    qtWord_ = edit_->textCursor();
    word_ = {qtWord_.anchor(), qtWord_.position()};
    return true;
  }
  // An empty line among others: Qt counts its line break as text and selects the word before
  // it; on an empty block it only places the cursor.
  setCursor(cursor);
  event->accept();
  return true;
}

bool TLogLines::press(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton ||
      !(edit_->textInteractionFlags() & Qt::TextSelectableByMouse))
    return false;
  extending_ = false;
  if (!clickedLine_.isNull() && clickedLine_.document() != edit_->document())
    clickedLine_ = QTextCursor();
  const QPoint point = event->position().toPoint();
  const bool triple =
      sinceDoubleClick_.isValid() &&
      !sinceDoubleClick_.hasExpired(QApplication::doubleClickInterval()) &&
      (point - doubleClickPoint_).manhattanLength() < QApplication::startDragDistance();
  if (triple) {
    sinceDoubleClick_.invalidate();
    // Qt takes the block of the cursor the double click placed; this takes its line.
    const QTextDocument& document = *edit_->document();
    const TTextLine line = LineAt(document, edit_->textCursor().position());
    clickedLine_ = QTextCursor(edit_->document());
    clickedLine_.setPosition(line.start);
    clickedLine_.setPosition(AfterLineBreak(document, line.end), QTextCursor::KeepAnchor);
    extending_ = true;
    pointer_ = point;
    {
      TKeepView keep(*edit_);
      forward(edit_->viewport(), event);
    }
    setCursor(clickedLine_);
    event->accept();
    return true;
  }
  if (event->modifiers() == Qt::ShiftModifier && !clickedLine_.isNull()) {
    extending_ = true;
    pointer_ = point;
    {
      TKeepView keep(*edit_);
      forward(edit_->viewport(), event);
    }
    extendToPointer();
    event->accept();
    return true;
  }
  if (event->modifiers() == Qt::ShiftModifier && wordCarried()) {
    forward(edit_->viewport(), event);
    keepWordEnd();
    event->accept();
    return true;
  }
  // A press on the selection may start a drag, and keeps the way the selection extends, as in
  // Qt; any other press ends extending by lines, or by words.
  const QTextCursor cursor = edit_->textCursor();
  const int at = edit_->cursorForPosition(point).position();
  if (!cursor.hasSelection() || at < cursor.selectionStart() || at > cursor.selectionEnd()) {
    clickedLine_ = QTextCursor();
    if (event->modifiers() != Qt::ShiftModifier) qtWord_ = QTextCursor();
  }
  return false;
}

bool TLogLines::wordCarried() const {
  return !qtWord_.isNull() && qtWord_.document() == edit_->document() &&
         qtWord_.selectionEnd() != std::max(word_.anchor, word_.position);
}

bool TLogLines::move(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return false;
  if (!extending_) {
    if (!wordCarried()) return false;
    forward(edit_->viewport(), event);
    keepWordEnd();
    event->accept();
    return true;
  }
  pointer_ = event->position().toPoint();
  // Qt's own handling still runs (it starts scrolling when the pointer leaves the view), but a
  // drag does not scroll to the cursor.
  TKeepView keep(*edit_);
  forward(edit_->viewport(), event);
  extendToPointer();
  event->accept();
  return true;
}

bool TLogLines::key(QKeyEvent* event) {
  const QTextDocument& document = *edit_->document();
  const Qt::TextInteractionFlags flags = edit_->textInteractionFlags();
  if (flags & Qt::TextSelectableByKeyboard) {
    for (const TWordMove& word : kWordMoves) {
      if (!event->matches(word.key)) continue;
      QTextCursor cursor = edit_->textCursor();
      QTextCursor qt = cursor;  // where Qt's text control would go
      qt.setVisualNavigation(true);
      qt.movePosition(word.operation, word.mode);
      const int to = StopAtLineBreak(document, cursor.position(), qt.position());
      if (to == qt.position()) return false;
      cursor.setPosition(to, word.mode);
      setCursor(cursor);
      offerPrimary();
      event->accept();
      return true;
    }
  }
  if (!(flags & Qt::TextEditable)) return false;

  const bool deleteBack = event->matches(QKeySequence::DeleteStartOfWord);
  if (deleteBack || event->matches(QKeySequence::DeleteEndOfWord)) {
    QTextCursor cursor = edit_->textCursor();
    if (cursor.hasSelection()) return false;  // Qt deletes the selection
    QTextCursor qt = cursor;
    qt.movePosition(deleteBack ? QTextCursor::PreviousWord : QTextCursor::NextWord,
                    QTextCursor::KeepAnchor);
    const int to = StopAtLineBreak(document, cursor.position(), qt.position());
    if (to == qt.position()) return false;
    // Selected, the range goes in Qt's own handling of the key.
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    setCursor(cursor);
    return false;
  }

  if (event->matches(QKeySequence::DeleteEndOfLine)) {
    // Qt deletes from the anchor to the end of the cursor's block.
    QTextCursor cursor = edit_->textCursor();
    const int end = LineAt(document, cursor.position()).end;
    if (end == cursor.block().position() + cursor.block().length() - 1) return false;
    cursor.setPosition(end, QTextCursor::KeepAnchor);
    setCursor(cursor);
    if (cursor.hasSelection()) {
      QKeyEvent remove(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
      QCoreApplication::sendEvent(edit_, &remove);
    }
    event->accept();
    return true;
  }
  return false;
}

void TLogLines::forward(QObject* target, QEvent* event) {
  forwarding_ = true;
  QCoreApplication::sendEvent(target, event);
  forwarding_ = false;
}

void TLogLines::extendToPointer() {
  if (clickedLine_.isNull() || clickedLine_.document() != edit_->document()) {
    extending_ = false;
    return;
  }
  // As Qt extends by blocks: the clicked line stays whole, and the selection reaches to the
  // start of the line at the pointer above it, or past the line break of the line below.
  const QTextDocument& document = *edit_->document();
  const int at = edit_->cursorForPosition(pointer_).position();
  const int start = clickedLine_.selectionStart();
  const int end = clickedLine_.selectionEnd();
  QTextCursor cursor = edit_->textCursor();
  if (at < start) {
    cursor.setPosition(end);
    cursor.setPosition(LineAt(document, at).start, QTextCursor::KeepAnchor);
  } else if (at > end) {
    cursor.setPosition(start);
    cursor.setPosition(AfterLineBreak(document, LineAt(document, at).end), QTextCursor::KeepAnchor);
  } else {
    cursor.setPosition(start);
    cursor.setPosition(end, QTextCursor::KeepAnchor);
  }
  setCursor(cursor);
  offerPrimary();
}

void TLogLines::setCursor(const QTextCursor& cursor) {
  adjusting_ = true;
  edit_->setTextCursor(cursor);
  adjusting_ = false;
}

void TLogLines::offerPrimary() const {
  QClipboard* clipboard = QGuiApplication::clipboard();
  if (!edit_->textCursor().hasSelection() || !clipboard->supportsSelection()) return;
  clipboard->setMimeData(TSelectionData::Of(*edit_), QClipboard::Selection);
}

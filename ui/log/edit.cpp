#include "ui/log/edit.h"

#include "ui/log/background_tasks.h"
#include "ui/log/access.h"
#include "ui/log/copy.h"
#include "ui/log/lines.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <new>

namespace {

// A document this small is freed where it is let go.
constexpr int kFreeInPlace = 65'536;

// Frees a document: a big one on the background thread while the application runs.
void Free(QTextDocument* document) {
  if (document->characterCount() < kFreeInPlace || !QCoreApplication::instance()) {
    delete document;
    return;
  }
  document->setParent(nullptr);
  // From here on no thread's events reach it; any thread may delete it.
  document->moveToThread(nullptr);
  std::function<void()> job = [document] { delete document; };
  if (!RunInBackground(job)) delete document;
}

std::shared_ptr<QTextDocument> NewDocument() {
  auto* document = new QTextDocument;
  document->setDocumentLayout(new QPlainTextDocumentLayout(document));
  return std::shared_ptr<QTextDocument>(document, Free);
}

// Whether an event may change the text: a key other than moving, selecting, copying or a
// modifier alone, input-method text, a drop, a middle click (which pastes the selection on X11)
// or the context menu (which offers paste, undo and delete).
bool MayEdit(const QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress: {
      const auto* key = static_cast<const QKeyEvent*>(event);
      if (key->matches(QKeySequence::Copy) || key->matches(QKeySequence::SelectAll)) return false;
      switch (key->key()) {
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_Home:
        case Qt::Key_End:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
        case Qt::Key_Shift:
        case Qt::Key_Control:
        case Qt::Key_Alt:
        case Qt::Key_Meta:
        case Qt::Key_AltGr:
        case Qt::Key_CapsLock:
        case Qt::Key_Escape:
          return false;
        default:
          return true;
      }
    }
    case QEvent::InputMethod:
    case QEvent::Drop:
    case QEvent::ContextMenu:
      return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
      return static_cast<const QMouseEvent*>(event)->button() == Qt::MiddleButton;
    default:
      return false;
  }
}

// Gives a new document the settings of the one it replaces.
void CopySettings(const QTextDocument& old, QTextDocument& document) {
  document.setDefaultFont(old.defaultFont());
  document.setDefaultTextOption(old.defaultTextOption());
  document.setDocumentMargin(old.documentMargin());
  document.setUndoRedoEnabled(old.isUndoRedoEnabled());
  document.setMaximumBlockCount(old.maximumBlockCount());
}

// A composition (an input method's preedit) is drawn by the layout of the block that holds the
// cursor, at a place in that block; the text control finds it there through its cursor.
struct TComposition {
  QTextLayout* layout = nullptr;
  int at = 0;
  QString text;
  QList<QTextLayout::FormatRange> formats;
};

TComposition CompositionAt(const QTextCursor& cursor) {
  QTextLayout* const layout = cursor.block().layout();
  if (!layout || layout->preeditAreaText().isEmpty()) return {};
  return {layout, layout->preeditAreaPosition(), layout->preeditAreaText(), layout->formats()};
}

}  // namespace

void WaitForFreedDocuments() {
  WaitForBackgroundTasks();
}

TLogEdit::TLogEdit(QWidget* parent) : QPlainTextEdit(parent) {
  install(NewDocument());
  copySlices_.setSingleShot(true);
  copySlices_.setInterval(0);
  connect(&copySlices_, &QTimer::timeout, this, [this] {
    if (!readCopies(kCopySlice)) copySlices_.start();
  });
  // The run's lines share blocks: selecting by the line, and word moves, stop at their breaks.
  lines_ = new TLogLines(this);
  // Assistive technology reads the lines with line breaks, and its edits wait for copies.
  MarkAsLog(*this, [this](int, int) { readCopies(std::chrono::nanoseconds::max()); });
}

TLogEdit::~TLogEdit() {
  // The edit lets go of the document before the document may go to another thread.
  setDocument(nullptr);
  document_.reset();
}

void TLogEdit::install(std::shared_ptr<QTextDocument> document) {
  if (document_) {
    CopySettings(*document_, *document);
  } else {
    document->setDefaultFont(QPlainTextEdit::document()->defaultFont());
    document->setDefaultTextOption(QPlainTextEdit::document()->defaultTextOption());
    document->setDocumentMargin(QPlainTextEdit::document()->documentMargin());
  }
  document->setParent(nullptr);
  connect(document.get(), &QTextDocument::contentsChange, this, [this] { ++changes_; });
  // The edit deletes a document it created (the first one) and leaves this one alone.
  setDocument(document.get());
  if (document_) disconnect(document_.get(), nullptr, this, nullptr);
  document_ = std::move(document);
  ++changes_;
}

void TLogEdit::clearAtOnce() {
  if (!document_->isEmpty()) install(NewDocument());
}

void TLogEdit::settleSize() {
  ensurePolished();
  // What showing does first: the edit field lays out its viewport, and each resize lays out the
  // document again, at once while it is still empty.
  for (QWidget* widget : {static_cast<QWidget*>(this), viewport()}) {
    if (!widget->testAttribute(Qt::WA_PendingResizeEvent)) continue;
    QResizeEvent resize(widget->size(), QSize());
    QCoreApplication::sendEvent(widget, &resize);
    widget->setAttribute(Qt::WA_PendingResizeEvent, false);
  }
}

bool TLogEdit::readCopies(std::chrono::nanoseconds budget) {
  const auto until = std::chrono::steady_clock::now() +
                     std::min<std::chrono::nanoseconds>(budget, std::chrono::hours(1));
  const bool waited = budget == std::chrono::nanoseconds::max();
  bool done = true;
  for (const std::weak_ptr<TCopyText>& held : reading_) {
    const std::shared_ptr<TCopyText> text = held.lock();
    if (!text || text->isRead()) continue;
    const auto left = until - std::chrono::steady_clock::now();
    if (!text->read(waited ? budget
                           : std::max<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0))))
      done = false;
  }
  std::erase_if(reading_, [](const std::weak_ptr<TCopyText>& held) {
    const std::shared_ptr<TCopyText> text = held.lock();
    return !text || text->isRead();
  });
  return done;
}

int TLogEdit::writeRunText(int at, const QString& text) {
  const QTextCursor shown = textCursor();
  const THeldRange held{shown.anchor(), shown.position()};
  const TLogLines::THeld byLines = lines_->held();
  const TComposition composition = CompositionAt(shown);

  QTextCursor writer(document());
  // In an edit block a cursor that moves or writes does not lay out the line it ends on.
  writer.beginEditBlock();
  writer.setPosition(at);
  writer.insertText(text);
  const int after = writer.position();
  writer.endEditBlock();
  const int added = after - at;

  // The edit's cursor moved on with the text if it sat where the text went in.
  const THeldRange kept = KeptAcrossRunText(held, at, added);
  QTextCursor cursor = textCursor();
  if (THeldRange{cursor.anchor(), cursor.position()} != kept) {
    cursor.setPosition(kept.anchor);
    cursor.setPosition(kept.position, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
  }
  lines_->keepHeld(byLines, at, added);

  // A composition follows its cursor to the block and place it is in now, as the text control
  // would have put it there; left behind, it would stay drawn where the cursor no longer is.
  if (composition.layout) {
    const QTextBlock block = cursor.block();
    QTextLayout* const layout = block.layout();
    const int place = cursor.position() - block.position();
    if (layout != composition.layout || place != composition.at) {
      composition.layout->setPreeditArea(-1, QString());
      composition.layout->clearFormats();
      QList<QTextLayout::FormatRange> formats = composition.formats;
      for (QTextLayout::FormatRange& format : formats) format.start += place - composition.at;
      layout->setPreeditArea(place, composition.text);
      layout->setFormats(formats);
      viewport()->update();
    }
  }
  return after;
}

bool TLogEdit::holdsPointer() const {
  // A drag and drop that ends elsewhere takes the release with it; the application still knows
  // that the button is up.
  return leftButtonDown_ && QGuiApplication::mouseButtons().testFlag(Qt::LeftButton);
}

void TLogEdit::dropEvent(QDropEvent* event) {
  const QMimeData* data = event->mimeData();
  // Qt's own handling, given nothing it could insert, takes down the drop marker and ends the
  // drag; the text goes in here.
  QMimeData nothing;
  QDropEvent ended(event->position(), event->possibleActions(), &nothing, event->buttons(),
                   event->modifiers(), event->type());
  QPlainTextEdit::dropEvent(&ended);
  viewport()->update();
  if (isReadOnly() || !data || !canInsertFromMimeData(data)) {
    event->ignore();
    return;
  }
  // As a paste of plain text, at the place dropped on; a selection of this log moved by the
  // drag goes first, in the same step of undo.
  QTextCursor insertion = cursorForPosition(event->position().toPoint());
  QTextCursor moved = textCursor();
  const QString text = data->text();
  insertion.beginEditBlock();
  if (event->dropAction() == Qt::MoveAction &&
      (event->source() == viewport() || event->source() == this))
    moved.removeSelectedText();
  insertion.insertText(text);
  insertion.endEditBlock();
  // Placed once the edit block has ended and the blocks it changed are laid out anew.
  setTextCursor(insertion);
  ensureCursorVisible();
  event->acceptProposedAction();
}

QVariant TLogEdit::inputMethodQuery(Qt::InputMethodQuery query) const {
  switch (query) {
    case Qt::ImSurroundingText:
    case Qt::ImCursorPosition:
    case Qt::ImAnchorPosition:
    case Qt::ImTextBeforeCursor:
    case Qt::ImTextAfterCursor:
      break;
    default:
      return QPlainTextEdit::inputMethodQuery(query);
  }
  // As Qt's text control answers with the cursor's block, here with its line.
  const QTextDocument& document = *this->document();
  const QTextCursor cursor = textCursor();
  const TTextLine line = LineAt(document, cursor.position());
  const auto textOf = [&document](TTextLine of) {
    const QTextBlock block = document.findBlock(of.start);
    return block.text().mid(of.start - block.position(), of.end - of.start);
  };
  // How much text before and after the cursor Qt gives at least, in whole lines.
  constexpr int kAround = 1024;
  switch (query) {
    case Qt::ImSurroundingText:
      return textOf(line);
    case Qt::ImCursorPosition:
      return cursor.position() - line.start;
    case Qt::ImAnchorPosition:
      return cursor.anchor() - line.start;
    case Qt::ImTextAfterCursor: {
      QString after = textOf({cursor.position(), line.end});
      for (TTextLine next = line; after.size() < kAround;) {
        const int start = AfterLineBreak(document, next.end);
        if (start == next.end) break;
        next = LineAt(document, start);
        after += u'\n' + textOf(next);
      }
      return after;
    }
    default: {  // Qt::ImTextBeforeCursor
      QString before = textOf({line.start, cursor.position()});
      for (TTextLine previous = line; before.size() < kAround && previous.start > 0;) {
        previous = LineAt(document, previous.start - 1);
        before.prepend(textOf(previous) + u'\n');
      }
      return before;
    }
  }
}

void TLogEdit::inputMethodEvent(QInputMethodEvent* event) {
  // A selection an input method asks for starts where it read the text: in the cursor's line
  // (see inputMethodQuery); the text control takes it in the cursor's block.
  const QTextCursor cursor = textCursor();
  const int shift = LineAt(*document(), cursor.position()).start - cursor.block().position();
  QList<QInputMethodEvent::Attribute> attributes = event->attributes();
  bool selects = false;
  for (QInputMethodEvent::Attribute& attribute : attributes) {
    if (attribute.type != QInputMethodEvent::Selection) continue;
    attribute.start += shift;
    selects = true;
  }
  if (!selects || shift == 0) {
    QPlainTextEdit::inputMethodEvent(event);
    return;
  }
  QInputMethodEvent inBlock(event->preeditString(), attributes);
  inBlock.setCommitString(event->commitString(), event->replacementStart(),
                          event->replacementLength());
  QPlainTextEdit::inputMethodEvent(&inBlock);
  event->setAccepted(inBlock.isAccepted());
}

QMimeData* TLogEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  const int start = cursor.selectionStart(), end = cursor.selectionEnd();
  // Called from the toolkit's own code, where nothing may be thrown: with no memory for a
  // copy, the selection hands over nothing.
  try {
    std::shared_ptr<TCopyText> text = lastCopy_.lock();
    if (!text || !text->copies(*document_, start, end, changes_)) {
      text = std::make_shared<TCopyText>(document_, start, end, changes_);
      lastCopy_ = text;
      // A short range is read at once; a long one from the next slice on.
      if (!text->read(std::chrono::nanoseconds(0))) {
        reading_.push_back(text);
        copySlices_.start();
      }
    }
    return new TLogCopy(std::move(text));
  } catch (const std::bad_alloc&) {
    return new QMimeData;
  }
}

bool TLogEdit::event(QEvent* event) {
  if (MayEdit(event)) readCopies(std::chrono::nanoseconds::max());
  return QPlainTextEdit::event(event);
}

bool TLogEdit::viewportEvent(QEvent* event) {
  if (MayEdit(event)) readCopies(std::chrono::nanoseconds::max());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) leftButtonDown_ = true;
      break;
    case QEvent::MouseButtonRelease:
      if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) leftButtonDown_ = false;
      break;
    case QEvent::MouseMove:
      if (!static_cast<QMouseEvent*>(event)->buttons().testFlag(Qt::LeftButton))
        leftButtonDown_ = false;
      break;
    case QEvent::DragEnter:
    case QEvent::Drop:
      // A drag and drop is under way, not a selection.
      leftButtonDown_ = false;
      break;
    default:
      break;
  }
  return QPlainTextEdit::viewportEvent(event);
}

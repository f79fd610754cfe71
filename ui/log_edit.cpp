#include "ui/log_edit.h"

#include "ui/background_tasks.h"
#include "ui/log_access.h"
#include "ui/log_copy.h"
#include "ui/log_lines.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QTextCursor>
#include <QTextDocument>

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
  new TLogLines(this);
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
  bool done = true;
  for (const std::weak_ptr<TCopyText>& held : reading_) {
    const std::shared_ptr<TCopyText> text = held.lock();
    if (!text || text->isRead()) continue;
    const auto left = until - std::chrono::steady_clock::now();
    if (!text->read(std::max<std::chrono::nanoseconds>(left, std::chrono::nanoseconds(0))))
      done = false;
  }
  std::erase_if(reading_, [](const std::weak_ptr<TCopyText>& held) {
    const std::shared_ptr<TCopyText> text = held.lock();
    return !text || text->isRead();
  });
  return done;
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
  return QPlainTextEdit::viewportEvent(event);
}

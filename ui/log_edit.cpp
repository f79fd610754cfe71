#include "ui/log_edit.h"

#include <QCoreApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextDocumentLayout>
#include <QResizeEvent>
#include <QStringEncoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// The characters a copy takes from the document at a time.
constexpr int kCopyPiece = 1 << 20;

// A document this small is freed where it is let go.
constexpr int kFreeInPlace = 65'536;

// Deletes documents on a thread of its own, one after another; the thread ends with the
// application.
class TDisposer {
 public:
  void dispose(QTextDocument* document) {
    const std::lock_guard lock(mutex_);
    if (!thread_.joinable()) {
      thread_ = std::thread([this] { run(); });
      qAddPostRoutine([] { Disposer().end(); });
    }
    queue_.push_back(document);
    wake_.notify_one();
  }

  void waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return queue_.empty() && !deleting_; });
  }

  // Deletes what is queued, then ends the thread.
  void end() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    thread_ = std::thread();
    ending_ = false;
  }

  static TDisposer& Disposer() {
    // Never destroyed: a document may still be let go of while the program ends, after the
    // statics made before this one are gone (a copy the clipboard holds, for one).
    static TDisposer* const disposer = new TDisposer;
    return *disposer;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;
      QTextDocument* document = queue_.front();
      queue_.pop_front();
      deleting_ = true;
      lock.unlock();
      delete document;
      lock.lock();
      deleting_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<QTextDocument*> queue_;
  bool deleting_ = false;
  bool ending_ = false;
  std::thread thread_;
};

// Frees a document: a big one on the disposer's thread while the application runs.
void Free(QTextDocument* document) {
  if (document->characterCount() < kFreeInPlace || !QCoreApplication::instance()) {
    delete document;
    return;
  }
  document->setParent(nullptr);
  // From here on no thread's events reach it; any thread may delete it.
  document->moveToThread(nullptr);
  TDisposer::Disposer().dispose(document);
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
  TDisposer::Disposer().waitUntilIdle();
}

QByteArray PlainUtf8(const QTextDocument& document, int start, int end) {
  start = std::clamp(start, 0, document.characterCount() - 1);
  end = std::clamp(end, start, document.characterCount() - 1);
  // Log lines are ASCII: one byte per character; other characters make room as they come.
  QByteArray out(end - start, Qt::Uninitialized);
  qsizetype size = 0;
  const auto room = [&](qsizetype bytes) {
    if (out.size() < size + bytes) out.resize(std::max(out.size() * 5 / 4, size + bytes));
  };
  // The document copies a selection straight from its buffer, fragment after fragment; a piece
  // at a time keeps the UTF-16 copy small.
  QStringEncoder utf8(QStringEncoder::Utf8);  // keeps a surrogate pair split between pieces
  QTextCursor cursor(const_cast<QTextDocument*>(&document));
  for (int from = start; from < end; from += kCopyPiece) {
    cursor.setPosition(from);
    cursor.setPosition(std::min(end, from + kCopyPiece), QTextCursor::KeepAnchor);
    const QString piece = cursor.selectedText();
    room(piece.size());
    char* bytes = out.data() + size;
    for (const QChar& c : piece) {
      const char16_t u = c.unicode();
      if (u < 0x80) {
        *bytes++ = static_cast<char>(u);
      } else if (u == QChar::ParagraphSeparator || u == QChar::LineSeparator) {
        *bytes++ = '\n';
      } else if (u == QChar::Nbsp) {
        *bytes++ = ' ';
      } else {
        size = bytes - out.data();
        room(3 + (piece.data() + piece.size() - &c));
        bytes = utf8.appendToBuffer(out.data() + size, QStringView(&c, 1));
      }
    }
    size = bytes - out.data();
  }
  out.truncate(size);
  return out;
}

TLogCopy::TLogCopy(std::shared_ptr<QTextDocument> document, int start, int end)
    : document_(std::move(document)), start_(start), end_(end) {
  connect(document_.get(), &QTextDocument::contentsChange, this,
          [this](int position, int removed, int added) { follow(position, removed, added); });
}

QStringList TLogCopy::formats() const {
  return {QStringLiteral("text/plain"), QStringLiteral("text/plain;charset=utf-8")};
}

bool TLogCopy::hasFormat(const QString& mimeType) const {
  return formats().contains(mimeType);
}

void TLogCopy::settle() {
  if (settled()) return;
  text_ = PlainUtf8(*document_, start_, end_);
  disconnect(document_.get(), nullptr, this, nullptr);
  document_.reset();
}

QVariant TLogCopy::retrieveData(const QString& mimeType, QMetaType) const {
  if (!hasFormat(mimeType)) return {};
  const_cast<TLogCopy*>(this)->settle();
  return *text_;
}

bool TLogCopy::reachedBy(int position, int removed) const {
  return !settled() && position < end_ && position + removed > start_;
}

void TLogCopy::follow(int position, int removed, int added) {
  if (settled() || position >= end_) return;
  if (position + removed <= start_) {
    start_ += added - removed;
    end_ += added - removed;
  } else {
    // Too late to keep the old text: the range's new text stands in for it.
    end_ = std::max(start_, end_ + added - removed);
  }
}

TLogEdit::TLogEdit(QWidget* parent) : QPlainTextEdit(parent) {
  install(NewDocument());
}

TLogEdit::~TLogEdit() {
  // The edit lets go of the document before the document may go to another thread.
  setDocument(nullptr);
  copies_.clear();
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
  // The edit deletes a document it created (the first one) and leaves this one alone.
  setDocument(document.get());
  document_ = std::move(document);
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

std::shared_ptr<QTextDocument> TLogEdit::newDocument() const {
  std::shared_ptr<QTextDocument> document = NewDocument();
  CopySettings(*document_, *document);
  return document;
}

void TLogEdit::adopt(std::shared_ptr<QTextDocument> document) {
  setDocument(document.get());
  document_ = std::move(document);
}

void TLogEdit::settleCopies(int position, int removed) {
  for (const QPointer<TLogCopy>& copy : std::as_const(copies_)) {
    if (!copy || copy->settled()) continue;
    if (removed < 0 || copy->reachedBy(position, removed)) copy->settle();
  }
  copies_.removeIf([](const QPointer<TLogCopy>& copy) { return !copy || copy->settled(); });
}

QMimeData* TLogEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* copy = new TLogCopy(document_, cursor.selectionStart(), cursor.selectionEnd());
  copies_.removeIf([](const QPointer<TLogCopy>& held) { return !held || held->settled(); });
  copies_.append(copy);
  return copy;
}

bool TLogEdit::event(QEvent* event) {
  if (MayEdit(event)) settleCopies(0, -1);
  return QPlainTextEdit::event(event);
}

bool TLogEdit::viewportEvent(QEvent* event) {
  if (MayEdit(event)) settleCopies(0, -1);
  return QPlainTextEdit::viewportEvent(event);
}

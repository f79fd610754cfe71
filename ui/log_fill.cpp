#include "ui/log_fill.h"

#include "text/number_text.h"

#include <QContextMenuEvent>
#include <QElapsedTimer>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <limits>

std::string LogLine(const engine::TAcceptedMove& move, char32_t decimalSeparator) {
  std::string line = "X1 :";
  line += text::RealToText(move.X1, decimalSeparator);
  line += "    X2 :";
  line += text::RealToText(move.X2, decimalSeparator);
  line += "    f(X,Y) :";
  line += text::RealToText(move.F, decimalSeparator);
  return line;
}

namespace {

// Whether an event would change the log's text: a key other than moving, selecting, copying
// or leaving, input-method text, a drop, a middle click (which pastes the selection on X11) or
// the context menu (which offers paste, undo and delete).
bool Edits(const QEvent* event) {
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
      return !static_cast<const QInputMethodEvent*>(event)->commitString().isEmpty();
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

}  // namespace

TLogFill::TLogFill(QPlainTextEdit& log) : QObject(&log), log_(log) {
  slices_.setSingleShot(true);
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, [this] { write(); });
  log_.installEventFilter(this);
  log_.viewport()->installEventFilter(this);
}

void TLogFill::restart(char32_t decimalSeparator) {
  stop();
  log_.clear();
  // Undo would keep a second copy of every line; the log takes edits from the user again, with
  // undo, once it is complete.
  log_.document()->setUndoRedoEnabled(false);
  separator_ = decimalSeparator;
  lines_ = 0;
  inputEnded_ = false;
}

void TLogFill::add(std::vector<engine::TAcceptedMove> moves) {
  const std::size_t room = static_cast<std::size_t>(kCapacity - lines_);
  if (moves.size() > room) moves.resize(room);
  if (moves.empty()) return;
  lines_ += static_cast<int>(moves.size());
  pending_.push_back(std::move(moves));
}

void TLogFill::write(std::size_t minimumLines) {
  writeFor(kSlice, minimumLines);
}

void TLogFill::finishNow() {
  writeFor(std::chrono::nanoseconds::max(), 0);
}

void TLogFill::stop() {
  slices_.stop();
  pending_ = {};
  next_ = 0;
  inputEnded_ = true;
  log_.document()->setUndoRedoEnabled(true);
}

void TLogFill::writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines) {
  if (!filling()) return;
  QElapsedTimer clock;
  clock.start();
  QTextCursor end(log_.document());
  std::size_t written = 0;
  std::string lines;
  while (filling()) {
    // A batch of lines goes in as one insertion, which the document splits far faster than
    // line by line.
    const std::vector<engine::TAcceptedMove>& moves = pending_.front();
    const std::size_t count = std::min(batch_, moves.size() - next_);
    const qint64 batchStart = clock.nsecsElapsed();
    lines.clear();
    const bool first = log_.document()->isEmpty();
    if (!first) lines += '\n';
    for (std::size_t i = next_; i < next_ + count; ++i) {
      if (i > next_) lines += '\n';
      lines += LogLine(moves[i], separator_);
    }
    end.movePosition(QTextCursor::End);
    end.insertText(QString::fromUtf8(lines));
    // The edit's own cursor sat where the first lines went in and moved past them; it belongs
    // at the start, as after any text set at once.
    if (first) log_.moveCursor(QTextCursor::Start);
    next_ += count;
    written += count;
    if (next_ == moves.size()) {
      pending_.pop_front();
      next_ = 0;
    }

    // Aim at batches of about a quarter of a slice.
    const qint64 took = std::max<qint64>(clock.nsecsElapsed() - batchStart, 1);
    const double perLine = static_cast<double>(took) / static_cast<double>(count);
    const double target = std::chrono::nanoseconds(kSlice).count() / 4.0 / perLine;
    batch_ = static_cast<std::size_t>(std::clamp(target, 16.0, 65536.0));

    const auto elapsed = std::chrono::nanoseconds(clock.nsecsElapsed());
    if (written >= minimumLines && elapsed + std::chrono::nanoseconds(took) > budget) break;
  }
  if (filling())
    slices_.start();
  else
    done();
}

void TLogFill::done() {
  if (!inputEnded_) return;
  log_.document()->setUndoRedoEnabled(true);
  emit filled();
}

void TLogFill::endInput() {
  inputEnded_ = true;
  if (!filling()) done();
}

bool TLogFill::eventFilter(QObject* watched, QEvent* event) {
  if (filling() && Edits(event)) finishNow();
  return QObject::eventFilter(watched, event);
}

#include "ui/log_fill.h"

#include "text/number_text.h"
#include "ui/log_edit.h"

#include <QElapsedTimer>
#include <QTextDocument>

#include <algorithm>
#include <new>

std::string LogLine(const engine::TAcceptedMove& move, char32_t decimalSeparator) {
  std::string line = "X1 :";
  line += text::RealToText(move.X1, decimalSeparator);
  line += "    X2 :";
  line += text::RealToText(move.X2, decimalSeparator);
  line += "    f(X,Y) :";
  line += text::RealToText(move.F, decimalSeparator);
  return line;
}

TLogFill::TLogFill(TLogEdit& log, std::chrono::nanoseconds slice)
    : QObject(&log), log_(log), slice_(slice) {
  slices_.setSingleShot(true);
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, [this] { write(); });
}

void TLogFill::restart(char32_t decimalSeparator) {
  stop();
  end_ = QTextCursor();
  document_.reset();
  log_.clearAtOnce();
  document_ = log_.sharedDocument();
  // Undo would keep a second copy of every line and could take run lines back.
  document_->setUndoRedoEnabled(false);
  end_ = QTextCursor(document_.get());
  end_.setKeepPositionOnInsert(true);
  separator_ = decimalSeparator;
  chunk_ = 0;
  written_ = 0;
  lines_ = 0;
  inputEnded_ = false;
}

void TLogFill::add(std::vector<engine::TAcceptedMove> moves) {
  const std::size_t room = static_cast<std::size_t>(kCapacity - lines_);
  if (moves.size() > room) moves.resize(room);
  if (moves.empty()) return;
  try {
    pending_.push_back(std::move(moves));
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return;
  }
  lines_ += static_cast<int>(pending_.back().size());
}

void TLogFill::write(std::size_t minimumLines) {
  writeFor(slice_, minimumLines);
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

void TLogFill::outOfMemory() {
  // Nothing is left that the fill holds; the log keeps what it shows, and later moves of the
  // run are dropped.
  const bool ended = inputEnded_;
  stop();
  inputEnded_ = ended;
  lines_ = kCapacity;
  batch_ = 256;
  if (ended) emit filled();
}

void TLogFill::writeBatch() {
  if (beforeBatch) beforeBatch(chunk_);
  const std::vector<engine::TAcceptedMove>& moves = pending_.front();
  const std::size_t count = std::min(batch_, moves.size() - next_);
  // A batch of lines goes in as one insertion, which the document splits far faster than line
  // by line.
  std::string lines;
  lines.reserve(count * 80);
  for (std::size_t i = next_; i < next_ + count; ++i) {
    if (written_ > 0 || i > next_) lines += '\n';
    lines += LogLine(moves[i], separator_);
  }
  const QString text = QString::fromUtf8(lines);
  lines = std::string();
  const int at = end_.position();
  log_.settleCopies(at, 0);
  const QTextCursor shown = log_.textCursor();
  const bool shownAtTheEnd = !shown.hasSelection() && shown.position() == at;
  // The lines go in through a cursor of their own (one that keeps its place would write them
  // in reverse order, piece by piece); the fill's cursor then moves past them.
  QTextCursor writer(log_.document());
  writer.setPosition(at);
  writer.insertText(text);
  end_.setPosition(writer.position());
  // The edit's own cursor sat where the first lines went in and moved past them; it belongs at
  // the start, as after any text set at once.
  if (written_ == 0 && shownAtTheEnd)
    log_.moveCursor(QTextCursor::Start);
  next_ += count;
  written_ += count;
  if (next_ == moves.size()) {
    pending_.pop_front();
    next_ = 0;
    ++chunk_;
  }
}

void TLogFill::writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines) {
  if (!filling()) return;
  QElapsedTimer clock;
  clock.start();
  std::size_t written = 0;
  try {
    while (filling()) {
      const qint64 batchStart = clock.nsecsElapsed();
      const std::size_t before = written_;
      writeBatch();
      const std::size_t count = written_ - before;
      written += count;

      // Aim at batches of about a quarter of a slice.
      const qint64 took = std::max<qint64>(clock.nsecsElapsed() - batchStart, 1);
      const double perLine = static_cast<double>(took) / static_cast<double>(count);
      const double target = static_cast<double>(slice_.count()) / 4.0 / perLine;
      batch_ = static_cast<std::size_t>(std::clamp(target, 16.0, 65536.0));

      const auto elapsed = std::chrono::nanoseconds(clock.nsecsElapsed());
      if (written >= minimumLines && elapsed + std::chrono::nanoseconds(took) > budget) break;
    }
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return;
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

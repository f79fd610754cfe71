#include "ui/log/fill.h"

#include "text/number_text.h"
#include "ui/log/edit.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QTextBlock>
#include <QTextDocument>

#include <sys/mman.h>

#include <algorithm>
#include <new>
#include <utility>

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

// What the window needs besides the log to go on working (painting, a message box, the next
// press) is kept free.
constexpr std::size_t kSpareBytes = std::size_t{32} << 20;

// The fewest lines a batch writes (but for the last lines of a chunk). A batch that leaves the
// number of blocks as it was, or adds just one at the end, has the edit field lay out the
// blocks it reached at once (the layout's way of repainting a line typed or appended); the
// lines of a batch of at least two blocks and one line are laid out when they are shown.
constexpr double kSmallestBatch = 2 * TLogFill::kLinesPerBlock + 1;

// The most lines a batch writes, and the most bytes one of them takes in UTF-8 (three numbers
// of up to 22 characters, a decimal separator of up to 4 bytes in each, the labels and a line
// separator).
constexpr std::size_t kLargestBatch = 65'536;
constexpr std::size_t kLongestLine = 128;

// "\u2028", the line separator between the lines of a block, in UTF-8.
constexpr char kLineSeparator[] = "\xE2\x80\xA8";

}  // namespace

bool LogHasRoom(std::size_t documentCharacters, std::size_t addedCharacters) {
  // The document keeps its text in one UTF-16 buffer that grows by reallocation to twice its
  // size when full: two bytes a character more (a big buffer is moved without a second copy).
  // Each character added costs its UTF-16 form, the batch's text made before it, and the
  // document's fragments and blocks: sixteen bytes is ample.
  const std::size_t bytes = 2 * documentCharacters + 16 * addedCharacters + kSpareBytes;
  // A reservation without access rights counts against the address-space limit, like any
  // mapping, but commits no memory and touches no page.
  void* room = mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  munmap(room, bytes);
  return true;
}

TLogFill::TLogFill(TLogEdit& log, std::chrono::nanoseconds slice)
    : QObject(&log), log_(log), slice_(slice) {
  slices_.setSingleShot(true);
  connect(&slices_, &QTimer::timeout, this, [this] { write(); });
  // Once and for all, with the window: the largest batch's text never grows the buffer again.
  batchText_.reserve(kLargestBatch * kLongestLine);
  end_ = QTextCursor(log_.document());
  end_.movePosition(QTextCursor::End);
  end_.setKeepPositionOnInsert(true);
}

TLogFill::~TLogFill() = default;

void TLogFill::restart(char32_t decimalSeparator) {
  stop();
  end_ = QTextCursor();
  log_.clearAtOnce();
  log_.settleSize();
  QTextDocument* document = log_.document();
  // Undo would keep a second copy of every line and could take run lines back.
  document->setUndoRedoEnabled(false);
  end_ = QTextCursor(document);
  end_.setKeepPositionOnInsert(true);
  separator_ = decimalSeparator;
  chunk_ = 0;
  written_ = 0;
  lines_ = 0;
  batch_ = 256;
  inputEnded_ = false;
}

void TLogFill::add(std::vector<engine::TAcceptedMove> moves) {
  const std::size_t room = static_cast<std::size_t>(kCapacity - lines_);
  if (moves.size() > room) moves.resize(room);
  if (moves.empty()) return;
  const int count = static_cast<int>(moves.size());
  try {
    pending_.push_back(std::move(moves));
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return;
  }
  lines_ += count;
  if (!slices_.isActive()) slices_.start(0);
}

void TLogFill::endInput() {
  inputEnded_ = true;
  done();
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
  if (ended) emit filled();
}

void TLogFill::writeBatch() {
  if (beforeBatch) beforeBatch(chunk_);
  const std::vector<engine::TAcceptedMove>& moves = pending_.front();
  const std::size_t count = std::min(batch_, moves.size() - next_);
  // A batch of lines goes in as one insertion, which the document splits far faster than line
  // by line.
  std::string& lines = batchText_;
  lines.clear();
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t line = written_ + i;
    if (line > 0) lines += line % kLinesPerBlock == 0 ? "\n" : kLineSeparator;
    lines += LogLine(moves[next_ + i], separator_);
  }
  const QString text = QString::fromUtf8(lines);
  QTextDocument& document = *log_.document();
  if (!hasRoom(static_cast<std::size_t>(document.characterCount()),
               static_cast<std::size_t>(text.size())))
    throw std::bad_alloc();

  const int at = end_.position();
  end_.setPosition(log_.writeRunText(at, text));
  countLines(at, end_.position());
  next_ += count;
  written_ += count;
  if (next_ == moves.size()) {
    pending_.pop_front();
    next_ = 0;
    ++chunk_;
  }
}

void TLogFill::countLines(int from, int to) {
  // A block that is not laid out counts as one line, which would make the scroll range a
  // sixteenth of the log's; each block the batch reached counts its lines instead until it is
  // laid out (which counts them again, wrapped lines included).
  // The blocks between the first and the last the batch reached are its own, whole: their lines
  // need no counting.
  QTextDocument& document = *log_.document();
  const QTextBlock first = document.findBlock(from), last = document.findBlock(to);
  const auto count = [](QTextBlock block) {
    block.setLineCount(static_cast<int>(block.text().count(QChar::LineSeparator)) + 1);
  };
  count(first);
  if (last != first) {
    for (QTextBlock block = first.next(); block.isValid() && block != last; block = block.next())
      block.setLineCount(kLinesPerBlock);
    count(last);
  }
  QAbstractTextDocumentLayout& layout = *document.documentLayout();
  emit layout.documentSizeChanged(layout.documentSize());
}

void TLogFill::writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines) {
  if (pending_.empty()) return;
  // A selection or a drag being made with the pointer is left alone until the button is up.
  if (minimumLines == 0 && budget != std::chrono::nanoseconds::max() && log_.holdsPointer()) {
    slices_.start(kSlice);
    return;
  }
  QElapsedTimer clock;
  clock.start();
  // Copies of the log being made read the document before it changes.
  if (!log_.readCopies(minimumLines > 0 ? std::chrono::nanoseconds::max() : budget)) {
    slices_.start(0);
    return;
  }
  std::size_t written = 0;
  try {
    while (!pending_.empty()) {
      const qint64 batchStart = clock.nsecsElapsed();
      const std::size_t before = written_;
      writeBatch();
      const std::size_t count = written_ - before;
      written += count;

      // Aim at batches of about a quarter of a slice.
      const qint64 took = std::max<qint64>(clock.nsecsElapsed() - batchStart, 1);
      const double perLine = static_cast<double>(took) / static_cast<double>(count);
      const double target = static_cast<double>(slice_.count()) / 4.0 / perLine;
      batch_ = static_cast<std::size_t>(
          std::clamp(target, kSmallestBatch, static_cast<double>(kLargestBatch)));

      const auto elapsed = std::chrono::nanoseconds(clock.nsecsElapsed());
      if (written >= minimumLines &&
          (elapsed + std::chrono::nanoseconds(took) > budget || (yieldTo && yieldTo())))
        break;
    }
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return;
  }
  if (!pending_.empty())
    slices_.start(0);
  else
    done();
}

void TLogFill::done() {
  if (!inputEnded_ || filling()) return;
  log_.document()->setUndoRedoEnabled(true);
  emit filled();
}

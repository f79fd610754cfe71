#include "ui/log_fill.h"

#include "text/number_text.h"
#include "ui/log_edit.h"

#include <QAbstractTextDocumentLayout>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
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

// A log built on a thread of its own, in a document that no window shows yet.
//
// Showing a document with a million lines normally lays out every one of them again (and makes
// a layout object for each, about 300 MB): QPlainTextEdit::setDocument lays a document out anew
// unless another edit field showed it first, at a width no smaller. So a hidden edit field
// (`view_`, never shown, its events swallowed) shows the document while it is empty, at the log's
// width; the built document is then shown by the log with no new layout, and deleting the hidden
// field leaves the log the document's only view, which lays it out again when its width changes,
// as usual. While the thread writes, the document and its layout send no signals, nothing in the
// window's thread touches them, and each insertion is one edit block (which lays out nothing).
class TLogFill::TBuild {
 public:
  TBuild(TLogFill& fill, char32_t separator)
      : separator_(separator), beforeBatch_(fill.beforeBatch) {
    document_ = fill.log_.newDocument();
    document_->setUndoRedoEnabled(false);
    view_ = std::make_unique<QPlainTextEdit>();
    view_->setLineWrapMode(fill.log_.lineWrapMode());
    view_->setWordWrapMode(fill.log_.wordWrapMode());
    view_->viewport()->resize(fill.log_.viewport()->size());
    view_->setDocument(document_.get());
    // The first block laid out while empty: its width, not the log's, becomes the widest
    // line's, so that laying it out when shown does not look at every other block.
    document_->documentLayout()->blockBoundingRect(document_->firstBlock());
    view_->installEventFilter(&swallow_);
    view_->viewport()->installEventFilter(&swallow_);
    document_->blockSignals(true);
    document_->documentLayout()->blockSignals(true);
    thread_ = std::thread([this] { run(true); });
  }

  ~TBuild() {
    stop();
    view_.reset();
    Unblock(*document_);
  }

  void add(std::vector<engine::TAcceptedMove> moves, std::size_t chunk) {
    const std::lock_guard lock(mutex_);
    queue_.push_back({std::move(moves), chunk, 0});
    wake_.notify_one();
  }

  // No more chunks come: the run has ended, and what is left is built at the usual priority,
  // by a thread that takes over from the one at nice 10 once it has written its batch (a
  // thread cannot raise its own priority again).
  void endInput() {
    const std::lock_guard lock(mutex_);
    inputEnded_ = true;
    if (failed_ || hurried_ || !thread_.joinable()) return;
    hurried_ = true;
    wake_.notify_all();
    thread_ = std::thread([this, behind = std::move(thread_)]() mutable {
      behind.join();
      run(false);
    });
  }

  // Whether every line queued is in the document (or the build failed); with the input ended,
  // the build is then over.
  bool idle() {
    const std::lock_guard lock(mutex_);
    return failed_ || (queue_.empty() && !busy_);
  }

  void waitUntilIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return failed_ || (queue_.empty() && !busy_); });
  }

  // Ends the thread (at once when idle; otherwise after the batch it is writing).
  void stop() {
    if (!thread_.joinable()) return;
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
      wake_.notify_one();
    }
    thread_.join();
  }

  bool failed() {
    const std::lock_guard lock(mutex_);
    return failed_;
  }

  // After stop(): the document, to be shown by the log; the hidden field goes once the log
  // shows it (release()).
  const std::shared_ptr<QTextDocument>& document() const { return document_; }

  void release() {
    view_.reset();
    Unblock(*document_);
  }

 private:
  struct TChunk {
    std::vector<engine::TAcceptedMove> moves;
    std::size_t number;
    std::size_t from = 0;  // the first move whose line is not written yet
  };

  // Drops every event of the hidden field: nothing in the window's thread may reach the document.
  class TSwallow : public QObject {
   protected:
    bool eventFilter(QObject*, QEvent*) override { return true; }
  };

  static void Unblock(QTextDocument& document) {
    document.blockSignals(false);
    document.documentLayout()->blockSignals(false);
  }

  // Writes the queued chunks: at nice 10 until hurry(), then at the usual priority.
  void run(bool behind) {
    // Behind the run and the window, which the user waits for: on a busy machine the build takes
    // the time they leave (at the usual priority it made a long run take up to twice as long).
    if (behind) setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), kNice);
    QTextCursor end(document_.get());
    // After what a thread before wrote; in an edit block, where the cursor lays out nothing
    // (laying out here would use the fonts the window's thread uses).
    end.beginEditBlock();
    end.setPosition(document_->characterCount() - 1);
    end.endEditBlock();
    try {
      for (;;) {
        TChunk chunk;
        {
          std::unique_lock lock(mutex_);
          if (behind && hurried_) return;
          busy_ = false;
          if (queue_.empty()) idle_.notify_all();
          wake_.wait(
              lock, [this, behind] { return stopped_ || (behind && hurried_) || !queue_.empty(); });
          if (stopped_ || (behind && hurried_)) return;
          chunk = std::move(queue_.front());
          queue_.pop_front();
          busy_ = true;
        }
        for (; chunk.from < chunk.moves.size(); chunk.from += kBatch) {
          {
            std::unique_lock lock(mutex_);
            if (stopped_) return;
            if (behind && hurried_) {
              // The rest of the chunk goes to the thread that takes over.
              queue_.push_front(std::move(chunk));
              return;
            }
          }
          if (beforeBatch_) beforeBatch_(chunk.number);
          const std::size_t to = std::min(chunk.moves.size(), chunk.from + kBatch);
          std::string lines;
          lines.reserve((to - chunk.from) * 80);
          for (std::size_t i = chunk.from; i < to; ++i) {
            if (!first_) lines += '\n';
            first_ = false;
            lines += LogLine(chunk.moves[i], separator_);
          }
          const QString text = QString::fromUtf8(lines);
          lines = std::string();
          // In an edit block the cursor does not lay out the line it ends on.
          end.beginEditBlock();
          end.insertText(text);
          end.endEditBlock();
        }
      }
    } catch (...) {
      // Memory ran out (or the test's hook said so): the build ends here, and the log keeps
      // the lines it shows.
      end = QTextCursor();
      const std::lock_guard lock(mutex_);
      failed_ = true;
      busy_ = false;
      idle_.notify_all();
    }
  }

  // The build thread's nice value.
  static constexpr int kNice = 10;
  // Lines per insertion: about 10 ms, the longest stop() waits.
  static constexpr std::size_t kBatch = 4096;

  const char32_t separator_;
  const std::function<void(std::size_t)> beforeBatch_;
  std::shared_ptr<QTextDocument> document_;
  TSwallow swallow_;
  std::unique_ptr<QPlainTextEdit> view_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<TChunk> queue_;
  bool inputEnded_ = false;
  bool hurried_ = false;  // the build goes on at the usual priority
  bool stopped_ = false;
  bool first_ = true;  // no line is written yet
  bool busy_ = false;
  bool failed_ = false;
  std::thread thread_;
};

namespace {

// Makes an edit of the shown document again in the built one. The shown document holds the
// run's lines [0, endBefore) and the user's text after them; the built one holds the same, with
// the run's later lines (shift characters) between the two. Removed and added characters go to
// the side of the run's end where the shown document had them, so the built document reads as
// the shown one with those lines in place.
void Replay(QTextDocument& built, int position, int removed, const QString& text, int endBefore,
            int endAfter, int shift) {
  const int added = static_cast<int>(text.size());
  QTextCursor cursor(&built);
  const auto remove = [&cursor](int from, int to) {
    if (from >= to) return;
    cursor.setPosition(from);
    cursor.setPosition(to, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
  };
  const auto insert = [&cursor](int at, const QString& inserted) {
    if (inserted.isEmpty()) return;
    cursor.setPosition(at);
    cursor.insertText(inserted);
  };
  if (position + removed > endBefore)
    remove(std::max(position, endBefore) + shift, position + removed + shift);
  if (position < endBefore) remove(position, std::min(position + removed, endBefore));
  if (position < endAfter)
    insert(position, text.left(std::min(position + added, endAfter) - position));
  if (position + added > endAfter)
    insert(std::max(position, endAfter) + shift, text.mid(std::max(position, endAfter) - position));
}

}  // namespace

TLogFill::TLogFill(TLogEdit& log, std::chrono::nanoseconds slice, std::size_t buildFrom)
    : QObject(&log), log_(log), slice_(slice), buildFrom_(buildFrom) {
  slices_.setSingleShot(true);
  slices_.setInterval(0);
  connect(&slices_, &QTimer::timeout, this, [this] { write(); });
  built_.setInterval(kBuiltPoll);
  connect(&built_, &QTimer::timeout, this, [this] {
    if (build_ && (build_->failed() || (inputEnded_ && build_->idle()))) showBuilt();
  });
}

TLogFill::~TLogFill() = default;

void TLogFill::restart(char32_t decimalSeparator) {
  stop();
  end_ = QTextCursor();
  if (document_) disconnect(document_.get(), nullptr, this, nullptr);
  document_.reset();
  log_.clearAtOnce();
  log_.settleSize();
  document_ = log_.sharedDocument();
  // Undo would keep a second copy of every line and could take run lines back.
  document_->setUndoRedoEnabled(false);
  end_ = QTextCursor(document_.get());
  end_.setKeepPositionOnInsert(true);
  connect(document_.get(), &QTextDocument::contentsChange, this, &TLogFill::noteChange);
  separator_ = decimalSeparator;
  chunk_ = 0;
  added_ = 0;
  written_ = 0;
  lines_ = 0;
  inputEnded_ = false;
  endOfRun_ = 0;
  runCharacters_ = 0;
  edits_.clear();
}

void TLogFill::add(std::vector<engine::TAcceptedMove> moves) {
  const std::size_t room = static_cast<std::size_t>(kCapacity - lines_);
  if (moves.size() > room) moves.resize(room);
  if (moves.empty()) return;
  const int count = static_cast<int>(moves.size());
  try {
    if (build_) {
      // The edit field shows the first lines meanwhile; the build takes the moves.
      const std::size_t shown =
          std::min(moves.size(), kFirstLines - std::min(kFirstLines, firstLines_));
      if (shown > 0) {
        pending_.emplace_back(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(shown));
        firstLines_ += shown;
      }
      build_->add(std::move(moves), added_);
    } else {
      pending_.push_back(std::move(moves));
    }
  } catch (const std::bad_alloc&) {
    outOfMemory();
    return;
  }
  ++added_;
  lines_ += count;
  if (!build_ && written_ == 0 && static_cast<std::size_t>(lines_) > buildFrom_) startBuild();
}

void TLogFill::startBuild() {
  try {
    build_ = std::make_unique<TBuild>(*this, separator_);
    built_.start();
    std::deque<std::vector<engine::TAcceptedMove>> shown;
    firstLines_ = 0;
    std::size_t number = chunk_;
    for (std::vector<engine::TAcceptedMove>& moves : pending_) {
      if (firstLines_ < kFirstLines) {
        const std::size_t count = std::min(moves.size(), kFirstLines - firstLines_);
        shown.emplace_back(moves.begin(), moves.begin() + static_cast<std::ptrdiff_t>(count));
        firstLines_ += count;
      }
      build_->add(std::move(moves), number++);
    }
    pending_ = std::move(shown);
  } catch (const std::bad_alloc&) {
    outOfMemory();
  } catch (const std::system_error&) {
    // No thread to build on: the lines are written in place.
  }
}

void TLogFill::write(std::size_t minimumLines) {
  if (build_ && inputEnded_ && build_->idle()) {
    showBuilt();
    return;
  }
  writeFor(slice_, minimumLines);
}

void TLogFill::finishNow() {
  if (build_) {
    build_->waitUntilIdle();
    showBuilt();
  }
  writeFor(std::chrono::nanoseconds::max(), 0);
}

void TLogFill::stop() {
  slices_.stop();
  built_.stop();
  build_.reset();
  pending_ = {};
  next_ = 0;
  inputEnded_ = true;
  edits_.clear();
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

void TLogFill::showBuilt() {
  built_.stop();
  build_->stop();
  if (build_->failed()) {
    outOfMemory();
    return;
  }
  slices_.stop();
  const std::shared_ptr<QTextDocument> built = build_->document();
  const int runCharacters = built->characterCount() - 1;
  // All of them as one change: the layout then lays out at most one line (a line laid out once
  // per edit, narrower the second time, would make it measure every line of the log).
  QTextCursor together(built.get());
  together.beginEditBlock();
  for (const TEdit& edit : edits_)
    Replay(*built, edit.position, edit.removed, edit.text, edit.endBefore, edit.endAfter,
           runCharacters - edit.runCharacters);
  together.endEditBlock();
  edits_.clear();

  // Where the cursor, the selection and the top line go.
  const int end = end_.position();
  const int shift = runCharacters - runCharacters_;
  const auto place = [end, shift](int position) {
    return position < end ? position : position + shift;
  };
  const QTextCursor cursor = log_.textCursor();
  const int anchor = place(cursor.anchor()), position = place(cursor.position());
  const int top = log_.verticalScrollBar()->value();
  const QTextBlock topBlock = document_->findBlockByLineNumber(top);
  const int topLine = topBlock.isValid() ? top - topBlock.firstLineNumber() : 0;
  const int topPosition = topBlock.isValid() ? place(topBlock.position()) : 0;

  end_ = QTextCursor();
  disconnect(document_.get(), nullptr, this, nullptr);
  log_.adopt(built);
  build_->release();
  build_.reset();
  document_ = built;
  end_ = QTextCursor(document_.get());
  end_.setPosition(end + shift);
  end_.setKeepPositionOnInsert(true);
  endOfRun_ = end_.position();
  runCharacters_ = runCharacters;
  pending_ = {};
  next_ = 0;
  written_ = static_cast<std::size_t>(lines_);

  QTextCursor shown(document_.get());
  shown.setPosition(anchor);
  shown.setPosition(position, QTextCursor::KeepAnchor);
  log_.setTextCursor(shown);
  log_.verticalScrollBar()->setValue(document_->findBlock(topPosition).firstLineNumber() + topLine);
  done();
}

void TLogFill::noteChange(int position, int removed, int added) {
  const int endBefore = endOfRun_;
  endOfRun_ = end_.position();
  // Only the user's edits made while a log is built, or may still be, are kept.
  if (writing_ || !(build_ || (written_ == 0 && !inputEnded_))) return;
  QString text;
  if (added > 0) {
    QTextCursor range(document_.get());
    range.setPosition(std::min(position, document_->characterCount() - 1));
    range.setPosition(std::min(position + added, document_->characterCount() - 1),
                      QTextCursor::KeepAnchor);
    text = range.selectedText();
  }
  edits_.push_back({position, removed, endBefore, endOfRun_, runCharacters_, std::move(text)});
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
  writing_ = true;
  writer.insertText(text);
  writing_ = false;
  end_.setPosition(writer.position());
  endOfRun_ = end_.position();
  runCharacters_ += static_cast<int>(text.size());
  // The edit's own cursor sat where the first lines went in and moved past them; it belongs at
  // the start, as after any text set at once.
  if (written_ == 0 && shownAtTheEnd) log_.moveCursor(QTextCursor::Start);
  next_ += count;
  written_ += count;
  if (next_ == moves.size()) {
    pending_.pop_front();
    next_ = 0;
    ++chunk_;
  }
}

void TLogFill::writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines) {
  if (pending_.empty()) return;
  QElapsedTimer clock;
  clock.start();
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
      batch_ = static_cast<std::size_t>(std::clamp(target, 16.0, 65536.0));

      const auto elapsed = std::chrono::nanoseconds(clock.nsecsElapsed());
      if (written >= minimumLines && elapsed + std::chrono::nanoseconds(took) > budget) break;
    }
  } catch (const std::bad_alloc&) {
    writing_ = false;
    outOfMemory();
    return;
  }
  if (!pending_.empty())
    slices_.start();
  else
    done();
}

void TLogFill::done() {
  if (!inputEnded_ || filling()) return;
  edits_.clear();
  log_.document()->setUndoRedoEnabled(true);
  emit filled();
}

void TLogFill::endInput() {
  inputEnded_ = true;
  if (build_) build_->endInput();
  if (!filling()) done();
}

// The run log: one line per accepted move, written into the log's edit field a slice at a
// time. A million lines take the text document a few seconds to split; written in slices of
// about 16 ms with the event loop running between them, they never hold the window.
//
// Edits while the log fills apply at once, whatever makes them (keys, input methods, assistive
// technology, paste, drop): the fill writes through a cursor of its own that stays at the end
// of the run's lines and keeps its place when text is inserted there. Text the user puts at the
// end of the log therefore stays after every run line, and text put anywhere else stays where
// it was put: the complete log reads as if the user had made the same edits at the same places
// after it was complete. Undo is off while the log fills (it would hold a second copy of every
// line, and undoing would take run lines back); the user's edits made meanwhile stay, and undo
// covers the edits made after the fill.
//
// Memory: if the fill runs out of memory it drops the lines not yet written and ends, keeping
// the ones the log shows.
#pragma once

#include "engine/anneal.h"

#include <QObject>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QTextDocument;
class TLogEdit;

// The log line of one move: "X1 :<X1>    X2 :<X2>    f(X,Y) :<F>".
std::string LogLine(const engine::TAcceptedMove& move, char32_t decimalSeparator);

class TLogFill : public QObject {
  Q_OBJECT

 public:
  // The log keeps at most this many lines (about 450 MB of text document); later lines are
  // dropped without a message.
  static constexpr int kCapacity = 1'000'000;
  // The longest a slice writes before the event loop runs again.
  static constexpr std::chrono::milliseconds kSlice{16};

  // slice: the longest a slice writes (tests shorten it).
  explicit TLogFill(TLogEdit& log, std::chrono::nanoseconds slice = kSlice);

  // Stops an unfinished fill and empties the log for a new run whose numbers use
  // decimalSeparator.
  void restart(char32_t decimalSeparator);
  // Queues the lines of these moves, after the ones queued before.
  void add(std::vector<engine::TAcceptedMove> moves);
  // No more moves come for this run: filled() follows once the log shows every line.
  void endInput();
  // Writes queued lines for up to one slice, at least minimumLines of them (or all there are),
  // and leaves the rest to slices that follow whenever the event loop is idle.
  void write(std::size_t minimumLines = 0);
  // Writes every queued line now.
  void finishNow();
  // Drops the lines not yet written and ends the input; the log keeps the ones it shows.
  void stop();

  // Whether lines are queued that the log does not show yet.
  bool filling() const { return !pending_.empty(); }

  // Called before the lines of each batch are made, with the number of the chunk (the add()
  // since the restart, from 0) they come from; a test makes it throw std::bad_alloc.
  std::function<void(std::size_t chunk)> beforeBatch;

 signals:
  // The input has ended and the log shows every line.
  void filled();

 private:
  void writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines);
  void writeBatch();
  void done();
  void outOfMemory();

  TLogEdit& log_;
  const std::chrono::nanoseconds slice_;
  char32_t separator_ = U'.';
  // The log's document while the fill has a cursor into it: it is freed, perhaps on another
  // thread, only after the cursor is gone.
  std::shared_ptr<QTextDocument> document_;
  // Where the next run line goes: after the last one written, before any text the user put
  // there.
  QTextCursor end_;
  // The moves whose lines are not written yet: pending_.front()[next_ …], then the rest.
  std::deque<std::vector<engine::TAcceptedMove>> pending_;
  std::size_t next_ = 0;
  std::size_t chunk_ = 0;    // the number of pending_.front()
  std::size_t written_ = 0;  // lines written since the restart
  int lines_ = 0;  // lines queued since the restart, written or not
  bool inputEnded_ = true;
  std::size_t batch_ = 256;  // lines per insertion, tuned to a few milliseconds each
  QTimer slices_;
};

// The run log: one line per accepted move, written into the log's edit field a slice at a
// time, from the run's first chunk of moves on. Each slice writes for about 16 ms; the event
// loop runs between slices, so the window never waits for the log.
//
// The lines go into the one document the log shows, at a cursor of the fill's own that stays
// at the end of the run's lines and keeps its place when text is inserted there, through
// TLogEdit::writeRunText(), which leaves what the user holds (caret, selection, composition)
// where the user put it; while the user holds the left button on the text, the fill waits. Every
// edit the user makes meanwhile, by whatever path (keys, input methods, assistive technology,
// paste, drop), goes straight into that document: text put at the end of the log stays after
// every run line, text put anywhere else stays where it was put, so the complete log reads as
// if the same edits had been made at the same places once it was complete. Undo is off while
// the log fills (it would hold a second copy of every line, and undoing would take run lines
// back); undo covers the edits made after the fill.
//
// Cost. A text document pays per block (paragraph), far more than per character: the run's
// lines go in kLinesPerBlock to a block, separated by U+2028 (the line separator), which the
// log shows, copies and reads out as line breaks like any other (see TLogEdit). A million
// lines go in about five times faster than one to a block, in about 40 % less memory.
//
// Memory. Before each batch the fill makes sure that the document can grow by it with room to
// spare (the document itself has no way to fail cleanly when its storage cannot grow). When
// there is no room, or making the lines runs out of memory, the fill stops: the lines written
// stay, the rest of the run's lines are dropped, and the log stays usable.
#pragma once

#include "engine/anneal.h"

#include <QObject>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <string>
#include <vector>

class TLogEdit;

// The log line of one move: "X1 :<X1>    X2 :<X2>    f(X,Y) :<F>".
std::string LogLine(const engine::TAcceptedMove& move, char32_t decimalSeparator);

// Whether the address space has room for a document of documentCharacters to take
// addedCharacters more, with a margin for the window's own work. The probe reserves the room
// and gives it back at once; it touches no memory.
bool LogHasRoom(std::size_t documentCharacters, std::size_t addedCharacters);

class TLogFill : public QObject {
  Q_OBJECT

 public:
  // The log keeps at most this many lines of one run (about 150 MB of text document); later
  // lines are dropped without a message.
  static constexpr int kCapacity = 1'000'000;
  // The longest a slice writes before the event loop runs again.
  static constexpr std::chrono::milliseconds kSlice{16};
  // The run's lines per block of the document.
  static constexpr int kLinesPerBlock = 16;
  // finish() writes at least this many lines before the command returns (see TRunOutput).
  static constexpr std::size_t kFirstLines = 2048;

  // slice: the longest a slice writes (tests shorten it).
  explicit TLogFill(TLogEdit& log, std::chrono::nanoseconds slice = kSlice);
  ~TLogFill() override;

  // Stops an unfinished fill and empties the log for a new run whose numbers use
  // decimalSeparator.
  void restart(char32_t decimalSeparator);
  // Queues the lines of these moves, after the ones queued before; slices write them from the
  // next pass of the event loop on.
  void add(std::vector<engine::TAcceptedMove> moves);
  // No more moves come for this run: filled() follows once the log shows every line.
  void endInput();
  // Writes queued lines for up to one slice, at least minimumLines of them (or all there are),
  // and leaves the rest to the slices that follow.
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
  // Whether the window's thread has more urgent work waiting (the moves of a run under way): a
  // slice then writes one batch and leaves the rest of its time to that work.
  std::function<bool()> yieldTo;
  // Whether the document has room for the next batch: LogHasRoom unless a test says otherwise.
  std::function<bool(std::size_t documentCharacters, std::size_t addedCharacters)> hasRoom =
      LogHasRoom;

 signals:
  // The input has ended and the log shows every line (or the fill stopped for lack of memory).
  void filled();

 private:
  void writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines);
  void writeBatch();
  void countLines(int from, int to);
  void done();
  void outOfMemory();

  TLogEdit& log_;
  const std::chrono::nanoseconds slice_;
  char32_t separator_ = U'.';
  // Where the next run line goes: after the last one written, before any text the user put
  // there.
  QTextCursor end_;
  // The moves whose lines are not written yet: pending_.front()[next_ …], then the rest.
  std::deque<std::vector<engine::TAcceptedMove>> pending_;
  std::size_t next_ = 0;
  std::size_t chunk_ = 0;    // the number of pending_.front()
  std::size_t written_ = 0;  // lines written since the restart
  int lines_ = 0;            // lines queued since the restart, written or not
  bool inputEnded_ = true;
  std::size_t batch_ = 256;  // lines per insertion, tuned to a few milliseconds each
  std::string batchText_;    // the lines of a batch in UTF-8
  QTimer slices_;
};

// The run log: one line per accepted move, written into the log's edit field a slice at a
// time. A million lines take the text document a few seconds to split; written in slices of
// about 16 ms with the event loop running between them, they never hold the window.
//
// A long log is built on a thread of its own instead, in a document of its own, from the
// run's first chunks on, while the run goes on; the edit field meanwhile shows the run's first
// lines, and then the built document in one step (the window's thread spends a few
// milliseconds on it). The text is the same either way.
//
// Edits while the log fills apply at once, whatever makes them (keys, input methods, assistive
// technology, paste, drop): the fill writes through a cursor of its own that stays at the end
// of the run's lines and keeps its place when text is inserted there. Text the user puts at the
// end of the log therefore stays after every run line, and text put anywhere else stays where
// it was put: the complete log reads as if the user had made the same edits at the same places
// after it was complete. Edits made while a log is being built are made in the lines shown and
// made again, by the same rule, in the built document before it is shown; the cursor, the
// selection and the line at the top keep their places. Undo is off while the log fills (it
// would hold a second copy of every line, and undoing would take run lines back); the user's
// edits made meanwhile stay, and undo covers the edits made after the fill.
//
// Memory: if the fill runs out of memory it drops the lines not yet written (a log being built,
// all of it) and ends, keeping the ones the log shows.
#pragma once

#include "engine/anneal.h"

#include <QObject>
#include <QString>
#include <QTextCursor>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <cstdint>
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
  // A run with more lines than this builds its log on a thread of its own (one chunk of the
  // run's hand-over fills in place in about 0.2 s).
  static constexpr std::size_t kBuildFrom = 65'536;
  // While a log is built, the edit field shows this many of its first lines.
  static constexpr std::size_t kFirstLines = 2048;
  // How often the window's thread looks whether a build is over.
  static constexpr std::chrono::milliseconds kBuiltPoll{10};

  // slice: the longest a slice writes; buildFrom: the lines from which a log is built on a thread
  // of its own (tests shorten both).
  explicit TLogFill(TLogEdit& log, std::chrono::nanoseconds slice = kSlice,
                    std::size_t buildFrom = kBuildFrom);
  ~TLogFill() override;

  // Stops an unfinished fill and empties the log for a new run whose numbers use
  // decimalSeparator.
  void restart(char32_t decimalSeparator);
  // Queues the lines of these moves, after the ones queued before.
  void add(std::vector<engine::TAcceptedMove> moves);
  // No more moves come for this run: filled() follows once the log shows every line.
  void endInput();
  // Writes queued lines for up to one slice, at least minimumLines of them (or all there are),
  // and leaves the rest to slices that follow whenever the event loop is idle. While a log is
  // built, only its first lines are written here, and the built log is shown if it is ready.
  void write(std::size_t minimumLines = 0);
  // Writes every queued line now (waits for a log being built).
  void finishNow();
  // Drops the lines not yet written and ends the input; the log keeps the ones it shows.
  void stop();

  // Whether lines are queued that the log does not show yet.
  bool filling() const { return !pending_.empty() || build_ != nullptr; }
  // Whether a log is being built on a thread of its own.
  bool building() const { return build_ != nullptr; }

  // Called before the lines of each batch are made, with the number of the chunk (the add()
  // since the restart, from 0) they come from; a test makes it throw std::bad_alloc. A log
  // being built calls a copy of it on its own thread.
  std::function<void(std::size_t chunk)> beforeBatch;

 signals:
  // The input has ended and the log shows every line.
  void filled();

 private:
  class TBuild;
  // An edit of the shown document while a log may be built: removed characters at position
  // replaced by added ones (text), with the end of the run's lines before and after it and the
  // run's characters shown then.
  struct TEdit {
    int position, removed;
    int endBefore, endAfter;
    int runCharacters;
    QString text;
  };

  void writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines);
  void writeBatch();
  void done();
  void outOfMemory();
  void startBuild();
  void showBuilt();
  void noteChange(int position, int removed, int added);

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
  std::size_t added_ = 0;    // chunks added since the restart
  std::size_t written_ = 0;  // lines written since the restart
  int lines_ = 0;            // lines queued since the restart, written or not
  bool inputEnded_ = true;
  std::size_t batch_ = 256;  // lines per insertion, tuned to a few milliseconds each
  QTimer slices_;

  const std::size_t buildFrom_;
  std::size_t firstLines_ = 0;     // lines queued here while a log is built
  std::unique_ptr<TBuild> build_;  // the log being built, if any
  QTimer built_;                   // looks whether the build is over
  bool writing_ = false;           // the fill is writing into the shown document
  int endOfRun_ = 0;               // end_'s position after the last change
  int runCharacters_ = 0;          // run characters written into the shown document
  std::vector<TEdit> edits_;       // the user's edits while a log may be built
};

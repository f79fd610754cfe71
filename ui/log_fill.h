// The run log: one line per accepted move, written into the log's edit field a slice at a
// time. A million lines take the text document a few seconds to split; written in slices of
// about 16 ms with the event loop running between them, they never hold the window.
//
// What the user types into the log while it fills: the first edit (a key that changes text, a
// paste, a drop, the context menu) first writes every remaining line at once, then applies.
// The user's text is thus never lost and never interleaved with run lines; the log reads as if
// the user had edited it after it was complete. Selecting, moving the cursor and copying do not
// wait for the fill.
#pragma once

#include "engine/anneal.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstddef>
#include <deque>
#include <string>
#include <vector>

class QPlainTextEdit;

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

  explicit TLogFill(QPlainTextEdit& log);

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

 signals:
  // The input has ended and the log shows every line.
  void filled();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void writeFor(std::chrono::nanoseconds budget, std::size_t minimumLines);
  void done();

  QPlainTextEdit& log_;
  char32_t separator_ = U'.';
  // The moves whose lines are not written yet: pending_.front()[next_ …], then the rest.
  std::deque<std::vector<engine::TAcceptedMove>> pending_;
  std::size_t next_ = 0;
  int lines_ = 0;  // lines queued since the restart, written or not
  bool inputEnded_ = true;
  std::size_t batch_ = 256;  // lines per insertion, tuned to a few milliseconds each
  QTimer slices_;
};

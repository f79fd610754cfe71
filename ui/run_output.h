// Where the accepted moves of one run go: the three chart series and the log. Moves are
// buffered and handed over in bulk, which is what makes a run with millions of accepted moves
// fast; finish() hands over the rest, also after a fault, so that every move delivered before
// it is shown.
#pragma once

#include "engine/anneal.h"

#include <QString>

#include <string>
#include <vector>

class QPlainTextEdit;
class TLineSeries;

class TRunOutput {
 public:
  // The log keeps at most this many lines (about 450 MB of text document); later lines are
  // dropped without a message, and the run goes on.
  static constexpr int kLogCapacity = 1'000'000;

  // Where each part of a move goes. Name the members when building one, so that a swapped
  // pair shows: TRunOutput({.fSeries = …, .x1Series = …, …}).
  struct TTargets {
    TLineSeries& fSeries;   // F of each move
    TLineSeries& x1Series;  // X1
    TLineSeries& x2Series;  // X2
    QPlainTextEdit& log;    // the line "X1 :… X2 :… f(X,Y) :…"
    char32_t decimalSeparator;  // of the numbers in the log lines
  };

  // Clears the log, then the F, X2 and X1 series, in this order.
  explicit TRunOutput(const TTargets& targets);

  void add(const engine::TAcceptedMove& move) {
    moves_.push_back(move);
    if (moves_.size() == kChunk) flush();
  }

  // Hands every buffered move to the series and the log. Call once, when the run has ended.
  void finish();

  // The log line of one move.
  static std::string LogLine(const engine::TAcceptedMove& move, char32_t decimalSeparator);

 private:
  static constexpr std::size_t kChunk = 1 << 16;

  void flush();

  TTargets targets_;
  std::vector<engine::TAcceptedMove> moves_;
  std::vector<double> column_;  // one coordinate of the buffered moves
  std::string lines_;           // the buffered moves' log lines, UTF-8
  QString text_;                // every log line so far
  int lineCount_ = 0;
};

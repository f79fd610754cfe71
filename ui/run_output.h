// Where the accepted moves of one run go: the three chart series and the log. Moves arrive in
// bulk, in the window's thread, which is what makes a run with millions of accepted moves fast.
#pragma once

#include "engine/anneal.h"
#include "ui/log/fill.h"

#include <cstdint>
#include <vector>

class TLineSeries;

class TRunOutput {
 public:
  // The log keeps at most this many lines; later lines are dropped without a message, and the
  // run goes on.
  static constexpr int kLogCapacity = TLogFill::kCapacity;
  // finish() writes at least this many log lines before it returns (or all there are), however
  // long they take; the rest follow in the background.
  static constexpr std::size_t kLogLinesAtOnce = TLogFill::kFirstLines;

  // Where each part of a move goes. Name the members when building one, so that a swapped
  // pair shows: TRunOutput({.fSeries = …, .x1Series = …, …}).
  struct TTargets {
    TLineSeries& fSeries;       // F of each move
    TLineSeries& x1Series;      // X1
    TLineSeries& x2Series;      // X2
    TLogFill& log;              // the line "X1 :… X2 :… f(X,Y) :…"
    char32_t decimalSeparator;  // of the numbers in the log lines
  };

  // Clears the log (stopping an unfinished fill), then the F, X2 and X1 series, in this order.
  explicit TRunOutput(const TTargets& targets);

  // Appends the moves' values to the series and queues their log lines. When memory runs out
  // (std::bad_alloc), the three series have the points of these moves or none of them, alike.
  void add(std::vector<engine::TAcceptedMove> moves);

  // How many moves of a run the targets keep at most: the longest of the series and the log.
  // Later moves change nothing they show.
  std::uint64_t movesKept() const;

  // The run has ended: writes the first log lines now (for a short run, all of them) and leaves
  // the rest to the log's background fill. Call once.
  void finish();

 private:
  TTargets targets_;
  std::vector<double> column_;  // one coordinate of the moves being added
};

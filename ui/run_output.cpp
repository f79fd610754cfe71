/*
 * Fans bulk moves out to three chart series and the log: the constructor clears them for a run,
 * add() is called per batch, and finish() once at the end.
 */
#include "ui/run_output.h"

#include "ui/chart/chart.h"

#include <algorithm>
#include <utility>

TRunOutput::TRunOutput(const TTargets& targets) : targets_(targets) {
  targets_.log.restart(targets_.decimalSeparator);
  targets_.fSeries.clear();
  targets_.x2Series.clear();
  targets_.x1Series.clear();
}

void TRunOutput::add(std::vector<engine::TAcceptedMove> moves) {
  if (moves.empty()) return;
  // Memory first, for all three: if it runs out, it does so before any series grows, and the
  // three keep the same number of points.
  column_.resize(moves.size());
  for (TLineSeries* series : {&targets_.fSeries, &targets_.x1Series, &targets_.x2Series})
    series->reserve(series->values().size() + moves.size());
  // Copies one coordinate of every move into the reused column_, then appends it to the series in
  // one call.
  const auto toSeries = [&](TLineSeries& series, double engine::TAcceptedMove::*coordinate) {
    for (std::size_t i = 0; i < moves.size(); ++i) column_[i] = moves[i].*coordinate;
    series.append(column_);
  };
  toSeries(targets_.fSeries, &engine::TAcceptedMove::F);
  toSeries(targets_.x1Series, &engine::TAcceptedMove::X1);
  toSeries(targets_.x2Series, &engine::TAcceptedMove::X2);
  // Last, since it takes the moves themselves.
  targets_.log.add(std::move(moves));
}

std::uint64_t TRunOutput::movesKept() const {
  // The largest of the four limits; a move past it is lost to every target.
  int kept = kLogCapacity;
  for (const TLineSeries* series : {&targets_.fSeries, &targets_.x1Series, &targets_.x2Series})
    kept = std::max(kept, series->capacity());
  return static_cast<std::uint64_t>(kept);
}

void TRunOutput::finish() {
  targets_.log.endInput();
  targets_.log.write(kLogLinesAtOnce);
}

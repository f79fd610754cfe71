// The moves of a background run on their way from the worker thread to the window's thread,
// the run's control, and the end of the run (see TBackgroundRun). The worker waits while
// kChunksInTransit chunks are waiting, unless the run is to stop: that bounds the memory in
// transit and the time a cancel takes to show.
#pragma once

#include "engine/anneal.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

class THandOver {
 public:
  using TChunk = std::vector<engine::TAcceptedMove>;
  using Clock = std::chrono::steady_clock;

  // How many chunks may wait for the window's thread before the worker waits in turn.
  static constexpr std::size_t kChunksInTransit = 8;

  engine::TRunControl control;
  std::atomic<std::int64_t> accepted{0};  // moves accepted so far, for the dialog

  // Worker: hands a full chunk over, then waits while kChunksInTransit chunks wait and the run
  // is not to stop.
  void push(TChunk chunk);
  // Worker: the run has ended, with the last moves. A failure to keep them goes to failure,
  // unless it holds one already.
  void end(TChunk rest, std::exception_ptr& failure);
  // Either thread: the run is to stop at its next checkpoint; a worker waiting for room goes on.
  void stop();
  // Window's thread: waits until a chunk or the end comes, or until the time.
  void waitUntil(Clock::time_point until);
  // Window's thread: moves up to most of the chunks that arrived, oldest first, to the end of
  // taken, making room for the worker again; tells whether the run has ended and no chunk is
  // left.
  bool take(std::vector<TChunk>& taken, std::size_t most = SIZE_MAX);
  // Whether the run has ended (chunks may still wait).
  bool ended();
  // Whether chunks wait to be taken.
  bool waiting();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TChunk> chunks_;
  bool ended_ = false;
};

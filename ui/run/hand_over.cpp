/*
 * Passes chunks of moves from the worker to the window's thread under one mutex and condition
 * variable; each change of chunks_, ended_ or the stop flag notifies all waiters, and each wait
 * rechecks its own condition.
 */
#include "ui/run/hand_over.h"

#include <algorithm>
#include <iterator>
#include <utility>

void THandOver::push(TChunk chunk) {
  std::unique_lock lock(mutex_);
  chunks_.push_back(std::move(chunk));
  changed_.notify_all();
  // With kChunksInTransit chunks waiting, the worker stays here until take() frees room or stop()
  // is called.
  changed_.wait(
      lock, [this] { return chunks_.size() < kChunksInTransit || control.stopRequested.load(); });
}

void THandOver::end(TChunk rest, std::exception_ptr& failure) {
  const std::lock_guard lock(mutex_);
  try {
    if (!rest.empty()) chunks_.push_back(std::move(rest));
  } catch (...) {
    if (!failure) failure = std::current_exception();
  }
  ended_ = true;
  changed_.notify_all();
}

void THandOver::stop() {
  const std::lock_guard lock(mutex_);
  // Stored under the lock, so a worker between its check and its wait cannot miss the wake-up.
  control.stopRequested.store(true);
  changed_.notify_all();
}

void THandOver::waitUntil(Clock::time_point until) {
  std::unique_lock lock(mutex_);
  changed_.wait_until(lock, until, [this] { return ended_ || !chunks_.empty(); });
}

bool THandOver::take(std::vector<TChunk>& taken, std::size_t most) {
  const std::lock_guard lock(mutex_);
  const std::size_t count = std::min(most, chunks_.size());
  if (count == chunks_.size() && taken.empty()) {
    // Taking everything into an empty vector swaps, moving no chunk.
    taken.swap(chunks_);
  } else {
    const auto end = chunks_.begin() + static_cast<std::ptrdiff_t>(count);
    taken.insert(taken.end(), std::make_move_iterator(chunks_.begin()), std::make_move_iterator(end));
    chunks_.erase(chunks_.begin(), end);
  }
  changed_.notify_all();
  return ended_ && chunks_.empty();
}

bool THandOver::ended() {
  const std::lock_guard lock(mutex_);
  return ended_;
}

bool THandOver::waiting() {
  const std::lock_guard lock(mutex_);
  return !chunks_.empty();
}

// A run of the engine on a worker thread, waited for in the window's thread, whose event loop
// runs meanwhile: the window keeps painting and answering the window system, and its input is
// held back until the run ends. A run that lasts longer shows a progress dialog that can cancel
// it, and input to the window is dropped from then on.
#pragma once

#include "engine/anneal.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

class QWidget;
class THandOver;

class TBackgroundRun {
 public:
  // A run that lasts longer than this shows the progress dialog. Input to the window before
  // then reaches it after the run, in order, as it would after a run in the window's thread;
  // input once the dialog shows is dropped.
  static constexpr std::chrono::milliseconds kDialogDelay{400};
  // A run that lasts longer than this shows the wait cursor.
  static constexpr std::chrono::milliseconds kCursorDelay{100};
  // Accepted moves travel from the worker to the window's thread in chunks of this many, and
  // the rest at the end; at most THandOver::kChunksInTransit of them wait at a time.
  static constexpr std::size_t kChunk = std::size_t{1} << 16;

  // Receives accepted moves in the window's thread, in order.
  using TMovesSink = std::function<void(std::vector<engine::TAcceptedMove>)>;

  // What the progress dialog needs: the window it belongs to and the separators of its numbers.
  struct TDialogSetting {
    QWidget& window;
    char32_t decimalSeparator;
    char32_t thousandsSeparator;
  };

  TBackgroundRun() = default;
  TBackgroundRun(const TBackgroundRun&) = delete;
  TBackgroundRun& operator=(const TBackgroundRun&) = delete;

  // Runs engine::AnnealRun(params, rng, …) on a worker thread (a run of at most
  // engine::TRunControl::kStride iterations, which cannot be stopped anyway, in this thread)
  // and returns when it has ended:
  // its result, or what it threw (engine::RunStopped after a cancel or requestStop()). The first
  // movesKept moves accepted before the end have reached onMoves by then, in order; later ones
  // are only counted (for the dialog), never copied or handed over, so that a run past what the
  // caller keeps goes at the engine's pace. rng holds every draw made. The caller must not touch
  // rng meanwhile. Throws what onMoves throws, after stopping the run.
  engine::TAnnealResult run(const engine::TAnnealParams& params, engine::TRandomSource& rng,
                            const TMovesSink& onMoves, const TDialogSetting& dialog,
                            std::uint64_t movesKept = UINT64_MAX);

  // Whether a run on the worker thread is under way (run() is on this thread's stack); false
  // during a run short enough to go in this thread, which handles no events meanwhile.
  bool running() const { return handOver_ != nullptr; }
  // Whether moves of the run under way wait to be taken.
  bool movesWaiting() const;
  // Asks the run under way, if any, to stop at its next checkpoint.
  void requestStop();

 private:
  THandOver* handOver_ = nullptr;
};

#include "ui/background_run.h"

#include "ui/hand_over.h"
#include "ui/progress_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = THandOver::Clock;
using TChunk = THandOver::TChunk;

// How often the event loop looks at a long run: its progress, its moves, whether it ended.
constexpr std::chrono::milliseconds kPoll{20};

// While the progress dialog is up, the window takes no input: clicks, keys, the wheel, drops
// and menus addressed to it or its controls are dropped, not queued. Escape cancels as it does
// in the dialog. Everything else reaches the window, painting and the window system's close
// request included (a Qt-modal dialog would swallow that request, and closing the window must
// cancel the run instead).
class TInputBlock : public QObject {
 public:
  TInputBlock(QWidget& window, TProgressDialog& dialog) : window_(window), dialog_(dialog) {
    qApp->installEventFilter(this);
  }
  ~TInputBlock() override { qApp->removeEventFilter(this); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &window_)
      return false;
    switch (event->type()) {
      case QEvent::KeyPress:
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) dialog_.reject();
        return true;
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::KeyRelease:
      case QEvent::ShortcutOverride:
      case QEvent::Shortcut:
      case QEvent::InputMethod:
      case QEvent::ContextMenu:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TabletPress:
      case QEvent::TabletRelease:
        return true;
      default:
        return false;
    }
  }

 private:
  QWidget& window_;
  TProgressDialog& dialog_;
};

// Stops the worker at its next checkpoint and waits for it, however the waiting ends.
struct TJoin {
  THandOver& handOver;
  std::thread& worker;
  ~TJoin() {
    handOver.stop();
    if (worker.joinable()) worker.join();
  }
};

}  // namespace

void TBackgroundRun::requestStop() {
  if (handOver_) handOver_->stop();
}

engine::TAnnealResult TBackgroundRun::run(const engine::TAnnealParams& params,
                                          engine::TRandomSource& rng, const TMovesSink& onMoves,
                                          const TDialogSetting& dialogSetting) {
  // A run of at most one checkpoint stride could not be followed or stopped anyway, and lasts
  // a few milliseconds at most: it runs right here, which spares the thread's start and the
  // hand-over (the default run takes about 3 ms in all).
  if (params.Iterations <= engine::TRunControl::kStride) {
    TChunk moves;
    engine::TAnnealResult result{};
    try {
      result = engine::AnnealRun(
          params, rng, [&moves](const engine::TAcceptedMove& move) { moves.push_back(move); });
    } catch (...) {
      onMoves(std::move(moves));  // the moves before a fault are shown too
      throw;
    }
    onMoves(std::move(moves));
    return result;
  }

  const Clock::time_point start = Clock::now();
  THandOver handOver;
  engine::TAnnealResult result{};
  std::exception_ptr failure;

  std::thread worker([&] {
    TChunk chunk;
    std::int64_t accepted = 0;
    try {
      chunk.reserve(kChunk);
      const auto sink = [&](const engine::TAcceptedMove& move) {
        chunk.push_back(move);
        handOver.accepted.store(++accepted, std::memory_order_relaxed);
        if (chunk.size() < kChunk) return;
        TChunk next;
        next.reserve(kChunk);
        handOver.push(std::exchange(chunk, std::move(next)));
      };
      result = engine::AnnealRun(params, rng, sink, handOver.control);
    } catch (...) {
      failure = std::current_exception();
    }
    handOver.end(std::move(chunk), failure);
  });
  handOver_ = &handOver;
  struct TReset {
    THandOver*& handOver;
    ~TReset() { handOver = nullptr; }
  } reset{handOver_};
  TJoin join{handOver, worker};

  // Hands chunks that arrived to onMoves, oldest first, one at a time until the time has come
  // (at least one, if any waits), so that the window's thread never works long at a stretch;
  // tells whether the run has ended and every move has been taken.
  const auto take = [&](Clock::time_point until) {
    std::vector<TChunk> taken;
    for (;;) {
      const bool done = handOver.take(taken, 1);
      for (TChunk& chunk : taken) onMoves(std::move(chunk));
      if (done) return true;
      if (taken.empty() || Clock::now() >= until) return false;
      taken.clear();
    }
  };

  struct TCursor {
    bool shown = false;
    void show() {
      if (!std::exchange(shown, true)) QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~TCursor() {
      if (shown) QApplication::restoreOverrideCursor();
    }
  } cursor;

  // A short run: wait without handling events, taking the moves as they come. Once the wait
  // cursor shows, the dialog is made, hidden, and laid out, so that showing it later costs
  // little.
  std::optional<TProgressDialog> dialog;
  bool done = false;
  while (!done && Clock::now() < start + kDialogDelay) {
    const Clock::time_point next = start + (cursor.shown ? kDialogDelay : kCursorDelay);
    handOver.waitUntil(next);
    done = take(next);
    if (!done && Clock::now() >= start + kCursorDelay) {
      cursor.show();
      if (!dialog) {
        dialog.emplace(&dialogSetting.window, dialogSetting.decimalSeparator,
                       dialogSetting.thousandsSeparator);
        dialog->adjustSize();
      }
    }
  }
  // A run that has ended while its last moves wait needs no dialog, which would only flash up:
  // its moves are taken at the end.
  done = done || handOver.ended();

  // A long run: the progress dialog, with the event loop running until the run ends. The loop
  // looks at the run every kPoll; the worker never calls into Qt.
  std::exception_ptr takeFailure;  // what onMoves threw inside the event loop
  if (!done) {
    cursor.show();
    if (!dialog)
      dialog.emplace(&dialogSetting.window, dialogSetting.decimalSeparator,
                     dialogSetting.thousandsSeparator);
    const TInputBlock block(dialogSetting.window, *dialog);
    QEventLoop loop;
    // Nothing may leave an event handler: a failure stops the run, and is thrown after the loop.
    const auto update = [&] {
      try {
        done = take(Clock::now() + kPoll);
        dialog->setProgress(handOver.control.iterationsDone.load(), params.Iterations,
                            handOver.accepted.load(std::memory_order_relaxed));
      } catch (...) {
        takeFailure = std::current_exception();
        handOver.stop();
        done = true;
      }
      if (done) loop.quit();
    };
    QTimer poll;
    poll.setInterval(kPoll);
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    QObject::connect(&*dialog, &TProgressDialog::cancelRequested, &loop,
                     [&handOver] { handOver.stop(); });
    dialog->setProgress(handOver.control.iterationsDone.load(), params.Iterations,
                        handOver.accepted.load(std::memory_order_relaxed));
    // exec() follows at once: a quit() made before it would be forgotten.
    dialog->show();
    poll.start();
    loop.exec(QEventLoop::DialogExec);
  }
  // However the wait ended (the loop may also have been told to quit from outside), the run
  // stops and every move it delivered is taken.
  handOver.stop();
  worker.join();
  if (takeFailure) std::rethrow_exception(takeFailure);
  take(Clock::time_point::max());
  if (failure) std::rethrow_exception(failure);
  return result;
}

#include "ui/background_run.h"

#include "ui/progress_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// How often the event loop looks at a long run: its progress, its moves, whether it ended.
constexpr std::chrono::milliseconds kPoll{20};
using TChunk = std::vector<engine::TAcceptedMove>;

// What the worker hands over, under the mutex, and what anyone may read at any time.
struct TShared {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<TChunk> chunks;  // full chunks not yet taken, oldest first
  bool ended = false;          // the run has ended and every move is in chunks

  std::atomic<std::int64_t> accepted{0};  // moves accepted so far, for the dialog
};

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
  engine::TRunControl& control;
  std::thread& worker;
  ~TJoin() {
    control.stopRequested.store(true);
    if (worker.joinable()) worker.join();
  }
};

}  // namespace

void TBackgroundRun::requestStop() {
  if (control_) control_->stopRequested.store(true);
}

engine::TAnnealResult TBackgroundRun::run(const engine::TAnnealParams& params,
                                          engine::TRandomSource& rng, const TMovesSink& onMoves,
                                          const TDialogSetting& dialogSetting) {
  const Clock::time_point start = Clock::now();
  TShared shared;
  engine::TRunControl control;
  engine::TAnnealResult result{};
  std::exception_ptr failure;

  std::thread worker([&] {
    TChunk chunk;
    std::int64_t accepted = 0;
    try {
      chunk.reserve(kChunk);
      const auto sink = [&](const engine::TAcceptedMove& move) {
        chunk.push_back(move);
        shared.accepted.store(++accepted, std::memory_order_relaxed);
        if (chunk.size() < kChunk) return;
        TChunk next;
        next.reserve(kChunk);
        {
          const std::lock_guard lock(shared.mutex);
          shared.chunks.push_back(std::exchange(chunk, std::move(next)));
        }
        shared.changed.notify_one();
      };
      result = engine::AnnealRun(params, rng, sink, control);
    } catch (...) {
      failure = std::current_exception();
    }
    {
      const std::lock_guard lock(shared.mutex);
      try {
        if (!chunk.empty()) shared.chunks.push_back(std::move(chunk));
      } catch (...) {
        if (!failure) failure = std::current_exception();
      }
      shared.ended = true;
    }
    shared.changed.notify_one();
  });
  control_ = &control;
  struct TReset {
    engine::TRunControl*& control;
    ~TReset() { control = nullptr; }
  } reset{control_};
  TJoin join{control, worker};

  // Hands the chunks that arrived to onMoves; tells whether the run has ended.
  const auto take = [&] {
    std::vector<TChunk> taken;
    bool ended = false;
    {
      const std::lock_guard lock(shared.mutex);
      taken.swap(shared.chunks);
      ended = shared.ended;
    }
    for (TChunk& chunk : taken) onMoves(std::move(chunk));
    return ended;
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

  // A short run: wait without handling events, taking the moves as they come.
  bool ended = false;
  while (!ended && Clock::now() < start + kDialogDelay) {
    const Clock::time_point until = start + (cursor.shown ? kDialogDelay : kCursorDelay);
    {
      std::unique_lock lock(shared.mutex);
      shared.changed.wait_until(lock, until, [&] { return shared.ended || !shared.chunks.empty(); });
    }
    ended = take();
    if (!ended && Clock::now() >= start + kCursorDelay) cursor.show();
  }

  // A long run: the progress dialog, with the event loop running until the run ends. The loop
  // looks at the run every kPoll; the worker never calls into Qt.
  std::exception_ptr takeFailure;  // what onMoves threw inside the event loop
  if (!ended) {
    cursor.show();
    TProgressDialog dialog(&dialogSetting.window, dialogSetting.decimalSeparator,
                           dialogSetting.thousandsSeparator);
    const TInputBlock block(dialogSetting.window, dialog);
    QEventLoop loop;
    const auto update = [&] {
      try {
        if (take()) loop.quit();
      } catch (...) {  // nothing may leave an event handler: stop, and throw it after the loop
        takeFailure = std::current_exception();
        control.stopRequested.store(true);
        loop.quit();
      }
      dialog.setProgress(control.iterationsDone.load(), params.Iterations,
                         shared.accepted.load(std::memory_order_relaxed));
    };
    QTimer poll;
    poll.setInterval(kPoll);
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    QObject::connect(&dialog, &TProgressDialog::cancelRequested, &loop,
                     [&control] { control.stopRequested.store(true); });
    update();
    dialog.show();
    poll.start();
    loop.exec(QEventLoop::DialogExec);
  }
  // However the wait ended (the loop may also have been told to quit from outside), the run
  // stops and every move it delivered is taken.
  control.stopRequested.store(true);
  worker.join();
  if (takeFailure) std::rethrow_exception(takeFailure);
  take();
  if (failure) std::rethrow_exception(failure);
  return result;
}

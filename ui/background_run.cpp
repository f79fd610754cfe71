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
  TBackgroundRun::THandOver& handOver;
  std::thread& worker;
  ~TJoin();
};

}  // namespace

// The moves on their way from the worker to the window's thread, the run's control, and the
// end of the run. The worker waits while kChunksInTransit chunks are waiting, unless the run
// is to stop.
class TBackgroundRun::THandOver {
 public:
  engine::TRunControl control;
  std::atomic<std::int64_t> accepted{0};  // moves accepted so far, for the dialog

  // Worker: hands a full chunk over.
  void push(TChunk chunk) {
    std::unique_lock lock(mutex_);
    chunks_.push_back(std::move(chunk));
    changed_.notify_all();
    changed_.wait(
        lock, [this] { return chunks_.size() < kChunksInTransit || control.stopRequested.load(); });
  }
  // Worker: the run has ended, with the last moves.
  void end(TChunk rest, std::exception_ptr& failure) {
    const std::lock_guard lock(mutex_);
    try {
      if (!rest.empty()) chunks_.push_back(std::move(rest));
    } catch (...) {
      if (!failure) failure = std::current_exception();
    }
    ended_ = true;
    changed_.notify_all();
  }
  void stop() {
    const std::lock_guard lock(mutex_);
    control.stopRequested.store(true);
    changed_.notify_all();
  }
  // Window's thread: waits until a chunk or the end comes, or until the time.
  void waitUntil(Clock::time_point until) {
    std::unique_lock lock(mutex_);
    changed_.wait_until(lock, until, [this] { return ended_ || !chunks_.empty(); });
  }
  // Window's thread: the chunks that arrived, oldest first, and whether the run has ended.
  bool take(std::vector<TChunk>& taken) {
    const std::lock_guard lock(mutex_);
    taken.swap(chunks_);
    changed_.notify_all();
    return ended_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<TChunk> chunks_;
  bool ended_ = false;
};

namespace {

TJoin::~TJoin() {
  handOver.stop();
  if (worker.joinable()) worker.join();
}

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

  // Hands the chunks that arrived to onMoves; tells whether the run has ended.
  const auto take = [&] {
    std::vector<TChunk> taken;
    const bool ended = handOver.take(taken);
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
    handOver.waitUntil(start + (cursor.shown ? kDialogDelay : kCursorDelay));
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
        handOver.stop();
        loop.quit();
      }
      dialog.setProgress(handOver.control.iterationsDone.load(), params.Iterations,
                         handOver.accepted.load(std::memory_order_relaxed));
    };
    QTimer poll;
    poll.setInterval(kPoll);
    QObject::connect(&poll, &QTimer::timeout, &loop, update);
    QObject::connect(&dialog, &TProgressDialog::cancelRequested, &loop,
                     [&handOver] { handOver.stop(); });
    update();
    dialog.show();
    poll.start();
    loop.exec(QEventLoop::DialogExec);
  }
  // However the wait ended (the loop may also have been told to quit from outside), the run
  // stops and every move it delivered is taken.
  handOver.stop();
  worker.join();
  if (takeFailure) std::rethrow_exception(takeFailure);
  take();
  if (failure) std::rethrow_exception(failure);
  return result;
}

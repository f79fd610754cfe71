#include "ui/run/background_run.h"

#include "ui/run/hand_over.h"
#include "ui/run/progress_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>

#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace {

using Clock = THandOver::Clock;
using TChunk = THandOver::TChunk;

// How often the event loop looks at a run: whether chunks wait, whether it ended, the time for
// the wait cursor and the dialog. With the dialog up, it also shows the progress at that pace.
constexpr std::chrono::milliseconds kPoll{5};
constexpr std::chrono::milliseconds kPollWithDialog{20};
// The longest the window's thread takes chunks at a stretch before other events get their turn.
constexpr std::chrono::milliseconds kSlice{8};

// What becomes of user input to the window (clicks, keys, the wheel, input-method text, context
// menus, touch and tablet) while a run goes on. The event loop runs from the press on, so the
// window paints and answers the window system, and a close request cancels the run.
// - Until the progress dialog shows, input is held back: after the run it reaches the widgets it
//   was meant for, in the order it came, as if it had waited in the window system's queue. A
//   click gives focus at once, as it always does before the widget sees it. Held input is
//   dropped if the window is hidden by then, or a modal box (an error) is up.
// - Once the dialog shows, input to the window is dropped, what was held included. Escape
//   cancels as it does in the dialog.
// Shortcuts never fire meanwhile: a key press comes as such and is held or dropped. Drags and
// drops are refused throughout. Everything else reaches the window, painting and the window
// system's close request included (a Qt-modal dialog would swallow that request, and closing
// the window must cancel the run instead).
class TInputHold : public QObject {
 public:
  explicit TInputHold(QWidget& window) : window_(window) { qApp->installEventFilter(this); }
  TInputHold(const TInputHold&) = delete;
  TInputHold& operator=(const TInputHold&) = delete;
  ~TInputHold() override {
    qApp->removeEventFilter(this);
    if (!dialog_ && !held_->empty()) deliverLater();
  }

  // From now on input is dropped, and Escape cancels through dialog.
  void dropFromNowOn(TProgressDialog& dialog) {
    dialog_ = &dialog;
    held_->clear();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (!watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != &window_)
      return false;
    switch (event->type()) {
      case QEvent::ShortcutOverride:
        event->accept();  // a key press, not a shortcut: it comes next and is held or dropped
        return true;
      case QEvent::Shortcut:
      case QEvent::DragEnter:
      case QEvent::DragMove:
      case QEvent::Drop:
        return true;
      case QEvent::MouseMove:
        if (static_cast<QMouseEvent*>(event)->buttons() == Qt::NoButton) return false;  // hover
        break;
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonRelease:
      case QEvent::MouseButtonDblClick:
      case QEvent::Wheel:
      case QEvent::InputMethod:
      case QEvent::ContextMenu:
      case QEvent::TouchBegin:
      case QEvent::TouchUpdate:
      case QEvent::TouchEnd:
      case QEvent::TouchCancel:
      case QEvent::TabletPress:
      case QEvent::TabletMove:
      case QEvent::TabletRelease:
        break;
      default:
        return false;
    }
    if (dialog_) {
      if (event->type() == QEvent::KeyPress &&
          static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape)
        dialog_->reject();
    } else {
      held_->push_back({watched, std::unique_ptr<QEvent>(event->clone())});
    }
    event->accept();  // goes no further, to no parent either
    return true;
  }

 private:
  struct THeld {
    QPointer<QObject> target;
    std::unique_ptr<QEvent> event;
  };

  // Once the event loop runs again (the command that started the run has returned by then),
  // sends what was held to its widgets, in order.
  void deliverLater() {
    QMetaObject::invokeMethod(
        &window_,
        [held = held_, &window = window_] {
          for (THeld& input : *held) {
            if (!window.isVisible() || QApplication::activeModalWidget() != nullptr) return;
            if (input.target) QCoreApplication::sendEvent(input.target, input.event.get());
          }
        },
        Qt::QueuedConnection);
  }

  QWidget& window_;
  TProgressDialog* dialog_ = nullptr;
  std::shared_ptr<std::vector<THeld>> held_ = std::make_shared<std::vector<THeld>>();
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

bool TBackgroundRun::movesWaiting() const {
  return handOver_ != nullptr && handOver_->waiting();
}

void TBackgroundRun::requestStop() {
  if (handOver_) handOver_->stop();
}

engine::TAnnealResult TBackgroundRun::run(const engine::TAnnealParams& params,
                                          engine::TRandomSource& rng, const TMovesSink& onMoves,
                                          const TDialogSetting& dialogSetting,
                                          std::uint64_t movesKept) {
  // A run of at most one checkpoint stride could not be followed or stopped anyway, and lasts
  // a few milliseconds at most: it runs right here, which spares the thread's start and the
  // hand-over (the default run takes about 3 ms in all).
  if (params.Iterations <= engine::TRunControl::kStride) {
    TChunk moves;
    engine::TAnnealResult result{};
    try {
      result = engine::AnnealRun(params, rng, [&moves, movesKept](const engine::TAcceptedMove& move) {
        if (moves.size() < movesKept) moves.push_back(move);
      });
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
        handOver.accepted.store(++accepted, std::memory_order_relaxed);
        // Past what the window keeps, a move is only counted.
        if (static_cast<std::uint64_t>(accepted) > movesKept) return;
        chunk.push_back(move);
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

  // The event loop runs until the run ends. It takes chunks as they come, shows the wait
  // cursor after kCursorDelay, when it also makes the dialog and lays it out, hidden, so that
  // showing it later costs little, and shows the dialog after kDialogDelay, unless the run has
  // ended by then (its last moves may still wait): the dialog would only flash up. The worker
  // never calls into Qt.
  std::optional<TProgressDialog> dialog;
  bool dialogShown = false;
  bool done = false;
  std::exception_ptr takeFailure;  // what onMoves threw inside the event loop
  TInputHold input(dialogSetting.window);
  QEventLoop loop;
  QTimer poll;
  poll.setSingleShot(true);
  // Nothing may leave an event handler: a failure stops the run, and is thrown after the loop.
  const auto update = [&] {
    try {
      done = take(Clock::now() + kSlice);
      const Clock::time_point now = Clock::now();
      if (!done && !dialog && now >= start + kCursorDelay) {
        cursor.show();
        dialog.emplace(&dialogSetting.window, dialogSetting.decimalSeparator,
                       dialogSetting.thousandsSeparator);
        dialog->adjustSize();
        QObject::connect(&*dialog, &TProgressDialog::cancelRequested, &loop,
                         [&handOver] { handOver.stop(); });
      }
      if (!done && !dialogShown && now >= start + kDialogDelay && !handOver.ended()) {
        dialogShown = true;
        input.dropFromNowOn(*dialog);
        dialog->show();
      }
      if (dialogShown)
        dialog->setProgress(handOver.control.iterationsDone.load(), params.Iterations,
                            handOver.accepted.load(std::memory_order_relaxed));
    } catch (...) {
      takeFailure = std::current_exception();
      handOver.stop();
      done = true;
    }
    if (done) {
      loop.quit();
      return;
    }
    // Chunks still waiting are taken as soon as the events that came meanwhile are handled.
    poll.start(handOver.waiting() ? std::chrono::milliseconds(0)
               : dialogShown        ? kPollWithDialog
                                    : kPoll);
  };
  QObject::connect(&poll, &QTimer::timeout, &loop, update);
  poll.start(kPoll);
  loop.exec(QEventLoop::DialogExec);

  // However the wait ended (the loop may also have been told to quit from outside), the run
  // stops and every move it delivered is taken.
  handOver.stop();
  worker.join();
  if (takeFailure) std::rethrow_exception(takeFailure);
  take(Clock::time_point::max());
  if (failure) std::rethrow_exception(failure);
  return result;
}

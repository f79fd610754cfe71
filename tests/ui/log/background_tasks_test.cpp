// The background thread that frees documents and makes copies: a wait for its jobs returns
// only once the last job has run and let go of what it holds, whatever the threads' timing.
#include "hang_limit.h"
#include "ui/log/background_tasks.h"

#include <QTest>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace {

// Where a job stops until the test lets it go on.
class TGate {
 public:
  // Called by the job: reports that it is here, then waits to be let through.
  void pass() {
    std::unique_lock lock(mutex_);
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
  }
  // Whether a job reached the gate within the hang limit.
  bool reached() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kHangLimit, [this] { return reached_; });
  }
  void open() {
    const std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool open_ = false;
};

// What the job holds; a test can make letting go of it wait at the gate.
struct THeld {
  THeld(std::shared_ptr<TGate> gate, std::atomic<bool>& gone) : gate(std::move(gate)), gone(gone) {}
  THeld(const THeld&) = delete;
  THeld& operator=(const THeld&) = delete;
  std::shared_ptr<TGate> gate;  // null: nothing to wait for
  std::atomic<bool>& gone;
  ~THeld() {
    if (gate) gate->pass();
    gone = true;
  }
};

}  // namespace

class TestBackgroundTasks : public QObject {
  Q_OBJECT

 private slots:
  void aWaitEndsAfterTheLastJob_data();
  void aWaitEndsAfterTheLastJob();
};

void TestBackgroundTasks::aWaitEndsAfterTheLastJob_data() {
  QTest::addColumn<bool>("whileFreeing");  // held as its captures go, not while it runs
  QTest::newRow("held while it runs") << false;
  QTest::newRow("held while its captures go") << true;
}

// The job is held at a gate; a second thread then waits for the background jobs. While the
// job is held, that thread is seen asleep in the wait, not returned; once the gate opens, it
// returns, and by then the job has run to its end and let go of its captures.
void TestBackgroundTasks::aWaitEndsAfterTheLastJob() {
  QFETCH(bool, whileFreeing);
  const auto gate = std::make_shared<TGate>();
  std::atomic<bool> ran{false}, gone{false};
  {
    auto held = std::make_shared<THeld>(whileFreeing ? gate : nullptr, gone);
    std::function<void()> job = [held = std::move(held), gate, whileFreeing, &ran] {
      if (!whileFreeing) gate->pass();
      ran = true;
    };
    QVERIFY(RunInBackground(job));
  }
  if (!gate->reached()) {
    gate->open();
    QFAIL("the job never reached its gate");
  }

  struct TSeen {
    bool ran, gone;
  };
  std::packaged_task<TSeen()> waiting([&] {
    WaitForBackgroundTasks();
    return TSeen{ran, gone};
  });
  std::future<TSeen> returned = waiting.get_future();
  std::thread waiter(std::move(waiting));
  // The waiter counts as waiting only once it sleeps in the wait: from then on, nothing but the
  // job's end may wake it for good.
  const bool asleep = QTest::qWaitFor(
      [&] {
        return WaitersForBackgroundTasks() == 1 ||
               returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
      },
      kHangLimitMs);
  const bool returnedEarly =
      returned.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
  const bool stillHeld = !(whileFreeing ? gone.load() : ran.load());
  gate->open();
  const bool ended = returned.wait_for(kHangLimit) == std::future_status::ready;
  if (ended) {
    waiter.join();
  } else {
    waiter.detach();  // the test fails; the process ends with it
  }

  QVERIFY2(stillHeld, "the job went past its gate before it was opened");
  QVERIFY2(!returnedEarly, "the wait returned while the job was held");
  QVERIFY2(asleep, "the waiter neither slept in the wait nor returned");
  QVERIFY2(ended, "the wait did not return once the job ended");
  const TSeen seen = returned.get();
  QVERIFY(seen.ran);
  QVERIFY(seen.gone);
  QCOMPARE(WaitersForBackgroundTasks(), 0);
}

QTEST_GUILESS_MAIN(TestBackgroundTasks)
#include "background_tasks_test.moc"

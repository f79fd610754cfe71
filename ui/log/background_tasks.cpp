#include "ui/log/background_tasks.h"

#include <QCoreApplication>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>

namespace {

class TBackgroundThread {
 public:
  bool post(std::function<void()>& job) {
    const std::lock_guard lock(mutex_);
    try {
      if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
        if (!endsWithApplication_) {
          endsWithApplication_ = true;
          qAddPostRoutine([] { Instance().end(); });
        }
      }
      queue_.push_back(std::move(job));
    } catch (const std::system_error&) {
      return false;  // no thread to run it on
    } catch (const std::bad_alloc&) {
      return false;
    }
    wake_.notify_one();
    return true;
  }

  void waitUntilIdle() {
    std::unique_lock lock(mutex_);
    ++waiters_;  // seen by others only once the wait has let the lock go
    idle_.wait(lock, [this] { return queue_.empty() && !running_; });
    --waiters_;
  }

  int waiters() {
    const std::lock_guard lock(mutex_);
    return waiters_;
  }

  // Runs what is queued, then ends the thread.
  void end() {
    {
      const std::lock_guard lock(mutex_);
      ending_ = true;
      wake_.notify_one();
    }
    if (thread_.joinable()) thread_.join();
    const std::lock_guard lock(mutex_);
    thread_ = std::thread();
    ending_ = false;
    endsWithApplication_ = false;
  }

  static TBackgroundThread& Instance() {
    // Never destroyed: a job may still be queued while the program ends, after the statics
    // made before this one are gone (a copy the clipboard holds lets go of its document).
    static TBackgroundThread* const instance = new TBackgroundThread;
    return *instance;
  }

 private:
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return ending_ || !queue_.empty(); });
      if (queue_.empty()) return;
      std::function<void()> job = std::move(queue_.front());
      queue_.pop_front();
      running_ = true;
      lock.unlock();
      job();
      job = nullptr;
      lock.lock();
      running_ = false;
      if (queue_.empty()) idle_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<std::function<void()>> queue_;
  bool running_ = false;
  int waiters_ = 0;  // in waitUntilIdle
  bool ending_ = false;
  bool endsWithApplication_ = false;
  std::thread thread_;
};

}  // namespace

bool RunInBackground(std::function<void()>& job) {
  return TBackgroundThread::Instance().post(job);
}

void WaitForBackgroundTasks() {
  TBackgroundThread::Instance().waitUntilIdle();
}

int WaitersForBackgroundTasks() {
  return TBackgroundThread::Instance().waiters();
}

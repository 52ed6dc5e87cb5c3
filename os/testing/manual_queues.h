#pragma once
// Queues that tests drive by hand. ManualSerialQueue runs posted work and
// timers only when told, on the test's thread, with a clock that moves only
// when the test advances it. ManualMainQueue collects work from any thread
// and runs it when the test drains it, so threaded tests can wait for a
// result with a deadline instead of sleeping.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "os/main_queue.h"
#include "os/serial_queue.h"

namespace tolmira::os::testing {

class ManualSerialQueue final : public SerialQueue {
 public:
  void post(Work work) override { work_.push_back(std::move(work)); }

  std::unique_ptr<Timer> startTimer(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval,
                                    Work work) override {
    auto entry = std::make_shared<Entry>(Entry{now_ + delay.count(), interval.count(), std::move(work), true});
    timers_.push_back(entry);
    return std::make_unique<ManualTimer>(entry);
  }

  std::int64_t nowNanos() const override { return now_; }
  bool isCurrent() const override { return running_; }

  // Runs posted work until none is left.
  void runUntilIdle() {
    for (int step = 0; !work_.empty(); ++step) {
      if (step > 100000) throw std::runtime_error("the serial queue keeps posting work");
      Work work = std::move(work_.front());
      work_.pop_front();
      running_ = true;
      work();
      running_ = false;
    }
  }

  // Moves the clock forward, firing due timers in time order and running
  // posted work after each.
  void advance(std::chrono::nanoseconds by) {
    const std::int64_t until = now_ + by.count();
    runUntilIdle();
    for (;;) {
      std::shared_ptr<Entry> next;
      for (auto& entry : timers_) {
        if (entry->active && entry->due <= until && (!next || entry->due < next->due)) next = entry;
      }
      if (!next) break;
      now_ = next->due;
      if (next->interval > 0) {
        next->due += next->interval;
      } else {
        next->active = false;
      }
      running_ = true;
      next->work();
      running_ = false;
      runUntilIdle();
    }
    now_ = until;
    std::erase_if(timers_, [](const auto& entry) { return !entry->active; });
  }

  std::size_t pendingWork() const { return work_.size(); }
  std::size_t activeTimers() const {
    std::size_t count = 0;
    for (auto& entry : timers_) count += entry->active ? 1 : 0;
    return count;
  }

 private:
  struct Entry {
    std::int64_t due;
    std::int64_t interval;
    Work work;
    bool active;
  };
  class ManualTimer final : public Timer {
   public:
    explicit ManualTimer(std::weak_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~ManualTimer() override { cancel(); }
    void cancel() override {
      if (auto entry = entry_.lock()) entry->active = false;
    }

   private:
    std::weak_ptr<Entry> entry_;
  };

  std::deque<Work> work_;
  std::deque<std::shared_ptr<Entry>> timers_;
  std::int64_t now_ = 1'000'000'000;
  bool running_ = false;
};

class ManualMainQueue final : public MainQueue {
 public:
  void post(Work work) override {
    {
      std::lock_guard lock(mutex_);
      work_.push_back(std::move(work));
    }
    arrived_.notify_all();
  }

  // Runs what is queued now and whatever that posts, on the calling thread.
  void runUntilIdle() {
    for (int step = 0;; ++step) {
      if (step > 100000) throw std::runtime_error("the main queue keeps posting work");
      Work work;
      {
        std::lock_guard lock(mutex_);
        if (work_.empty()) return;
        work = std::move(work_.front());
        work_.pop_front();
      }
      work();
    }
  }

  // Runs the oldest queued work only, not what it posts; false when none was queued.
  bool runOne() {
    Work work;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty()) return false;
      work = std::move(work_.front());
      work_.pop_front();
    }
    work();
    return true;
  }

  // Runs queued work as it arrives until `done` holds; false when `limit`
  // passed first. For tests whose work completes on other threads.
  template <typename Predicate>
  bool runUntil(Predicate done, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
      runUntilIdle();
      if (done()) return true;
      std::unique_lock lock(mutex_);
      if (!arrived_.wait_until(lock, deadline, [this] { return !work_.empty(); })) return done();
    }
  }

  std::size_t pendingWork() {
    std::lock_guard lock(mutex_);
    return work_.size();
  }

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Work> work_;
};

}  // namespace tolmira::os::testing

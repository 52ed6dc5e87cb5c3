#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>

#include "os/serial_queue.h"

namespace tolmira::os {
namespace {

using Clock = std::chrono::steady_clock;

// Timers live in the shared state so that a handle may outlive the queue.
struct TimerEntry {
  std::uint64_t id;
  std::chrono::nanoseconds interval;
  SerialQueue::Work work;
};

struct QueueState {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<SerialQueue::Work> work;
  std::multimap<Clock::time_point, std::shared_ptr<TimerEntry>> timers;
  std::map<std::uint64_t, bool> liveTimers;  // id -> still active
  std::uint64_t nextTimerId = 1;
  bool closing = false;
};

class ThreadTimer final : public SerialQueue::Timer {
 public:
  ThreadTimer(std::weak_ptr<QueueState> state, std::uint64_t id) : state_(std::move(state)), id_(id) {}
  ~ThreadTimer() override { cancel(); }
  void cancel() override {
    auto state = state_.lock();
    if (!state) return;
    std::shared_ptr<TimerEntry> dropped;  // destroyed outside the lock
    std::lock_guard lock(state->mutex);
    state->liveTimers.erase(id_);
    for (auto it = state->timers.begin(); it != state->timers.end(); ++it) {
      if (it->second->id == id_) {
        dropped = std::move(it->second);
        state->timers.erase(it);
        break;
      }
    }
    state_.reset();
  }

 private:
  std::weak_ptr<QueueState> state_;
  std::uint64_t id_;
};

class ThreadSerialQueue final : public SerialQueue {
 public:
  explicit ThreadSerialQueue(const std::string& name) : state_(std::make_shared<QueueState>()) {
    thread_ = std::thread([state = state_] { run(*state); });
    pthread_setname_np(thread_.native_handle(), name.substr(0, 15).c_str());
  }

  ~ThreadSerialQueue() override {
    {
      std::lock_guard lock(state_->mutex);
      state_->closing = true;
    }
    state_->wake.notify_all();
    thread_.join();
  }

  void post(Work work) override {
    {
      std::lock_guard lock(state_->mutex);
      if (state_->closing) return;
      state_->work.push_back(std::move(work));
    }
    state_->wake.notify_one();
  }

  std::unique_ptr<Timer> startTimer(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval,
                                    Work work) override {
    std::uint64_t id;
    {
      std::lock_guard lock(state_->mutex);
      id = state_->nextTimerId++;
      state_->liveTimers[id] = true;
      state_->timers.emplace(Clock::now() + delay,
                             std::make_shared<TimerEntry>(TimerEntry{id, interval, std::move(work)}));
    }
    state_->wake.notify_one();
    return std::make_unique<ThreadTimer>(state_, id);
  }

  std::int64_t nowNanos() const override {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
  }

  bool isCurrent() const override { return std::this_thread::get_id() == thread_.get_id(); }

 private:
  static void run(QueueState& state) {
    std::unique_lock lock(state.mutex);
    for (;;) {
      if (!state.work.empty()) {
        Work work = std::move(state.work.front());
        state.work.pop_front();
        lock.unlock();
        work();
        work = nullptr;  // its captures go before the lock is taken again
        lock.lock();
        continue;
      }
      if (state.closing) break;
      if (!state.timers.empty() && state.timers.begin()->first <= Clock::now()) {
        auto node = state.timers.extract(state.timers.begin());
        const Clock::time_point due = node.key();
        std::shared_ptr<TimerEntry> timer = std::move(node.mapped());
        lock.unlock();
        timer->work();
        lock.lock();
        // Rearm unless it was cancelled meanwhile (or runs only once). The
        // next time counts from when this one was due, so the rate holds
        // however long the work took; work that overran starts again at once.
        if (timer->interval.count() > 0 && state.liveTimers.count(timer->id)) {
          state.timers.emplace(std::max(due + timer->interval, Clock::now()), std::move(timer));
        } else {
          state.liveTimers.erase(timer->id);
          lock.unlock();
          timer.reset();
          lock.lock();
        }
        continue;
      }
      if (state.timers.empty()) {
        state.wake.wait(lock);
      } else {
        state.wake.wait_until(lock, state.timers.begin()->first);
      }
    }
    // Timers still armed are dropped here, on the worker, outside the lock.
    auto timers = std::move(state.timers);
    state.timers.clear();
    lock.unlock();
    timers.clear();
  }

  std::shared_ptr<QueueState> state_;
  std::thread thread_;
};

}  // namespace

std::unique_ptr<SerialQueue> makeThreadSerialQueue(std::string name) {
  return std::make_unique<ThreadSerialQueue>(name);
}

}  // namespace tolmira::os

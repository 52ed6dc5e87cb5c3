#pragma once

#include <coroutine>

#include "engine/scheduler.h"

namespace engine {

// `co_await delay(scheduler, 50ms)` resumes after the time has passed on the
// scheduler's clock.
class DelayAwaiter {
 public:
  DelayAwaiter(Scheduler& scheduler, Micros duration) : scheduler_(scheduler), duration_(duration) {}
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    timer_ = scheduler_.startTimer(duration_, [handle] { handle.resume(); });
  }
  void await_resume() noexcept { timer_.reset(); }

 private:
  Scheduler& scheduler_;
  Micros duration_;
  TimerPtr timer_;
};

inline DelayAwaiter delay(Scheduler& scheduler, Micros duration) { return {scheduler, duration}; }

}  // namespace engine

#pragma once
// The one place where code meets the event loop and the clock. Production
// runs it on Qt's event loop; tests use VirtualScheduler, whose time jumps
// instantly, so no test ever sleeps.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace engine {

using Micros = std::chrono::microseconds;
using UtcTime = std::chrono::system_clock::time_point;

// A running timer. Destroying the handle cancels the timer.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void cancel() = 0;
  virtual bool isActive() const = 0;
};
using TimerPtr = std::unique_ptr<Timer>;

class Scheduler {
 public:
  using Callback = std::function<void()>;
  virtual ~Scheduler() = default;

  // Runs `callback` after the current step, in the order posted. Main thread only.
  virtual void post(Callback callback) = 0;

  // Monotonic stopwatch in microseconds; only differences mean anything.
  virtual std::int64_t monotonicMicros() const = 0;
  // Wall-clock time, for comparing with times a server sends.
  virtual UtcTime utcNow() const = 0;

  // One-shot timer. A delay of zero still fires after the current step.
  virtual TimerPtr startTimer(Micros delay, Callback callback) = 0;
  // Repeats every `interval` until cancelled.
  virtual TimerPtr startPeriodicTimer(Micros interval, Callback callback) = 0;
};

}  // namespace engine

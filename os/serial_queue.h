#pragma once
// A serial work queue with its own clock and timers: work posted to it runs
// one item at a time, in order, on a thread of its own. The capture pipeline
// runs on one; tests use a manual queue whose clock they move.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tolmira::os {

class SerialQueue {
 public:
  using Work = std::function<void()>;

  // A repeating timer on the queue; destroying the handle cancels it.
  class Timer {
   public:
    virtual ~Timer() = default;
    // After cancel returns the timer's work does not start again.
    virtual void cancel() = 0;
  };

  virtual ~SerialQueue() = default;

  // Runs `work` on the queue after everything posted before it. Any thread.
  virtual void post(Work work) = 0;
  // Runs `work` on the queue first after `delay`, then every `interval`
  // (an interval of zero: once). Any thread.
  virtual std::unique_ptr<Timer> startTimer(std::chrono::nanoseconds delay, std::chrono::nanoseconds interval,
                                            Work work) = 0;
  // The queue's monotonic clock, in nanoseconds; only differences mean anything.
  virtual std::int64_t nowNanos() const = 0;
  // True on the queue's own thread (or, for a manual queue, while it runs work).
  virtual bool isCurrent() const = 0;
};

// A queue on a new worker thread. Destroying it runs the work already posted,
// drops its timers and joins the thread; it must not be destroyed from its
// own thread.
std::unique_ptr<SerialQueue> makeThreadSerialQueue(std::string name);

}  // namespace tolmira::os

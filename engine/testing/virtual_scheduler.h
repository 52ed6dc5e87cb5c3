#pragma once
// A scheduler whose clock moves only when a test says so. `runUntilIdle` runs
// posted work and every timer already due, as a real event loop would;
// `advance` moves the clock, firing the timers that fall due in time order and
// settling after each, without sleeping.

#include <deque>
#include <map>
#include <memory>

#include "engine/scheduler.h"

namespace engine::testing {

class VirtualScheduler final : public Scheduler {
 public:
  explicit VirtualScheduler(UtcTime wallStart = UtcTime{} + std::chrono::hours(24 * 365 * 56));
  ~VirtualScheduler() override;

  void post(Callback callback) override;
  std::int64_t monotonicMicros() const override { return now_; }
  UtcTime utcNow() const override { return wallStart_ + Micros(now_); }
  TimerPtr startTimer(Micros delay, Callback callback) override;
  TimerPtr startPeriodicTimer(Micros interval, Callback callback) override;

  // Runs posted work and the timers due now (a zero delay included) until
  // neither is left; the clock stays. Throws std::runtime_error when the work
  // keeps posting more for too long, which means an endless loop.
  void runUntilIdle();
  // Runs posted work only, leaving every timer (a zero delay included) for
  // later: shows the state between an event and the timers it started.
  void runPostedWork();
  // Moves the clock forward by `by`, firing every timer that falls due.
  void advance(Micros by);
  // Fires timers until none is left (bounded), for tests that only care about the end.
  void runAllTimers(Micros limit = std::chrono::hours(24));

  std::size_t pendingTimerCount() const;
  std::size_t pendingTaskCount() const { return tasks_.size(); }

  struct TimerState;

 private:
  void schedule(const std::shared_ptr<TimerState>& state);
  // Fires the earliest active timer due by `until`, if any.
  bool fireNextDue(std::int64_t until);

  std::deque<Callback> tasks_;
  std::multimap<std::pair<std::int64_t, std::uint64_t>, std::shared_ptr<TimerState>> timers_;
  std::uint64_t nextTimerOrder_ = 0;
  std::int64_t now_ = 0;
  UtcTime wallStart_;
};

}  // namespace engine::testing

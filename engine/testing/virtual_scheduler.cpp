#include "engine/testing/virtual_scheduler.h"

#include <stdexcept>

namespace engine::testing {

struct VirtualScheduler::TimerState {
  Callback callback;
  std::int64_t interval = 0;  // 0: one-shot
  std::int64_t due = 0;
  bool active = true;
};

namespace {

class VirtualTimer final : public Timer {
 public:
  explicit VirtualTimer(std::shared_ptr<VirtualScheduler::TimerState> state) : state_(std::move(state)) {}
  ~VirtualTimer() override { cancel(); }
  void cancel() override { state_->active = false; }
  bool isActive() const override { return state_->active; }

 private:
  std::shared_ptr<VirtualScheduler::TimerState> state_;
};

}  // namespace

VirtualScheduler::VirtualScheduler(UtcTime wallStart) : wallStart_(wallStart) {}
VirtualScheduler::~VirtualScheduler() = default;

void VirtualScheduler::post(Callback callback) { tasks_.push_back(std::move(callback)); }

TimerPtr VirtualScheduler::startTimer(Micros delay, Callback callback) {
  auto state = std::make_shared<TimerState>();
  state->callback = std::move(callback);
  state->due = now_ + std::max<std::int64_t>(delay.count(), 0);
  schedule(state);
  return std::make_unique<VirtualTimer>(state);
}

TimerPtr VirtualScheduler::startPeriodicTimer(Micros interval, Callback callback) {
  auto state = std::make_shared<TimerState>();
  state->callback = std::move(callback);
  state->interval = std::max<std::int64_t>(interval.count(), 1);
  state->due = now_ + state->interval;
  schedule(state);
  return std::make_unique<VirtualTimer>(state);
}

void VirtualScheduler::schedule(const std::shared_ptr<TimerState>& state) {
  timers_.emplace(std::make_pair(state->due, nextTimerOrder_++), state);
}

void VirtualScheduler::runUntilIdle() {
  // Like a real event loop, a timer that is due (a zero delay included) fires
  // without the clock moving; only timers in the future wait for advance().
  constexpr std::size_t kLimit = 10'000'000;
  for (std::size_t ran = 0;; ++ran) {
    if (ran > kLimit) throw std::runtime_error("posted work never settles");
    if (!tasks_.empty()) {
      auto task = std::move(tasks_.front());
      tasks_.pop_front();
      task();
    } else if (!fireNextDue(now_)) {
      return;
    }
  }
}

bool VirtualScheduler::fireNextDue(std::int64_t until) {
  while (!timers_.empty()) {
    auto it = timers_.begin();
    if (it->first.first > until) return false;
    auto state = it->second;
    timers_.erase(it);
    if (!state->active) continue;
    now_ = std::max(now_, state->due);
    if (state->interval > 0) {
      state->due = now_ + state->interval;
      schedule(state);
    } else {
      state->active = false;
    }
    auto callback = state->callback;  // the callback may cancel and drop its own timer
    callback();
    return true;
  }
  return false;
}

void VirtualScheduler::runPostedWork() {
  constexpr std::size_t kLimit = 10'000'000;
  for (std::size_t ran = 0; !tasks_.empty(); ++ran) {
    if (ran > kLimit) throw std::runtime_error("posted work never settles");
    auto task = std::move(tasks_.front());
    tasks_.pop_front();
    task();
  }
}

void VirtualScheduler::advance(Micros by) {
  runUntilIdle();
  const std::int64_t target = now_ + by.count();
  while (fireNextDue(target)) runUntilIdle();
  now_ = target;
  runUntilIdle();
}

void VirtualScheduler::runAllTimers(Micros limit) {
  runUntilIdle();
  const std::int64_t target = now_ + limit.count();
  while (fireNextDue(target)) runUntilIdle();
}

std::size_t VirtualScheduler::pendingTimerCount() const {
  std::size_t count = 0;
  for (const auto& [key, state] : timers_) count += state->active ? 1 : 0;
  return count;
}

}  // namespace engine::testing

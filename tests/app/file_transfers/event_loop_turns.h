#pragma once
// Shows whether long work lets the event loop turn: a zero-delay timer that
// re-arms itself runs once per turn of the loop, interleaved with the work's
// own steps, until the work is done.

#include <functional>

#include "engine/testing/run_task.h"

namespace tolmira::testing {

// Runs the loop until idle and returns how many turns other work got while
// `task` was still running.
template <typename T>
int turnsWhileRunning(engine::testing::VirtualScheduler& scheduler, const engine::testing::TaskProbe<T>& task) {
  int turns = 0;
  engine::TimerPtr tick;
  std::function<void()> count = [&] {
    if (task.done()) return;
    ++turns;
    tick = scheduler.startTimer(engine::Micros(0), count);
  };
  tick = scheduler.startTimer(engine::Micros(0), count);
  scheduler.runUntilIdle();
  return turns;
}

}  // namespace tolmira::testing

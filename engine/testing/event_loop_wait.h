#pragma once
// Waiting on the real Qt event loop, always with a time limit, for tests and
// benchmarks that talk to real peers or measure real time.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <chrono>
#include <functional>
#include <stdexcept>

#include "engine/testing/run_task.h"

namespace engine::testing {

// Runs the event loop until `done` holds; false when `limit` passed first.
inline bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  QDeadlineTimer deadline(limit.count());
  while (!done()) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
  }
  return true;
}

// Runs the event loop until `task` has finished and returns its result (or
// throws its error); throws std::runtime_error when `limit` passes first.
template <typename T>
auto awaitTask(Task<T> task, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  TaskProbe<T> probe(std::move(task));
  if (!waitUntil([&] { return probe.done(); }, limit)) throw std::runtime_error("the task did not finish in time");
  return probe.get();
}

}  // namespace engine::testing

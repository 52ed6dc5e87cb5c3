#pragma once

#include <memory>
#include <string>

#include "engine/async/completer.h"
#include "engine/async/task.h"
#include "engine/async/timeout_error.h"

namespace engine {

namespace detail {
template <typename T>
Task<void> forwardResult(Task<T> task, Completer<T> completer) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      completer.complete();
    } else {
      completer.complete(co_await task);
    }
  } catch (...) {
    completer.completeError(std::current_exception());
  }
}
}  // namespace detail

// Awaits `task` for at most `limit`. On time-out it raises TimeoutError
// carrying `message`; the task itself runs on, and its late result is dropped.
template <typename T>
Task<T> withTimeLimit(Scheduler& scheduler, Task<T> task, Micros limit, std::string message = "time limit exceeded") {
  Completer<T> completer(scheduler);
  detail::forwardResult(std::move(task), completer);
  auto onTimeout = [completer, message]() mutable {
    completer.completeError(std::make_exception_ptr(TimeoutError(message)));
  };
  TimerPtr timer = scheduler.startTimer(limit, std::move(onTimeout));
  if constexpr (std::is_void_v<T>) {
    co_await completer.future();
  } else {
    co_return co_await completer.future();
  }
}

}  // namespace engine

#pragma once
// Delays and time limits that a screen can end all at once when it goes
// away, so no timer of it outlives it. An ended wait resumes its coroutine
// (a delay with false, a time limit with WaitCancelled), which then finds
// the screen gone and stops.

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include "engine/async/completer.h"
#include "engine/async/task.h"
#include "engine/async/time_limit.h"
#include "engine/async/timeout_error.h"
#include "engine/scheduler.h"

namespace tolmira {

// A wait ended because its owner went away.
class WaitCancelled : public std::runtime_error {
 public:
  WaitCancelled() : std::runtime_error("Cancelled: the screen was closed") {}
};

// Cancels a timer and lets it go on a later turn, so a timer may clear the
// handle that owns it from inside its own callback.
void retireTimer(engine::Scheduler& scheduler, engine::TimerPtr& timer);

class PendingWaits {
 public:
  explicit PendingWaits(engine::Scheduler& scheduler);
  ~PendingWaits();
  PendingWaits(const PendingWaits&) = delete;
  PendingWaits& operator=(const PendingWaits&) = delete;

  // True once `duration` has passed, false when cancelled first.
  engine::Task<bool> delay(engine::Micros duration);
  // The task's result, TimeoutError(message) once `limit` passed first, or
  // WaitCancelled. The task itself runs on; a late result is dropped.
  template <typename T>
  engine::Task<T> withTimeLimit(engine::Task<T> task, engine::Micros limit, std::string message);

  // Ends every wait now; later waits end at once.
  void cancelAll();
  std::size_t pendingCount() const { return shared_->entries.size(); }

 private:
  struct Entry {
    engine::TimerPtr timer;
    std::function<void()> onCancel;
  };
  struct Shared {
    explicit Shared(engine::Scheduler& s) : scheduler(s) {}
    engine::Scheduler& scheduler;
    std::map<std::uint64_t, Entry> entries;
    std::uint64_t nextId = 0;
    bool cancelled = false;
  };

  // Registers a wait; returns its id, or nothing when waits were cancelled
  // (then `onCancel` has already run).
  static std::optional<std::uint64_t> arm(const std::shared_ptr<Shared>& shared, engine::Micros duration,
                                          std::function<void()> onFire, std::function<void()> onCancel);
  static void disarm(const std::shared_ptr<Shared>& shared, std::optional<std::uint64_t> id);
  template <typename T>
  static engine::Task<T> awaitLimited(std::shared_ptr<Shared> shared, std::optional<std::uint64_t> id,
                                      engine::Completer<T> completer);

  std::shared_ptr<Shared> shared_;
};

template <typename T>
engine::Task<T> PendingWaits::withTimeLimit(engine::Task<T> task, engine::Micros limit, std::string message) {
  engine::Completer<T> completer(shared_->scheduler);
  engine::detail::forwardResult(std::move(task), completer);
  auto onFire = [completer, message = std::move(message)]() mutable {
    completer.completeError(std::make_exception_ptr(engine::TimeoutError(message)));
  };
  auto onCancel = [completer]() mutable { completer.completeError(std::make_exception_ptr(WaitCancelled())); };
  auto id = arm(shared_, limit, std::move(onFire), std::move(onCancel));
  return awaitLimited(shared_, id, std::move(completer));
}

template <typename T>
engine::Task<T> PendingWaits::awaitLimited(std::shared_ptr<Shared> shared, std::optional<std::uint64_t> id,
                                           engine::Completer<T> completer) {
  std::exception_ptr failure;
  if constexpr (std::is_void_v<T>) {
    try {
      co_await completer.future();
    } catch (...) {
      failure = std::current_exception();
    }
    disarm(shared, id);
    if (failure) std::rethrow_exception(failure);
  } else {
    std::optional<T> value;
    try {
      value.emplace(co_await completer.future());
    } catch (...) {
      failure = std::current_exception();
    }
    disarm(shared, id);
    if (failure) std::rethrow_exception(failure);
    co_return std::move(*value);
  }
}

}  // namespace tolmira

#pragma once
// Drives a task on the virtual clock and hands back its result, for tests.

#include <exception>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "engine/async/task.h"
#include "engine/testing/virtual_scheduler.h"

namespace engine::testing {

// The state of a task started with `start`: done or not, value, error.
template <typename T>
class TaskProbe {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
  struct State {
    bool done = false;
    std::optional<Stored> value;
    std::exception_ptr error;
  };

 public:
  explicit TaskProbe(Task<T> task) : state_(std::make_shared<State>()) { watch(std::move(task), state_); }

  bool done() const { return state_->done; }
  bool failed() const { return state_->done && state_->error != nullptr; }
  std::exception_ptr error() const { return state_->error; }
  // The value, or the task's error rethrown; throws std::logic_error if still running.
  auto get() const {
    if (!state_->done) throw std::logic_error("task has not finished");
    if (state_->error) std::rethrow_exception(state_->error);
    if constexpr (!std::is_void_v<T>) return *state_->value;
  }
  // The text form of the task's error, or "" when it did not fail.
  std::string errorText() const {
    if (!state_->error) return {};
    try {
      std::rethrow_exception(state_->error);
    } catch (const std::exception& e) {
      return e.what();
    } catch (...) {
      return "unknown error";
    }
  }

 private:
  static Task<void> watch(Task<T> task, std::shared_ptr<State> state) {
    try {
      if constexpr (std::is_void_v<T>) {
        co_await task;
        state->value.emplace();
      } else {
        state->value.emplace(co_await task);
      }
    } catch (...) {
      state->error = std::current_exception();
    }
    state->done = true;
  }
  std::shared_ptr<State> state_;
};

// Runs posted work until the task is done and returns its result (or throws its error).
template <typename T>
auto runTask(VirtualScheduler& scheduler, Task<T> task) {
  TaskProbe<T> probe(std::move(task));
  scheduler.runUntilIdle();
  if (!probe.done()) throw std::logic_error("task is still waiting after all posted work ran");
  return probe.get();
}

}  // namespace engine::testing

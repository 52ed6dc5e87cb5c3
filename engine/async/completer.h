#pragma once
// A value that arrives later. Any number of coroutines may await it; they
// resume after the step that completed it, never inside `complete`.

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/scheduler.h"

namespace engine {

template <typename T = void>
class Completer {
  using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

  struct State {
    explicit State(Scheduler& s) : scheduler(s) {}
    Scheduler& scheduler;
    std::optional<Stored> value;
    std::exception_ptr error;
    std::vector<std::coroutine_handle<>> waiters;
    bool done() const { return value.has_value() || error != nullptr; }
    void resumeWaiters() {
      for (auto handle : std::exchange(waiters, {})) scheduler.post([handle] { handle.resume(); });
    }
  };

 public:
  explicit Completer(Scheduler& scheduler) : state_(std::make_shared<State>(scheduler)) {}

  bool isCompleted() const { return state_->done(); }

  // Completing twice is a programming error upstream; the later value is ignored.
  template <typename U = T>
  requires(!std::is_void_v<U>) void complete(U value) {
    if (state_->done()) return;
    state_->value.emplace(std::move(value));
    state_->resumeWaiters();
  }
  template <typename U = T>
  requires(std::is_void_v<U>) void complete() {
    if (state_->done()) return;
    state_->value.emplace();
    state_->resumeWaiters();
  }
  void completeError(std::exception_ptr error) {
    if (state_->done()) return;
    state_->error = std::move(error);
    state_->resumeWaiters();
  }

  class Awaiter {
   public:
    explicit Awaiter(std::shared_ptr<State> state) : state_(std::move(state)) {}
    bool await_ready() const noexcept { return state_->done(); }
    void await_suspend(std::coroutine_handle<> handle) { state_->waiters.push_back(handle); }
    T await_resume() const {
      if (state_->error) std::rethrow_exception(state_->error);
      if constexpr (!std::is_void_v<T>) return *state_->value;
    }

   private:
    std::shared_ptr<State> state_;
  };

  // Awaitable for the result; each awaiting coroutine gets its own copy.
  Awaiter future() const { return Awaiter(state_); }
  Awaiter operator co_await() const { return future(); }

 private:
  std::shared_ptr<State> state_;
};

}  // namespace engine

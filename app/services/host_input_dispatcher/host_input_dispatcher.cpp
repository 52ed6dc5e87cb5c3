#include "app/services/host_input_dispatcher/host_input_dispatcher.h"

#include <utility>

#include "app/services/state_error.h"
#include "contract/input_event_keys.h"
#include "engine/async/detach.h"

namespace tolmira {

struct HostInputDispatcher::State {
  State(std::shared_ptr<HostBridge> bridge, engine::Scheduler& s, AppliedCallback applied, ErrorCallback error)
      : _bridge(std::move(bridge)), scheduler(s), _onApplied(std::move(applied)), _onError(std::move(error)) {}

  std::shared_ptr<HostBridge> _bridge;
  engine::Scheduler& scheduler;
  AppliedCallback _onApplied;
  ErrorCallback _onError;
  std::deque<QueuedOperation> _queue;
  bool _draining = false;
  bool _closed = false;
};

namespace {

engine::Task<void> awaitCompletion(engine::Completer<void> completer) { co_await completer.future(); }

engine::Task<void> ignoringFailure(engine::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // The caller asked not to hear about it.
  }
}

}  // namespace

bool HostInputDispatcher::QueuedOperation::isMove() const {
  if (!event) return false;
  const engine::Value* action = event->find(contract::input_event::kAction);
  return action && action->isString() && action->asString() == contract::input_event::kMouseMove;
}

HostInputDispatcher::HostInputDispatcher(std::shared_ptr<HostBridge> bridge, engine::Scheduler& scheduler,
                                         AppliedCallback onApplied, ErrorCallback onError)
    : state_(std::make_shared<State>(std::move(bridge), scheduler, std::move(onApplied), std::move(onError))) {}

HostInputDispatcher::~HostInputDispatcher() {
  close();
  // A drain loop still waiting for the host must not call back into an owner that is gone.
  state_->_onApplied = nullptr;
  state_->_onError = nullptr;
}

std::size_t HostInputDispatcher::pendingCount() const { return state_->_queue.size(); }

bool HostInputDispatcher::isDraining() const { return state_->_draining; }

void HostInputDispatcher::add(const engine::ValueMap& event) {
  State& state = *state_;
  if (state._closed) return;
  QueuedOperation operation;
  operation.event = std::make_shared<const engine::ValueMap>(event);
  // The newest unsent position replaces an older one still waiting at the tail.
  if (operation.isMove() && !state._queue.empty() && state._queue.back().isMove()) state._queue.pop_back();
  if (state._queue.size() < kQueueLimit) {
    state._queue.push_back(std::move(operation));
    _startDrain(state_);
    return;
  }
  // Too far behind: report once, drop what waits and let go of everything held.
  if (state._onError) state._onError(std::make_exception_ptr(StateError(kOverflowMessage)));
  engine::detach(ignoringFailure(release()), "releasing remote input");
}

engine::Task<void> HostInputDispatcher::release() {
  State& state = *state_;
  if (state._closed) {
    engine::Completer<void> done(state.scheduler);
    done.complete();
    return awaitCompletion(done);
  }
  _dropQueue(state);
  QueuedOperation operation;
  operation.completer.emplace(state.scheduler);
  engine::Completer<void> completer = *operation.completer;
  state._queue.push_back(std::move(operation));
  _startDrain(state_);
  return awaitCompletion(completer);
}

engine::Task<void> HostInputDispatcher::runAfterRelease(Action action) {
  State& state = *state_;
  engine::Completer<void> completer(state.scheduler);
  if (state._closed) {
    completer.completeError(std::make_exception_ptr(StateError(kClosedMessage)));
    return awaitCompletion(completer);
  }
  _dropQueue(state);
  QueuedOperation operation;
  operation.afterRelease = std::move(action);
  operation.completer = completer;
  state._queue.push_back(std::move(operation));
  _startDrain(state_);
  return awaitCompletion(completer);
}

void HostInputDispatcher::close() {
  state_->_closed = true;
  _dropQueue(*state_);
}

void HostInputDispatcher::_dropQueue(State& state) {
  std::deque<QueuedOperation> dropped = std::exchange(state._queue, {});
  for (auto& operation : dropped) {
    if (!operation.completer) continue;  // input is dropped silently
    if (operation.afterRelease) {
      operation.completer->completeError(std::make_exception_ptr(StateError(kCancelledMessage)));
    } else {
      // A later release takes the place of this one.
      operation.completer->complete();
    }
  }
}

void HostInputDispatcher::_startDrain(const std::shared_ptr<State>& state) {
  if (!state->_draining) engine::detach(_drain(state), "ordered remote input");
}

engine::Task<void> HostInputDispatcher::_execute(std::shared_ptr<State> state, QueuedOperation& operation) {
  if (operation.event) {
    auto injecting = state->_bridge->injectInput(*operation.event);
    co_await std::move(injecting);
    if (state->_onApplied) engine::detach(ignoringFailure(state->_onApplied(operation.event)), "reporting input");
    co_return;
  }
  auto releasing = state->_bridge->releaseInput();
  co_await std::move(releasing);
  if (operation.afterRelease) {
    auto running = operation.afterRelease();
    co_await std::move(running);
  }
  operation.completer->complete();
}

engine::Task<void> HostInputDispatcher::_drain(std::shared_ptr<State> state) {
  if (state->_draining) co_return;
  state->_draining = true;
  while (!state->_queue.empty()) {
    QueuedOperation operation = std::move(state->_queue.front());
    state->_queue.pop_front();
    std::exception_ptr failure;
    try {
      auto executing = _execute(state, operation);
      co_await std::move(executing);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!failure) continue;
    if (operation.completer) {
      operation.completer->completeError(failure);
    } else if (state->_onError) {
      try {
        state->_onError(failure);
      } catch (...) {
        // A failing reporter must not stop the queue.
      }
    }
  }
  state->_draining = false;
}

}  // namespace tolmira

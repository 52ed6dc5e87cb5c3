#pragma once
// Technician input in the order it was produced: one first-in first-out
// queue that hands the host one record at a time and waits for each before
// the next, so a key-up never overtakes its key-down. Consecutive pointer
// moves collapse into the newest, the queue is bounded, and a barrier
// releases every held button and key before running a piece of work.

#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "app/platform/host_bridge.h"
#include "engine/async/completer.h"
#include "engine/async/task.h"
#include "engine/scheduler.h"
#include "engine/value.h"

namespace tolmira {

class HostInputDispatcher {
 public:
  // Told after each record the host applied; its result is not awaited and its failure is ignored.
  using AppliedCallback = std::function<engine::Task<void>(std::shared_ptr<const engine::ValueMap> record)>;
  // Told when an input record fails or the queue overflows.
  using ErrorCallback = std::function<void(std::exception_ptr error)>;
  using Action = std::function<engine::Task<void>()>;

  static constexpr std::size_t kQueueLimit = 256;
  static constexpr const char* kOverflowMessage = "Remote input could not keep up.";
  static constexpr const char* kCancelledMessage = "Ordered remote input was cancelled.";
  static constexpr const char* kClosedMessage = "Remote input is closed.";

  HostInputDispatcher(std::shared_ptr<HostBridge> bridge, engine::Scheduler& scheduler, AppliedCallback onApplied,
                      ErrorCallback onError);
  // Closes the queue; a host call under way finishes on its own.
  ~HostInputDispatcher();
  HostInputDispatcher(const HostInputDispatcher&) = delete;
  HostInputDispatcher& operator=(const HostInputDispatcher&) = delete;

  // Queues one input record; returns at once.
  void add(const engine::ValueMap& event);
  // Drops queued input, then has the host release every held button and key.
  // The operation is queued at once, whether or not the result is awaited.
  engine::Task<void> release();
  // Drops queued input, releases, then runs `action` in queue order. Fails
  // with StateError "Ordered remote input was cancelled." when a later
  // release or `close` drops it first, "Remote input is closed." after `close`.
  engine::Task<void> runAfterRelease(Action action);
  // Drops everything and refuses further work; final.
  void close();

  std::size_t pendingCount() const;
  bool isDraining() const;

 private:
  // One queued operation: input (`event`), release (`completer`) or
  // release-then-run (`afterRelease` and `completer`).
  struct QueuedOperation {
    std::shared_ptr<const engine::ValueMap> event;
    Action afterRelease;
    std::optional<engine::Completer<void>> completer;
    bool isMove() const;
  };
  struct State;

  static void _dropQueue(State& state);
  static void _startDrain(const std::shared_ptr<State>& state);
  static engine::Task<void> _drain(std::shared_ptr<State> state);
  static engine::Task<void> _execute(std::shared_ptr<State> state, QueuedOperation& operation);

  // Shared with the drain loop, which may outlive the dispatcher by one host call.
  std::shared_ptr<State> state_;
};

}  // namespace tolmira

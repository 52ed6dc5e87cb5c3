#pragma once
// Tells the app library, over the engine's lifecycle channel, whether the
// application is in the foreground ("resumed"), visible in the background
// ("inactive") or not seen at all ("hidden").

#include <memory>

#include "engine/channels/lifecycle_channel.h"
#include "engine/channels/messenger.h"
#include "os/window_lifecycle.h"

namespace tolmira::host {

// The state now, from the application's and the window's current state; why
// it changed does not matter.
engine::LifecycleState lifecycleStateOf(const os::WindowLifecycle& lifecycle);

class LifecycleForwarder {
 public:
  // Observes `lifecycle` and schedules the first synchronisation.
  LifecycleForwarder(os::WindowLifecycle& lifecycle, engine::Messenger::Endpoint& host);
  ~LifecycleForwarder();
  LifecycleForwarder(const LifecycleForwarder&) = delete;
  LifecycleForwarder& operator=(const LifecycleForwarder&) = delete;

  // Sends the current state, also when it has not changed.
  void synchronizeLifecycle();

 private:
  // On a later turn, so the state is read once the desktop has finished the
  // change that was reported.
  void scheduleSynchronization();

  os::WindowLifecycle& lifecycle_;
  engine::Messenger::Endpoint& host_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace tolmira::host

#include "host/shell/lifecycle_forwarder.h"

namespace tolmira::host {

engine::LifecycleState lifecycleStateOf(const os::WindowLifecycle& lifecycle) {
  using engine::LifecycleState;
  if (lifecycle.applicationHidden()) return LifecycleState::hidden;
  if (!lifecycle.windowVisible()) return LifecycleState::hidden;
  if (lifecycle.windowMinimised()) return LifecycleState::hidden;
  if (lifecycle.applicationActive()) return LifecycleState::resumed;
  return lifecycle.windowOcclusionVisible() ? LifecycleState::inactive : LifecycleState::hidden;
}

LifecycleForwarder::LifecycleForwarder(os::WindowLifecycle& lifecycle, engine::Messenger::Endpoint& host)
    : lifecycle_(lifecycle), host_(host) {
  lifecycle_.setChangeHandler([this] { scheduleSynchronization(); });
  scheduleSynchronization();
}

LifecycleForwarder::~LifecycleForwarder() { lifecycle_.setChangeHandler({}); }

void LifecycleForwarder::scheduleSynchronization() {
  host_.scheduler().post([this, alive = std::weak_ptr<bool>(alive_)] {
    if (alive.lock()) synchronizeLifecycle();
  });
}

void LifecycleForwarder::synchronizeLifecycle() { engine::sendLifecycleState(host_, lifecycleStateOf(lifecycle_)); }

}  // namespace tolmira::host

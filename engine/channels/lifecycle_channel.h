#pragma once
// The application's lifecycle, sent by the host and observed in the app.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/channels/messenger.h"

namespace engine {

enum class LifecycleState { resumed, inactive, hidden };

std::string_view lifecycleStateName(LifecycleState state);
std::optional<LifecycleState> lifecycleStateFromName(std::string_view name);

inline constexpr const char* kLifecycleChannel = "engine/lifecycle";

// Host side: tells the app library the current state.
void sendLifecycleState(Messenger::Endpoint& host, LifecycleState state);

class LifecycleObserver {
 public:
  virtual ~LifecycleObserver() = default;
  virtual void didChangeAppLifecycleState(LifecycleState state) = 0;
};

// App side: receives states and hands them to the registered observers.
class Lifecycle {
 public:
  explicit Lifecycle(Messenger::Endpoint& app);
  ~Lifecycle();
  Lifecycle(const Lifecycle&) = delete;
  Lifecycle& operator=(const Lifecycle&) = delete;

  void addObserver(LifecycleObserver* observer);
  void removeObserver(LifecycleObserver* observer);
  std::optional<LifecycleState> current() const { return current_; }

 private:
  Messenger::Endpoint& app_;
  std::vector<LifecycleObserver*> observers_;
  std::optional<LifecycleState> current_;
};

}  // namespace engine

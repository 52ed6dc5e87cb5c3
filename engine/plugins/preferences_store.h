#pragma once

#include <optional>
#include <string>

#include "engine/async/task.h"
#include "engine/channels/method_channel.h"

namespace engine::plugins {

// App side of the preferences store.
class PreferencesStore {
 public:
  explicit PreferencesStore(Messenger::Endpoint& app);
  Task<std::optional<std::string>> getString(std::string key) const;
  // Returns whether the entry was saved.
  Task<bool> setString(std::string key, std::string value) const;
  Task<bool> remove(std::string key) const;

 private:
  MethodChannel channel_;
};

}  // namespace engine::plugins

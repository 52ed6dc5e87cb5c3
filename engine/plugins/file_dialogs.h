#pragma once

#include <optional>
#include <string>

#include "engine/async/task.h"
#include "engine/channels/method_channel.h"

namespace engine::plugins {

// App side of the native open and save dialogs; nothing means cancelled.
class FileDialogs {
 public:
  explicit FileDialogs(Messenger::Endpoint& app);
  Task<std::optional<std::string>> openFile(std::string title) const;
  Task<std::optional<std::string>> saveFile(std::string title, std::string suggestedName) const;

 private:
  MethodChannel channel_;
};

}  // namespace engine::plugins

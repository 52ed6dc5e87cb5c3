#pragma once

#include <optional>
#include <string>

#include "engine/async/task.h"
#include "engine/channels/method_channel.h"

namespace engine::plugins {

// App side of the plain-text clipboard; nothing means the clipboard holds no text.
class Clipboard {
 public:
  explicit Clipboard(Messenger::Endpoint& app);
  Task<std::optional<std::string>> getText() const;
  Task<void> setText(std::string text) const;

 private:
  MethodChannel channel_;
};

}  // namespace engine::plugins

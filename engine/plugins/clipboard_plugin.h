#pragma once

#include <QClipboard>
#include <functional>
#include <optional>
#include <string>

#include "engine/channels/method_channel.h"

namespace engine::plugins {

// Where the plain text lives when it is not the toolkit's clipboard.
struct ClipboardStore {
  // The text, or nothing when the clipboard holds none; false when it could
  // not be read.
  std::function<bool(std::optional<std::string>& text)> read;
  // False when the text could not be set.
  std::function<bool(const std::string& text)> write;
};

// Host side of the plain-text clipboard.
class ClipboardPlugin {
 public:
  ClipboardPlugin(Messenger::Endpoint& host, QClipboard* clipboard);
  ClipboardPlugin(Messenger::Endpoint& host, ClipboardStore store);
  ~ClipboardPlugin();

 private:
  MethodChannel channel_;
};

}  // namespace engine::plugins

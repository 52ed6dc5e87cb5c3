#pragma once

#include <QClipboard>

#include "engine/channels/method_channel.h"

namespace engine::plugins {

// Host side of the plain-text clipboard.
class ClipboardPlugin {
 public:
  ClipboardPlugin(Messenger::Endpoint& host, QClipboard* clipboard);
  ~ClipboardPlugin();

 private:
  MethodChannel channel_;
};

}  // namespace engine::plugins

#pragma once
// What a support session is made with: its collaborators, made by the
// application root, and what the toolkit lends it for its whole life.

#include <functional>
#include <memory>
#include <string>

#include "app/platform/host_bridge.h"
#include "app/services/customer_name_store/customer_name_store.h"
#include "app/services/relay_client/relay_client.h"
#include "app/services/text_clipboard/text_clipboard.h"
#include "engine/channels/lifecycle_channel.h"
#include "engine/frame_scheduler.h"
#include "engine/plugins/file_dialogs.h"
#include "engine/scheduler.h"

namespace tolmira {

// The session's collaborators. They are shared so that work a session
// started can finish after the session has gone.
struct SupportHome {
  std::shared_ptr<HostBridge> hostBridge;
  std::shared_ptr<RelayClient> relayClient;
  std::shared_ptr<CustomerNameStore> customerNameStore;
  std::shared_ptr<TextClipboard> clipboard;
};

// What the toolkit lends the session for its whole life.
struct ScreenServices {
  engine::Scheduler& scheduler;
  engine::Lifecycle& lifecycle;
  // Paces the publication of the session's state to whoever draws it.
  engine::FrameScheduler& frames;
  // Capture diagnostic lines, each ending in a line break; standard error when empty.
  std::function<void(const std::string& line)> diagnostics;
  // The native open and save dialogs, behind the engine's plug-in.
  std::shared_ptr<engine::plugins::FileDialogs> fileDialogs;
};

}  // namespace tolmira

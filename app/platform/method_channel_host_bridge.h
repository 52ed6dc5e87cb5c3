#pragma once

#include "app/platform/host_bridge.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/method_channel.h"

namespace tolmira {

// The host bridge over the engine's channels: each operation is one call on
// the host channel, `frames` a subscription to the frames channel. It keeps
// no state of its own, so outstanding calls and streams may outlive it.
class MethodChannelHostBridge final : public HostBridge {
 public:
  explicit MethodChannelHostBridge(engine::Messenger::Endpoint& appSide);

  engine::Task<HostCapabilities> capabilities() override;
  engine::Task<HostPermissions> permissions() override;
  engine::Task<HostPermissions> requestPermissions() override;
  engine::Task<void> startCapture(bool locallyAuthorized, bool unattended) override;
  engine::Task<void> configureStream(engine::ValueMap settings) override;
  engine::Task<void> stopCapture() override;
  engine::Task<void> injectInput(engine::ValueMap event) override;
  engine::Task<void> releaseInput() override;
  engine::Task<void> createDesktopShortcut() override;
  engine::Stream<engine::Bytes> frames() override;

 private:
  engine::Scheduler& scheduler_;
  engine::MethodChannel host_;
  engine::EventChannel frames_;
};

}  // namespace tolmira

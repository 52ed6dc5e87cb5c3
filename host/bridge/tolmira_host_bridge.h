#pragma once
// The host's end of the host channel and the frames channel. It decides
// whether a request is allowed, starts and stops the screen capture, keeps
// the desktop awake while an authorized capture runs, routes remote input to
// the input controller and forwards encoded pictures and capture stops to
// the app library. Every request is answered exactly once.
//
// Everything here runs on the main thread. Work that finishes elsewhere (the
// computer name, capture start, settings, pictures, stop reports) comes back
// through the main queue first. Stale callbacks are recognised by the capture
// generation they were created under.

#include <cstdint>
#include <memory>
#include <optional>

#include "engine/channels/event_channel.h"
#include "engine/channels/method_channel.h"
#include "host/bridge/unattended_status.h"
#include "host/capture/tolmira_screen_capture.h"
#include "host/input/remote_input_controller.h"
#include "os/desktop_services.h"

namespace tolmira::host {

class TolmiraHostBridge final : public engine::StreamHandler {
 public:
  TolmiraHostBridge(engine::Messenger::Endpoint& messenger, os::DesktopServices desktop, UnattendedStatus unattended);
  ~TolmiraHostBridge() override;
  TolmiraHostBridge(const TolmiraHostBridge&) = delete;
  TolmiraHostBridge& operator=(const TolmiraHostBridge&) = delete;

  std::optional<engine::PlatformError> onListen(const engine::Value& arguments, engine::EventSink sink) override;
  void onCancel(const engine::Value& arguments) override;

  // The reason given to the desktop for staying awake.
  static constexpr const char* kActivityReason = "An authorized Tolmira support session is active.";

 private:
  void handle(const engine::MethodCall& call, const engine::MethodResult& result);
  void capabilities(const engine::MethodResult& result);
  engine::ValueMap permissions() const;
  void requestPermissions(const engine::MethodResult& result);
  bool startAuthorized(const engine::Value& arguments) const;
  void startCapture(const engine::MethodResult& result);
  void stopCapture();
  void configureStream(const engine::Value& arguments, const engine::MethodResult& result);
  void injectInput(const engine::Value& arguments, const engine::MethodResult& result);
  void createDesktopShortcut(const engine::MethodResult& result);
  void captureStopped(std::int64_t generation, const os::Error& error);
  void sendPicture(std::int64_t generation, std::vector<std::uint8_t> picture);
  void endActivity();
  RemoteInputController& remoteInput();

  // First, so it outlives everything that uses it.
  os::DesktopServices desktop_;
  UnattendedStatus unattended_;
  engine::MethodChannel methodChannel_;
  engine::EventChannelSource frameChannel_;
  std::optional<engine::EventSink> eventSink_;
  std::shared_ptr<TolmiraScreenCapture> capture_;
  std::int64_t captureGeneration_ = 0;
  // What the last capabilities answer told the app. A desktop with no input
  // path (no XTest, no virtual pointer or keyboard, no remote desktop) offers
  // the screen only; the app then asks for no input and shows the matching
  // consent, so capture starts without it.
  bool remoteControlOffered_ = true;
  std::optional<std::uint32_t> inputDisplayID_;
  std::unique_ptr<os::KeepAwake::Activity> supportActivity_;
  std::unique_ptr<RemoteInputController> remoteInput_;
  // Callbacks hold this weakly and check it, on the main thread, before
  // touching the bridge. Last, so it goes first.
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The bridge on the real Linux desktop. `whileActive`, when given, also
// begins an activity for every authorized capture, beside keeping the
// desktop awake.
std::unique_ptr<TolmiraHostBridge> makeHostBridge(engine::Messenger::Endpoint& messenger, UnattendedStatus unattended,
                                                  std::unique_ptr<os::KeepAwake> whileActive = nullptr);

}  // namespace tolmira::host

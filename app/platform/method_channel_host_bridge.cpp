#include "app/platform/method_channel_host_bridge.h"

#include "app/platform/host_reply_fields.h"
#include "app/platform/picture_stream.h"
#include "contract/host_channel.h"
#include "contract/host_methods.h"
#include "engine/channels/channel_errors.h"

namespace tolmira {
namespace {

namespace method = contract::method;

// The reading steps are free coroutines over the call already sent, so none
// of them touches the bridge after it suspends: a call may outlive the bridge.

template <typename Record>
engine::Task<Record> recordFrom(engine::Task<engine::Value> call, const char* methodName) {
  engine::Value reply = co_await std::move(call);
  co_return Record::fromMap(host_reply::asMap(std::move(reply), methodName));
}

// The host answers these with null; what it answers does not matter, only that it did.
engine::Task<void> completionOf(engine::Task<engine::Value> call) { (void)co_await std::move(call); }

engine::Task<void> completionIgnoringMissingHandler(engine::Task<engine::Value> call) {
  try {
    (void)co_await std::move(call);
  } catch (const engine::MissingHandlerError&) {
    // No input service on this host: nothing can be held down.
  }
}

}  // namespace

MethodChannelHostBridge::MethodChannelHostBridge(engine::Messenger::Endpoint& appSide)
    : scheduler_(appSide.scheduler()),
      host_(appSide, contract::kHostChannel),
      frames_(appSide, contract::kFramesChannel) {}

engine::Task<HostCapabilities> MethodChannelHostBridge::capabilities() {
  return recordFrom<HostCapabilities>(host_.invokeMethod(method::kCapabilities), method::kCapabilities);
}

engine::Task<HostPermissions> MethodChannelHostBridge::permissions() {
  return recordFrom<HostPermissions>(host_.invokeMethod(method::kPermissions), method::kPermissions);
}

engine::Task<HostPermissions> MethodChannelHostBridge::requestPermissions() {
  return recordFrom<HostPermissions>(host_.invokeMethod(method::kRequestPermissions), method::kRequestPermissions);
}

engine::Task<void> MethodChannelHostBridge::startCapture(bool locallyAuthorized, bool unattended) {
  engine::ValueMap arguments;
  arguments.set(contract::start_capture::kLocallyAuthorized, locallyAuthorized);
  arguments.set(contract::start_capture::kUnattended, unattended);
  return completionOf(host_.invokeMethod(method::kStartCapture, std::move(arguments)));
}

engine::Task<void> MethodChannelHostBridge::configureStream(engine::ValueMap settings) {
  return completionOf(host_.invokeMethod(method::kConfigureStream, std::move(settings)));
}

engine::Task<void> MethodChannelHostBridge::stopCapture() {
  return completionOf(host_.invokeMethod(method::kStopCapture));
}

engine::Task<void> MethodChannelHostBridge::injectInput(engine::ValueMap event) {
  return completionOf(host_.invokeMethod(method::kInjectInput, std::move(event)));
}

engine::Task<void> MethodChannelHostBridge::releaseInput() {
  return completionIgnoringMissingHandler(host_.invokeMethod(method::kReleaseInput));
}

engine::Task<void> MethodChannelHostBridge::createDesktopShortcut() {
  return completionOf(host_.invokeMethod(method::kCreateDesktopShortcut));
}

engine::Stream<engine::Bytes> MethodChannelHostBridge::frames() {
  return picturesOf(frames_.receiveBroadcastStream(), scheduler_);
}

}  // namespace tolmira

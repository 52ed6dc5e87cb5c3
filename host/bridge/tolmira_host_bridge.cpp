#include "host/bridge/tolmira_host_bridge.h"

#include <atomic>

#include "contract/capability_keys.h"
#include "contract/frames_events.h"
#include "contract/host_channel.h"
#include "contract/host_errors.h"
#include "contract/host_methods.h"
#include "contract/input_event_keys.h"
#include "contract/permission_keys.h"
#include "host/bridge/computer_name_text.h"
#include "host/bridge/stream_settings_check.h"
#include "host/shortcut/desktop_shortcut.h"
#include "os/launcher_trust.h"

namespace tolmira::host {
namespace {

using engine::Value;
using engine::ValueMap;

void answer(const engine::MethodResult& result, const contract::ErrorReply& reply) {
  result.error(reply.code, reply.message);
}

bool isTrue(const ValueMap& map, const char* key) {
  const Value* value = map.find(key);
  return value && value->isBool() && value->asBool();
}

}  // namespace

TolmiraHostBridge::TolmiraHostBridge(engine::Messenger::Endpoint& messenger, os::DesktopServices desktop,
                                     UnattendedStatus unattended)
    : desktop_(std::move(desktop)),
      unattended_(std::move(unattended)),
      methodChannel_(messenger, contract::kHostChannel),
      frameChannel_(messenger, contract::kFramesChannel) {
  methodChannel_.setMethodCallHandler(
      [this](engine::MethodCall call, engine::MethodResult result) { handle(call, result); });
  frameChannel_.setStreamHandler(this);
  // A run that crashed or was killed may have left the technician's keys
  // and buttons down on the desktop, which keeps them down.
  desktop_.input->releaseHeld();
}

TolmiraHostBridge::~TolmiraHostBridge() {
  methodChannel_.setMethodCallHandler({});
  frameChannel_.setStreamHandler(nullptr);
  stopCapture();
}

std::optional<engine::PlatformError> TolmiraHostBridge::onListen(const Value&, engine::EventSink sink) {
  eventSink_ = std::move(sink);
  return std::nullopt;
}

// The session drops its picture subscription only when support ends (Stop
// support, a lost relay, the window closing), never when a technician merely
// leaves: then a grant held for this support is given back.
void TolmiraHostBridge::onCancel(const Value&) {
  eventSink_.reset();
  desktop_.permissions->giveBack();
}

void TolmiraHostBridge::handle(const engine::MethodCall& call, const engine::MethodResult& result) {
  namespace method = contract::method;
  const std::string& name = call.method;
  if (name == method::kCapabilities) return capabilities(result);
  if (name == method::kPermissions) return result.success(permissions());
  if (name == method::kRequestPermissions) return requestPermissions(result);
  if (name == method::kStartCapture) {
    if (startAuthorized(call.arguments)) return startCapture(result);
    return answer(result, contract::error::kConsentRequired);
  }
  if (name == method::kStopCapture) {
    stopCapture();
    return result.success();
  }
  if (name == method::kReleaseInput) {
    remoteInput().releaseAll();
    return result.success();
  }
  if (name == method::kCreateDesktopShortcut) return createDesktopShortcut(result);
  if (name == method::kConfigureStream) return configureStream(call.arguments, result);
  if (name == method::kInjectInput) return injectInput(call.arguments, result);
  result.notImplemented();
}

void TolmiraHostBridge::capabilities(const engine::MethodResult& result) {
  // Reading the name may touch the disk: off the main thread.
  os::ComputerName& computerName = *desktop_.computerName;
  os::MainQueue& mainQueue = *desktop_.mainQueue;
  std::weak_ptr<int> alive = alive_;
  desktop_.backgroundQueue->post([this, alive, &computerName, &mainQueue, result] {
    mainQueue.post([this, alive, deviceName = deviceNameFrom(computerName.read()), result] {
      if (alive.expired()) return;
      remoteControlOffered_ = desktop_.permissions->inputAllowed();
      namespace key = contract::capability;
      result.success(ValueMap{
          {key::kPlatform, key::kPlatformName},
          {key::kDeviceName, deviceName},
          {key::kScreenShare, true},
          {key::kRemoteControl, remoteControlOffered_},
          {key::kVideoH264, true},
          {key::kUnattended, unattended_.authorizedRun()},
          {key::kUnattendedName, unattended_.deviceName()},
      });
    });
  });
}

ValueMap TolmiraHostBridge::permissions() const {
  ValueMap reply{{contract::permission::kScreenRecording, desktop_.permissions->screenCaptureAllowed()},
                 {contract::permission::kAccessibility, desktop_.permissions->inputAllowed()}};
  // Only where the desktop asks in a dialog of its own, so that a refusal can
  // say where it happened.
  if (desktop_.permissions->askedInDialog()) reply.set(contract::permission::kAskedInDialog, true);
  return reply;
}

void TolmiraHostBridge::requestPermissions(const engine::MethodResult& result) {
  // Where the desktop shows its own dialog the answer waits for the user;
  // elsewhere it comes at once.
  // An answer given during the call is sent from here, as before; a later
  // one comes back through the main queue.
  enum Phase { kAsking, kAnsweredWhileAsking, kAsked };
  auto phase = std::make_shared<std::atomic<int>>(kAsking);
  std::weak_ptr<int> alive = alive_;
  os::MainQueue& mainQueue = *desktop_.mainQueue;
  desktop_.permissions->requestAccess([this, alive, &mainQueue, result, phase] {
    int expected = kAsking;
    if (phase->compare_exchange_strong(expected, kAnsweredWhileAsking)) return;
    mainQueue.post([this, alive, result] {
      if (!alive.expired()) result.success(permissions());
    });
  });
  int expected = kAsking;
  if (!phase->compare_exchange_strong(expected, kAsked)) result.success(permissions());
}

bool TolmiraHostBridge::startAuthorized(const Value& arguments) const {
  if (!arguments.isMap()) return false;
  const ValueMap& map = arguments.asMap();
  if (!map.empty() && isTrue(map, contract::start_capture::kLocallyAuthorized)) return true;
  return isTrue(map, contract::start_capture::kUnattended) && unattended_.authorizedRun();
}

void TolmiraHostBridge::startCapture(const engine::MethodResult& result) {
  if (!desktop_.permissions->screenCaptureAllowed()) return answer(result, contract::error::kScreenRecordingRequired);
  if (remoteControlOffered_ && !desktop_.permissions->inputAllowed())
    return answer(result, contract::error::kAccessibilityRequired);
  if (!supportActivity_) supportActivity_ = desktop_.keepAwake->begin(kActivityReason);
  desktop_.input->releaseHeld();

  const std::int64_t generation = ++captureGeneration_;
  std::weak_ptr<int> alive = alive_;
  os::MainQueue& mainQueue = *desktop_.mainQueue;
  auto onStop = [this, alive, generation, &mainQueue](const os::Error& error) {
    mainQueue.post([this, alive, generation, error] {
      if (!alive.expired()) captureStopped(generation, error);
    });
  };
  auto emitFrame = [this, alive, generation, &mainQueue](std::vector<std::uint8_t> picture) {
    if (picture.size() > contract::frames::kMaxPictureBytes) return;
    mainQueue.post([this, alive, generation, picture = std::move(picture)]() mutable {
      if (!alive.expired()) sendPicture(generation, std::move(picture));
    });
  };
  // A capture this one replaces stops now: nothing listens to it any more,
  // and it must not keep reading the screen.
  if (capture_) capture_->stop();
  capture_ = TolmiraScreenCapture::create(
      {*desktop_.capturer, *desktop_.jpeg, *desktop_.h264, *desktop_.captureQueue, mainQueue}, onStop, emitFrame);

  std::shared_ptr<TolmiraScreenCapture> capture = capture_;
  capture->start([this, alive, generation, capture, result, &mainQueue](std::optional<os::Error> error) {
    mainQueue.post([this, alive, generation, capture, result, error] {
      if (alive.expired()) return;
      if (captureGeneration_ != generation) {
        capture->stop();
        return answer(result, contract::error::kCaptureCancelled);
      }
      if (error) {
        capture_.reset();
        endActivity();
        return result.error(contract::error::kCaptureFailed, error->description);
      }
      inputDisplayID_ = capture->displayID();
      result.success();
    });
  });
}

void TolmiraHostBridge::sendPicture(std::int64_t generation, std::vector<std::uint8_t> picture) {
  if (captureGeneration_ != generation || !capture_ || !eventSink_) return;
  eventSink_->success(Value(std::move(picture)));
}

void TolmiraHostBridge::captureStopped(std::int64_t generation, const os::Error& error) {
  if (captureGeneration_ != generation) return;
  // Nothing stays pressed after a stop nobody asked for.
  if (remoteInput_) remoteInput_->releaseAll();
  inputDisplayID_.reset();
  capture_.reset();
  endActivity();
  namespace frames = contract::frames;
  const bool userStopped = error.domain == frames::kUserStoppedDomain && error.code == frames::kUserStoppedCode;
  if (!eventSink_) return;
  eventSink_->error(userStopped ? frames::kCaptureUserStopped : frames::kCaptureStopped, error.description,
                    ValueMap{{frames::kDetailsDomain, error.domain}, {frames::kDetailsCode, error.code}});
}

void TolmiraHostBridge::endActivity() { supportActivity_.reset(); }

void TolmiraHostBridge::stopCapture() {
  endActivity();
  ++captureGeneration_;
  if (remoteInput_) remoteInput_->releaseAll();
  inputDisplayID_.reset();
  if (std::shared_ptr<TolmiraScreenCapture> capture = std::exchange(capture_, nullptr)) capture->stop();
}

void TolmiraHostBridge::configureStream(const Value& arguments, const engine::MethodResult& result) {
  const std::optional<CaptureSettings> settings = capture_ ? readStreamSettings(arguments) : std::nullopt;
  if (!settings) return answer(result, contract::error::kBadStreamSettings);
  std::weak_ptr<int> alive = alive_;
  os::MainQueue& mainQueue = *desktop_.mainQueue;
  capture_->configure(*settings, [alive, result, &mainQueue](std::optional<os::Error> error) {
    mainQueue.post([alive, result, error] {
      if (alive.expired()) return;
      if (error) return result.error(contract::error::kStreamSettingsFailed, error->description);
      result.success();
    });
  });
}

void TolmiraHostBridge::injectInput(const Value& arguments, const engine::MethodResult& result) {
  if (!capture_ || !desktop_.permissions->inputAllowed()) return answer(result, contract::error::kInputNotAuthorized);
  const bool wellFormed = arguments.isMap() && !arguments.asMap().empty() &&
                          arguments.asMap().find(contract::input_event::kAction) &&
                          arguments.asMap().find(contract::input_event::kAction)->isString();
  if (!wellFormed) return answer(result, contract::error::kBadInputEvent);
  try {
    remoteInput().apply(arguments.asMap());
  } catch (const InvalidRemoteInput& invalid) {
    return result.error(contract::error::kBadRemoteInput.code, invalid.what());
  }
  result.success();
}

void TolmiraHostBridge::createDesktopShortcut(const engine::MethodResult& result) {
  if (auto failure = host::createDesktopShortcut(*desktop_.bundle, *desktop_.userFolders, os::markLauncherTrusted)) {
    return result.error(failure->code, failure->message);
  }
  result.success();
}

RemoteInputController& TolmiraHostBridge::remoteInput() {
  if (!remoteInput_) {
    // Input aims at the display being shared, wherever it is now.
    std::weak_ptr<int> alive = alive_;
    auto bounds = [this, alive]() -> std::optional<os::ScreenRect> {
      if (alive.expired() || !inputDisplayID_) return std::nullopt;
      // The layout the poster last heard, at no extra wait on the display.
      if (const std::vector<os::DisplayInfo>* displays = desktop_.input->displays()) {
        for (const os::DisplayInfo& display : *displays) {
          if (display.id == *inputDisplayID_) return display.bounds;
        }
        return std::nullopt;
      }
      return desktop_.capturer->activeDisplayBounds(*inputDisplayID_);
    };
    remoteInput_ = std::make_unique<RemoteInputController>(bounds, *desktop_.input, desktop_.clipboard.get());
  }
  return *remoteInput_;
}

std::unique_ptr<TolmiraHostBridge> makeHostBridge(engine::Messenger::Endpoint& messenger, UnattendedStatus unattended,
                                                  std::unique_ptr<os::KeepAwake> whileActive) {
  os::DesktopServices desktop = os::makeLinuxDesktopServices(unattended.authorizedRun && unattended.authorizedRun());
  if (whileActive) {
    std::vector<std::unique_ptr<os::KeepAwake>> parts;
    parts.push_back(std::move(desktop.keepAwake));
    parts.push_back(std::move(whileActive));
    desktop.keepAwake = os::combineKeepAwake(std::move(parts));
  }
  return std::make_unique<TolmiraHostBridge>(messenger, std::move(desktop), std::move(unattended));
}

}  // namespace tolmira::host

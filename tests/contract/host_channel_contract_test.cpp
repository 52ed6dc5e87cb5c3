// The host channel's names, keys, error codes, messages and ranges, each
// pinned to the literal of the table it comes from. Both deliverables build
// on these constants; a change here is a change of the channel, which the
// other side would not notice until it fails.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "contract/capability_keys.h"
#include "contract/frames_events.h"
#include "contract/host_channel.h"
#include "contract/host_errors.h"
#include "contract/host_methods.h"
#include "contract/input_event_keys.h"
#include "contract/permission_keys.h"
#include "contract/stream_settings_keys.h"

namespace tolmira::contract {
namespace {

using Pinned = std::vector<std::pair<std::string, std::string>>;  // constant, literal of the table

void expectPinned(const Pinned& rows) {
  for (const auto& [constant, literal] : rows) EXPECT_EQ(constant, literal);
}

TEST(HostChannelContractTest, ChannelAndMethodNames) {
  expectPinned({
      {kHostChannel, "com.tolmira.support/host"},
      {kFramesChannel, "com.tolmira.support/frames"},
      {method::kCapabilities, "capabilities"},
      {method::kPermissions, "permissions"},
      {method::kRequestPermissions, "requestPermissions"},
      {method::kStartCapture, "startCapture"},
      {method::kStopCapture, "stopCapture"},
      {method::kConfigureStream, "configureStream"},
      {method::kInjectInput, "injectInput"},
      {method::kReleaseInput, "releaseInput"},
      {method::kCreateDesktopShortcut, "createDesktopShortcut"},
      {start_capture::kLocallyAuthorized, "locallyAuthorized"},
      {start_capture::kUnattended, "unattended"},
  });
}

TEST(HostChannelContractTest, CapabilityAndPermissionKeys) {
  expectPinned({
      {capability::kPlatform, "platform"},
      {capability::kDeviceName, "deviceName"},
      {capability::kScreenShare, "screenShare"},
      {capability::kRemoteControl, "remoteControl"},
      {capability::kVideoH264, "videoH264"},
      {capability::kUnattended, "unattended"},
      {capability::kUnattendedName, "unattendedName"},
      {capability::kPlatformName, "macos"},
      {capability::kFallbackDeviceName, "Mac"},
      {permission::kScreenRecording, "screenRecording"},
      {permission::kAccessibility, "accessibility"},
  });
}

TEST(HostChannelContractTest, ErrorRepliesAndTheirMessages) {
  const std::vector<std::pair<ErrorReply, std::pair<std::string, std::string>>> replies{
      {error::kConsentRequired, {"consent_required", "Local customer authorization is required."}},
      {error::kScreenRecordingRequired, {"screen_recording_required", "Allow Screen Recording in System Settings."}},
      {error::kAccessibilityRequired, {"accessibility_required", "Allow Accessibility in System Settings."}},
      {error::kCaptureCancelled, {"capture_cancelled", "Support was stopped."}},
      {error::kBadStreamSettings, {"bad_stream_settings", "Invalid picture settings."}},
      {error::kInputNotAuthorized,
       {"input_not_authorized", "Remote input is allowed only during an authorized session."}},
      {error::kBadInputEvent, {"bad_input", "Invalid input event."}},
      {error::kBadRemoteInput, {"bad_input", "Invalid remote input."}},
      {error::kInstallFirst,
       {"install_first", "Move Tolmira Support to Applications, open it there, then create the shortcut."}},
      {error::kDesktopUnavailable, {"desktop_unavailable", "The Desktop folder is unavailable."}},
  };
  for (const auto& [reply, expected] : replies) {
    EXPECT_EQ(reply.code, expected.first);
    EXPECT_EQ(reply.message, expected.second) << expected.first;
  }
  expectPinned({
      {error::kCaptureFailed, "capture_failed"},
      {error::kStreamSettingsFailed, "stream_settings_failed"},
      {error::kShortcutFailed, "shortcut_failed"},
  });
}

TEST(HostChannelContractTest, HostErrorDomainsAndCodes) {
  expectPinned({
      {domain::kCapture, "com.tolmira.support.capture"},
      {domain::kH264, "com.tolmira.support.h264"},
      {domain::kInput, "com.tolmira.support.input"},
      {domain::kShortcut, "com.tolmira.support.shortcut"},
      {domain::kUnattended, "com.tolmira.support.unattended"},
  });
  const std::vector<std::pair<HostError, std::pair<int, std::string>>> errors{
      {capture_error::kNoDisplay, {1, "No display is available to share."}},
      {capture_error::kStopped, {2, "Support was stopped."}},
      {capture_error::kStalled, {3, "ScreenCaptureKit stopped delivering capture samples."}},
  };
  for (const auto& [error, expected] : errors) {
    EXPECT_STREQ(error.domain, "com.tolmira.support.capture");
    EXPECT_EQ(error.code, expected.first);
    EXPECT_EQ(error.description, expected.second);
  }
}

TEST(HostChannelContractTest, FramesEvents) {
  expectPinned({
      {frames::kCaptureUserStopped, "capture_user_stopped"},
      {frames::kCaptureStopped, "capture_stopped"},
      {frames::kDetailsDomain, "domain"},
      {frames::kDetailsCode, "code"},
      {frames::kUserStoppedDomain, "SCStreamErrorDomain"},
  });
  EXPECT_EQ(frames::kUserStoppedCode, -3817);
  EXPECT_EQ(frames::kMaxPictureBytes, 16777216u);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(frames::kH264RecordMagic), 4), "TLH2");
  EXPECT_EQ(frames::kH264RecordHeaderBytes, 12u);
}

TEST(HostChannelContractTest, StreamSettingsKeysValuesAndRanges) {
  namespace keys = stream_settings;
  const std::vector<std::string> inCheckOrder(keys::kKeysInCheckOrder.begin(), keys::kKeysInCheckOrder.end());
  EXPECT_EQ(inCheckOrder, (std::vector<std::string>{"profile", "show_cursor", "codec", "max_width", "max_height", "fps",
                                                    "bitrate_mbps", "jpeg_quality", "queue_depth"}));
  expectPinned({
      {keys::kProfileFast, "fast"},
      {keys::kProfileBalanced, "balanced"},
      {keys::kProfileSharp, "sharp"},
      {keys::kCodecJpeg, "jpeg"},
      {keys::kCodecH264, "h264"},
  });
  struct Range {
    std::string key;
    std::int64_t min;
    std::int64_t max;
    bool operator==(const Range&) const = default;
  };
  std::vector<Range> ranges;
  for (const auto& range : keys::kIntegerRanges) ranges.push_back({range.key, range.min, range.max});
  EXPECT_EQ(ranges, (std::vector<Range>{{"max_width", 640, 4096},
                                        {"max_height", 480, 2304},
                                        {"fps", 5, 60},
                                        {"bitrate_mbps", 1, 20},
                                        {"jpeg_quality", 40, 95},
                                        {"queue_depth", 1, 8}}));
}

TEST(HostChannelContractTest, InputRecordKeysValuesAndLimits) {
  namespace keys = input_event;
  expectPinned({
      {keys::kAction, "action"},
      {keys::kX, "x"},
      {keys::kY, "y"},
      {keys::kButton, "button"},
      {keys::kClickCount, "clickCount"},
      {keys::kDx, "dx"},
      {keys::kDy, "dy"},
      {keys::kKeyCode, "keyCode"},
      {keys::kMouseMove, "mouseMove"},
      {keys::kMouseDown, "mouseDown"},
      {keys::kMouseUp, "mouseUp"},
      {keys::kScroll, "scroll"},
      {keys::kKeyDown, "keyDown"},
      {keys::kKeyUp, "keyUp"},
      {keys::kButtonLeft, "left"},
      {keys::kButtonRight, "right"},
      {keys::kButtonMiddle, "middle"},
  });
  EXPECT_EQ(keys::kMinClickCount, 1);
  EXPECT_EQ(keys::kMaxClickCount, 3);
  EXPECT_EQ(keys::kMaxScrollMagnitude, 10000);
  EXPECT_EQ(keys::kMinKeyCode, 0);
  EXPECT_EQ(keys::kMaxKeyCode, 127);
}

}  // namespace
}  // namespace tolmira::contract

// The host bridge on the real Linux desktop (a private Xvfb), spoken to over
// the real messenger and Qt event loop as the app library does: capabilities,
// permissions, a capture sending H.264 records, input reaching the real
// pointer, and the refusals on a display that cannot be reached.

#include <gtest/gtest.h>

#include "contract/host_channel.h"
#include "engine/channels/channel_errors.h"
#include "engine/channels/method_channel.h"
#include "engine/qt_scheduler.h"
#include "host/bridge/tolmira_host_bridge.h"
#include "tests/integration/event_loop_wait.h"
#include "tests/support/xvfb_server.h"
#include "x11_painter.h"

namespace {

using engine::Value;
using engine::ValueMap;
using namespace std::chrono_literals;

constexpr int kWidth = 1024;
constexpr int kHeight = 640;

struct DesktopBridge : testing::Test {
  static inline std::unique_ptr<tolmira::testing::XvfbServer> server;
  static void SetUpTestSuite() { server = std::make_unique<tolmira::testing::XvfbServer>(kWidth, kHeight); }
  static void TearDownTestSuite() { server.reset(); }

  engine::QtScheduler scheduler;
  engine::Messenger messenger{scheduler};
  std::unique_ptr<tolmira::host::TolmiraHostBridge> bridge =
      tolmira::host::makeHostBridge(messenger.host(), {[] { return false; }, [] { return std::string(); }});
  engine::MethodChannel host{messenger.app(), tolmira::contract::kHostChannel};
  engine::MethodChannel frames{messenger.app(), tolmira::contract::kFramesChannel};
  std::vector<Value> events;

  DesktopBridge() {
    messenger.app().setHandler(tolmira::contract::kFramesChannel,
                               [this](Value message, engine::Messenger::Reply reply) {
                                 events.push_back(std::move(message));
                                 reply(Value());
                               });
  }
  ~DesktopBridge() override {
    bridge.reset();
    tolmira::integration::waitUntil([] { return false; }, 100ms);  // lets queued replies go
  }

  Value call(const std::string& method, Value arguments = {}) {
    return tolmira::integration::awaitTask(host.invokeMethod(method, std::move(arguments)));
  }
  std::string errorCode(const std::string& method, Value arguments = {}) {
    try {
      call(method, std::move(arguments));
    } catch (const engine::PlatformError& e) {
      return e.code();
    }
    return "";
  }
};

TEST_F(DesktopBridge, CapturesSendsH264AndAimsInputAtTheScreen) {
  tolmira::testing::X11Painter painter;
  painter.fill(0, 0, kWidth, kHeight, 0x406080);

  const Value capabilities = call("capabilities");
  EXPECT_EQ(*capabilities.asMap().find("platform"), Value("macos"));
  EXPECT_FALSE(capabilities.asMap().find("deviceName")->asString().empty());
  EXPECT_EQ(call("permissions"), Value(ValueMap{{"screenRecording", true}, {"accessibility", true}}));

  tolmira::integration::awaitTask(frames.invokeMethod("listen"));
  ASSERT_TRUE(call("startCapture", ValueMap{{"locallyAuthorized", true}, {"unattended", false}}).isNull());
  ASSERT_TRUE(call("configureStream", ValueMap{{"profile", "fast"},
                                               {"show_cursor", true},
                                               {"codec", "h264"},
                                               {"max_width", 1920},
                                               {"max_height", 1200},
                                               {"fps", 30},
                                               {"bitrate_mbps", 5},
                                               {"jpeg_quality", 70},
                                               {"queue_depth", 3}})
                  .isNull());
  painter.fill(10, 10, 100, 100, 0xFFFFFF);  // something new to send
  auto isH264 = [](const Value& event) {
    const auto& list = event.asList();
    return list[0] == Value("ok") && list[1].isBytes() && list[1].asBytes().size() > 12 && list[1].asBytes()[0] == 'T';
  };
  ASSERT_TRUE(tolmira::integration::waitUntil([&] { return std::any_of(events.begin(), events.end(), isH264); }, 20s));

  ASSERT_TRUE(call("injectInput", ValueMap{{"action", "mouseMove"}, {"x", 1}, {"y", 1}}).isNull());
  EXPECT_EQ(painter.pointer().x, kWidth - 1);
  EXPECT_EQ(painter.pointer().y, kHeight - 1);
  ASSERT_TRUE(call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 56}}).isNull());
  ASSERT_TRUE(call("stopCapture").isNull());
  EXPECT_EQ(painter.heldKeys(), "") << "stopping released the held Shift";
  EXPECT_EQ(errorCode("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 1}}), "input_not_authorized");
}

TEST_F(DesktopBridge, AnUnreachableDisplayRefusesCaptureAndInput) {
  setenv("DISPLAY", ":65000", 1);  // nothing there, as on a desktop without X
  auto unreachable =
      tolmira::host::makeHostBridge(messenger.host(), {[] { return false; }, [] { return std::string(); }});
  EXPECT_EQ(call("permissions"), Value(ValueMap{{"screenRecording", false}, {"accessibility", false}}));
  EXPECT_EQ(errorCode("startCapture", ValueMap{{"locallyAuthorized", true}}), "screen_recording_required");
  unreachable.reset();
  setenv("DISPLAY", server->display().c_str(), 1);
}

}  // namespace

#pragma once
// The host bridge on a fake desktop, spoken to through a real messenger on
// the virtual clock, as the app library speaks to it. The frames channel's
// events are recorded as they arrive on the app side.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "contract/host_channel.h"
#include "engine/channels/channel_errors.h"
#include "engine/channels/method_channel.h"
#include "engine/testing/run_task.h"
#include "engine/testing/virtual_scheduler.h"
#include "host/bridge/tolmira_host_bridge.h"
#include "os/testing/fake_desktop.h"

namespace bridge_test {

using engine::Value;
using engine::ValueList;
using engine::ValueMap;

// How a call ended.
struct Answer {
  bool done = false;
  std::optional<Value> value;  // success
  std::string code;            // error reply
  std::string message;
  Value details;
  bool notImplemented = false;
  bool missingHandler = false;
};

// One frames event as the app side received it.
struct FramesEvent {
  std::optional<engine::Bytes> picture;
  std::string code;
  std::string message;
  Value details;
};

class PendingCall {
 public:
  explicit PendingCall(engine::Task<Value> task) : probe_(std::move(task)) {}
  Answer answer() const {
    Answer a;
    if (!probe_.done()) return a;
    a.done = true;
    try {
      a.value = probe_.get();
    } catch (const engine::PlatformError& e) {
      a.code = e.code();
      a.message = e.message();
      a.details = e.details();
    } catch (const engine::NotImplementedError&) {
      a.notImplemented = true;
    } catch (const engine::MissingHandlerError&) {
      a.missingHandler = true;
    }
    return a;
  }

 private:
  engine::testing::TaskProbe<Value> probe_;
};

struct BridgeFixture : testing::Test {
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  tolmira::os::testing::FakeDesktop desktop;
  bool authorizedRun = false;
  std::string storedName;
  std::unique_ptr<tolmira::host::TolmiraHostBridge> bridge = std::make_unique<tolmira::host::TolmiraHostBridge>(
      messenger.host(), desktop.services(),
      tolmira::host::UnattendedStatus{[this] { return authorizedRun; }, [this] { return storedName; }});
  engine::MethodChannel host{messenger.app(), tolmira::contract::kHostChannel};
  engine::MethodChannel frames{messenger.app(), tolmira::contract::kFramesChannel};
  std::vector<FramesEvent> events;

  BridgeFixture() {
    messenger.app().setHandler(tolmira::contract::kFramesChannel,
                               [this](Value message, engine::Messenger::Reply reply) {
                                 record(std::move(message));
                                 reply(Value());
                               });
  }
  ~BridgeFixture() override {
    bridge.reset();
    settle();
  }

  // Runs the event loop and the desktop's queues until nothing moves. The
  // fake desktop belongs to the bridge: once the bridge is gone, only the
  // event loop runs.
  void settle() {
    for (int i = 0; i < 50; ++i) {
      scheduler.runUntilIdle();
      if (!bridge) return;
      desktop.runAll();
      if (scheduler.pendingTaskCount() == 0 && desktop.mainQueue->pendingWork() == 0 &&
          desktop.captureQueue->pendingWork() == 0 && desktop.backgroundQueue->pendingWork() == 0) {
        return;
      }
    }
  }

  std::shared_ptr<PendingCall> send(const std::string& method, Value arguments = {}) {
    auto pending = std::make_shared<PendingCall>(host.invokeMethod(method, std::move(arguments)));
    settle();
    return pending;
  }
  Answer call(const std::string& method, Value arguments = {}) { return send(method, std::move(arguments))->answer(); }

  void listen() { ASSERT_TRUE(listenCall("listen").value); }
  void cancel() { ASSERT_TRUE(listenCall("cancel").value); }
  Answer listenCall(const char* method) {
    auto pending = std::make_shared<PendingCall>(frames.invokeMethod(method));
    settle();
    return pending->answer();
  }

  static ValueMap locally() { return {{"locallyAuthorized", true}, {"unattended", false}}; }
  Answer start() { return call("startCapture", locally()); }

  tolmira::os::testing::FakeCaptureStream& stream() { return desktop.capturer->lastStream(); }
  void deliverPicture(std::uint8_t shade = 0x55) {
    stream().deliverPicture(64, 40, shade);
    settle();
  }

  static ValueMap validSettings() {
    return {{"profile", "balanced"}, {"show_cursor", true}, {"codec", "jpeg"},
            {"max_width", 1920},     {"max_height", 1200},  {"fps", 30},
            {"bitrate_mbps", 7},     {"jpeg_quality", 80},  {"queue_depth", 3}};
  }

 private:
  void record(Value message) {
    FramesEvent event;
    const auto& list = message.asList();
    if (list[0] == Value("ok")) {
      event.picture = list[1].asBytes();
    } else {
      event.code = list[1].asString();
      event.message = list[2].asString();
      event.details = list[3];
    }
    events.push_back(std::move(event));
  }
};

inline bool isNull(const Answer& a) { return a.done && a.value && a.value->isNull(); }

}  // namespace bridge_test

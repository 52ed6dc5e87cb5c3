#pragma once
// A real messenger on the virtual clock with a scripted host on its host
// side: the host channel records every call and answers as a test says, the
// frames channel records listen and cancel and keeps the sink.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/method_channel_host_bridge.h"
#include "engine/channels/event_channel.h"
#include "engine/channels/method_channel.h"
#include "engine/testing/run_task.h"

namespace host_bridge_test {

using engine::Value;
using engine::ValueMap;

struct HostCall {
  std::string method;
  Value arguments;
};

class FramesSource : public engine::StreamHandler {
 public:
  std::optional<engine::PlatformError> onListen(const Value&, engine::EventSink eventSink) override {
    requests.push_back("listen");
    sink = eventSink;
    return std::nullopt;
  }
  void onCancel(const Value&) override {
    requests.push_back("cancel");
    sink.reset();
  }
  std::vector<std::string> requests;
  std::optional<engine::EventSink> sink;
};

struct BridgeFixture {
  using Answer = std::function<void(const engine::MethodResult&)>;

  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  // The channel names as the host will register them, spelled out so that a
  // wrong name on the app side shows.
  engine::MethodChannel hostChannel{messenger.host(), "com.tolmira.support/host"};
  engine::EventChannelSource framesChannel{messenger.host(), "com.tolmira.support/frames"};
  FramesSource frames;
  std::vector<HostCall> calls;
  std::map<std::string, Answer> answers;  // methods not listed answer null
  tolmira::MethodChannelHostBridge bridge{messenger.app()};

  explicit BridgeFixture(bool hostHandlesCalls = true) {
    if (hostHandlesCalls) {
      hostChannel.setMethodCallHandler([this](engine::MethodCall call, engine::MethodResult result) {
        calls.push_back({call.method, call.arguments});
        if (auto it = answers.find(call.method); it != answers.end()) {
          it->second(result);
        } else {
          result.success();
        }
      });
    }
    framesChannel.setStreamHandler(&frames);
  }
  ~BridgeFixture() {
    framesChannel.setStreamHandler(nullptr);
    hostChannel.setMethodCallHandler({});
  }

  void reply(const std::string& method, Value result) {
    answers[method] = [result](const engine::MethodResult& r) { r.success(result); };
  }

  // Runs a bridge operation until the host has answered.
  template <typename T>
  engine::testing::TaskProbe<T> run(engine::Task<T> task) {
    engine::testing::TaskProbe<T> probe(std::move(task));
    scheduler.runUntilIdle();
    return probe;
  }
};

// The text form of a probe's failure, "" for success, "still running" if the host never answered.
template <typename T>
std::string outcome(const engine::testing::TaskProbe<T>& probe) {
  if (!probe.done()) return "still running";
  return probe.errorText();
}

}  // namespace host_bridge_test

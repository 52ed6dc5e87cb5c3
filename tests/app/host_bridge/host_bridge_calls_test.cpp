// What each operation sends to the host, and how the host's failures reach the caller.

#include <gtest/gtest.h>

#include "contract/host_errors.h"
#include "host_bridge_fixture.h"

using namespace host_bridge_test;
using tolmira::HostBridge;

namespace {

// Starts one operation; its outcome is read from the fixture afterwards.
using Operation = std::function<std::string(BridgeFixture&)>;

template <typename T>
std::string runOutcome(BridgeFixture& f, engine::Task<T> task) {
  return outcome(f.run(std::move(task)));
}

ValueMap settingsAsTheRelayClientHandsThemOn() {
  // Not in the host's checking order, and with a member the host does not
  // know: the bridge passes the map on exactly as given.
  return ValueMap{{"show_cursor", true}, {"profile", "sharp"}, {"codec", "h264"},    {"max_width", 2880},
                  {"max_height", 1800},  {"fps", 30},          {"bitrate_mbps", 12}, {"jpeg_quality", 90},
                  {"queue_depth", 3},    {"note", Value()}};
}

ValueMap inputRecord() { return ValueMap{{"action", "mouseDown"}, {"x", 1}, {"y", 0.25}, {"timestamp", 1712}}; }

}  // namespace

TEST(HostBridgeCallsTest, EachOperationCallsItsMethodWithTheArgumentItBuilds) {
  struct Case {
    const char* method;
    Operation operation;
    Value arguments;
  };
  const std::vector<Case> cases = {
      {"capabilities", [](BridgeFixture& f) { return runOutcome(f, f.bridge.capabilities()); }, Value()},
      {"permissions", [](BridgeFixture& f) { return runOutcome(f, f.bridge.permissions()); }, Value()},
      {"requestPermissions", [](BridgeFixture& f) { return runOutcome(f, f.bridge.requestPermissions()); }, Value()},
      {"startCapture", [](BridgeFixture& f) { return runOutcome(f, f.bridge.startCapture(true, false)); },
       ValueMap{{"locallyAuthorized", true}, {"unattended", false}}},
      {"startCapture", [](BridgeFixture& f) { return runOutcome(f, f.bridge.startCapture(false, true)); },
       ValueMap{{"locallyAuthorized", false}, {"unattended", true}}},
      {"configureStream",
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.configureStream(settingsAsTheRelayClientHandsThemOn())); },
       settingsAsTheRelayClientHandsThemOn()},
      {"stopCapture", [](BridgeFixture& f) { return runOutcome(f, f.bridge.stopCapture()); }, Value()},
      {"injectInput", [](BridgeFixture& f) { return runOutcome(f, f.bridge.injectInput(inputRecord())); },
       inputRecord()},
      {"releaseInput", [](BridgeFixture& f) { return runOutcome(f, f.bridge.releaseInput()); }, Value()},
      {"createDesktopShortcut", [](BridgeFixture& f) { return runOutcome(f, f.bridge.createDesktopShortcut()); },
       Value()},
  };
  for (const auto& c : cases) {
    BridgeFixture f;
    EXPECT_EQ(c.operation(f), "") << c.method;
    ASSERT_EQ(f.calls.size(), 1u) << c.method;
    EXPECT_EQ(f.calls[0].method, c.method);
    // Value equality compares maps in order, so this also checks the key order.
    EXPECT_EQ(f.calls[0].arguments, c.arguments) << c.method << ": " << f.calls[0].arguments.debugString();
  }
}

TEST(HostBridgeCallsTest, AnOperationWaitsForTheHostsAnswer) {
  BridgeFixture f;
  std::optional<engine::MethodResult> pending;
  f.answers["startCapture"] = [&](const engine::MethodResult& result) { pending = result; };
  auto probe = f.run(f.bridge.startCapture(true, false));
  EXPECT_FALSE(probe.done()) << "completed before the capture was running";
  pending->success();
  f.scheduler.runUntilIdle();
  EXPECT_EQ(outcome(probe), "");
}

TEST(HostBridgeCallsTest, HostErrorRepliesReachTheCallerWithCodeMessageAndDetails) {
  namespace error = tolmira::contract::error;
  struct Case {
    const char* method;
    tolmira::contract::ErrorReply reply;
    Operation operation;
  };
  const std::vector<Case> cases = {
      {"startCapture", error::kConsentRequired,
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.startCapture(false, false)); }},
      {"configureStream", error::kBadStreamSettings,
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.configureStream({})); }},
      {"injectInput", error::kInputNotAuthorized,
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.injectInput(inputRecord())); }},
      {"createDesktopShortcut", error::kInstallFirst,
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.createDesktopShortcut()); }},
      {"stopCapture",
       {"capture_failed", "No display is available to share."},
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.stopCapture()); }},
      {"releaseInput",
       {"bad_input", "Invalid remote input."},
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.releaseInput()); }},
      {"capabilities",
       {"capture_failed", "lookup failed"},
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.capabilities()); }},
      {"requestPermissions",
       {"capture_failed", "prompt failed"},
       [](BridgeFixture& f) { return runOutcome(f, f.bridge.requestPermissions()); }},
  };
  for (const auto& c : cases) {
    BridgeFixture f;
    f.answers[c.method] = [&c](const engine::MethodResult& r) { r.error(c.reply.code, c.reply.message); };
    EXPECT_EQ(c.operation(f), std::string("PlatformException(") + c.reply.code + ", " + c.reply.message + ", null)")
        << c.method;
  }
}

TEST(HostBridgeCallsTest, ErrorDetailsArePassedOnAsTheHostSentThem) {
  BridgeFixture f;
  const Value details = ValueMap{{"domain", "com.tolmira.support.capture"}, {"code", 1}};
  f.answers["startCapture"] = [&](const engine::MethodResult& r) {
    r.error("capture_failed", "No display is available to share.", details);
  };
  auto probe = f.run(f.bridge.startCapture(true, false));
  try {
    probe.get();
    FAIL() << "startCapture did not fail";
  } catch (const engine::PlatformError& e) {
    EXPECT_EQ(e.code(), "capture_failed");
    EXPECT_EQ(e.message(), "No display is available to share.");
    EXPECT_EQ(e.details(), details);
  }
}

// Only "nothing registered" is forgiven, and only for releasing input.
TEST(HostBridgeCallsTest, ReleaseInputAloneCompletesWhenTheHostHasNoHandler) {
  const std::string missing = "MissingPluginException(No implementation found for method ";
  const std::string onHostChannel = " on channel com.tolmira.support/host)";
  struct Case {
    const char* name;
    bool hostHandlesCalls;
    Operation operation;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"releaseInput, no handler", false, [](BridgeFixture& f) { return runOutcome(f, f.bridge.releaseInput()); }, ""},
      {"stopCapture, no handler", false, [](BridgeFixture& f) { return runOutcome(f, f.bridge.stopCapture()); },
       missing + "stopCapture" + onHostChannel},
      {"capabilities, no handler", false, [](BridgeFixture& f) { return runOutcome(f, f.bridge.capabilities()); },
       missing + "capabilities" + onHostChannel},
      {"releaseInput, not implemented", true,
       [](BridgeFixture& f) {
         f.answers["releaseInput"] = [](const engine::MethodResult& r) { r.notImplemented(); };
         return runOutcome(f, f.bridge.releaseInput());
       },
       "NotImplementedException(method releaseInput is not implemented on channel com.tolmira.support/host)"},
  };
  for (const auto& c : cases) {
    BridgeFixture f(c.hostHandlesCalls);
    EXPECT_EQ(c.operation(f), c.expected) << c.name;
  }
}

TEST(HostBridgeCallsTest, CallsOutliveTheBridge) {
  BridgeFixture f;
  f.reply("capabilities", ValueMap{{"deviceName", "Reception PC"}});
  auto bridge = std::make_unique<tolmira::MethodChannelHostBridge>(f.messenger.app());
  engine::testing::TaskProbe<tolmira::HostCapabilities> capabilities(bridge->capabilities());
  engine::testing::TaskProbe<void> release(bridge->releaseInput());
  bridge.reset();
  f.scheduler.runUntilIdle();
  EXPECT_EQ(capabilities.get().deviceName, "Reception PC");
  EXPECT_EQ(outcome(release), "");
}

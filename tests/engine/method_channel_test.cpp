#include "engine/channels/method_channel.h"

#include <gtest/gtest.h>

#include "engine/channels/channel_errors.h"
#include "engine/testing/run_task.h"

using engine::MethodCall;
using engine::MethodChannel;
using engine::MethodResult;
using engine::Value;
using engine::ValueMap;
using engine::testing::TaskProbe;
using engine::testing::VirtualScheduler;

namespace {

struct Fixture {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  MethodChannel host{messenger.host(), "test/channel"};
  MethodChannel app{messenger.app(), "test/channel"};
};

}  // namespace

TEST(MethodChannelTest, RoundTripCarriesArgumentsAndResult) {
  Fixture f;
  f.host.setMethodCallHandler([](MethodCall call, MethodResult result) {
    ASSERT_EQ(call.method, "add");
    const auto& args = call.arguments.asMap();
    result.success(args.find("a")->asInt() + args.find("b")->asInt());
  });
  EXPECT_EQ(engine::testing::runTask(f.scheduler, f.app.invokeMethod("add", ValueMap{{"a", 2}, {"b", 3}})), Value(5));
}

TEST(MethodChannelTest, ReceiverGetsItsOwnCopyAndDeliveryIsAsynchronous) {
  Fixture f;
  Value received;
  bool handled = false;
  f.host.setMethodCallHandler([&](MethodCall call, MethodResult result) {
    handled = true;
    received = call.arguments;
    result.success();
  });
  Value argument = ValueMap{{"text", "original"}};
  TaskProbe<Value> probe(f.app.invokeMethod("store", argument));
  EXPECT_FALSE(handled) << "the handler must not run inside the call";
  argument.asMap().set("text", "changed after sending");
  f.scheduler.runUntilIdle();
  EXPECT_TRUE(probe.done());
  EXPECT_EQ(received, Value(ValueMap{{"text", "original"}}));
}

TEST(MethodChannelTest, EachKindOfFailureIsToldApart) {
  struct Case {
    const char* name;
    std::function<void(MethodResult)> answer;  // empty: no handler registered
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"error reply", [](MethodResult r) { r.error("capture_failed", "No display is available to share."); },
       "PlatformException(capture_failed, No display is available to share., null)"},
      {"not implemented", [](MethodResult r) { r.notImplemented(); },
       "NotImplementedException(method m is not implemented on channel test/channel)"},
      {"result dropped unanswered", [](MethodResult) {},
       "MissingPluginException(No implementation found for method m on channel test/channel)"},
      {"no handler", nullptr, "MissingPluginException(No implementation found for method m on channel test/channel)"},
  };
  for (const auto& c : cases) {
    Fixture f;
    if (c.answer) f.host.setMethodCallHandler([&](MethodCall, MethodResult r) { c.answer(std::move(r)); });
    TaskProbe<Value> probe(f.app.invokeMethod("m"));
    f.scheduler.runUntilIdle();
    EXPECT_EQ(probe.errorText(), c.expected) << c.name;
  }
}

TEST(MethodChannelTest, ErrorReplyKeepsCodeMessageAndDetails) {
  Fixture f;
  f.host.setMethodCallHandler([](MethodCall, MethodResult r) {
    r.error("capture_stopped", "gone", ValueMap{{"code", 3}});
  });
  TaskProbe<Value> probe(f.app.invokeMethod("m"));
  f.scheduler.runUntilIdle();
  try {
    probe.get();
    FAIL() << "expected an error";
  } catch (const engine::PlatformError& e) {
    EXPECT_EQ(e.code(), "capture_stopped");
    EXPECT_EQ(e.message(), "gone");
    EXPECT_EQ(e.details(), Value(ValueMap{{"code", 3}}));
  }
}

TEST(MethodChannelTest, OnlyTheFirstAnswerCounts) {
  Fixture f;
  f.host.setMethodCallHandler([](MethodCall, MethodResult r) {
    MethodResult copy = r;
    copy.success(1);
    r.error("late", "ignored");
  });
  EXPECT_EQ(engine::testing::runTask(f.scheduler, f.app.invokeMethod("m")), Value(1));
}

TEST(MethodChannelTest, ReplyArrivingAfterTheChannelObjectIsGoneStillCompletes) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  MethodChannel(messenger.host(), "c").setMethodCallHandler([](MethodCall, MethodResult r) { r.success("ok"); });
  auto caller = std::make_unique<MethodChannel>(messenger.app(), "c");
  TaskProbe<Value> probe(caller->invokeMethod("m"));
  caller.reset();
  scheduler.runUntilIdle();
  EXPECT_EQ(probe.get(), Value("ok"));
}

#include "engine/channels/event_channel.h"

#include <gtest/gtest.h>

#include "engine/testing/virtual_scheduler.h"

using engine::EventSink;
using engine::Value;
using engine::testing::VirtualScheduler;

namespace {

class RecordingSource : public engine::StreamHandler {
 public:
  std::optional<engine::PlatformError> onListen(const Value&, EventSink sink) override {
    calls.push_back("listen");
    this->sink = sink;
    return std::nullopt;
  }
  void onCancel(const Value&) override {
    calls.push_back("cancel");
    sink.reset();
  }
  std::vector<std::string> calls;
  std::optional<EventSink> sink;
};

struct StreamFixture {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  RecordingSource source;
  engine::EventChannelSource host{messenger.host(), "test/events"};
  engine::EventChannel app{messenger.app(), "test/events"};
  StreamFixture() { host.setStreamHandler(&source); }
  ~StreamFixture() { host.setStreamHandler(nullptr); }
};

}  // namespace

TEST(EventChannelTest, ListenOnFirstSubscriberCancelOnLast) {
  StreamFixture f;
  auto stream = f.app.receiveBroadcastStream();
  auto first = stream.listen([](const Value&) {});
  auto second = stream.listen([](const Value&) {});
  f.scheduler.runUntilIdle();
  EXPECT_EQ(f.source.calls, (std::vector<std::string>{"listen"}));
  first.cancel();
  second.cancel();
  f.scheduler.runUntilIdle();
  EXPECT_EQ(f.source.calls, (std::vector<std::string>{"listen", "cancel"}));
}

TEST(EventChannelTest, DataAndErrorEventsArriveInOrderAndErrorsDoNotEndTheStream) {
  StreamFixture f;
  std::vector<std::string> seen;
  auto subscription = f.app.receiveBroadcastStream().listen([&](const Value& v) { seen.push_back(v.debugString()); },
                                                            [&](std::exception_ptr error) {
                                                              try {
                                                                std::rethrow_exception(error);
                                                              } catch (const engine::PlatformError& e) {
                                                                seen.push_back("error " + e.code());
                                                              }
                                                            });
  f.scheduler.runUntilIdle();
  ASSERT_TRUE(f.source.sink);
  f.source.sink->success(engine::Bytes{1, 2, 3});
  f.source.sink->error("capture_stopped", "stopped", engine::ValueMap{{"code", 3}});
  f.source.sink->success("after");
  f.scheduler.runUntilIdle();
  EXPECT_EQ(seen, (std::vector<std::string>{"<3 bytes>", "error capture_stopped", "\"after\""}));
}

TEST(EventChannelTest, ListenWithoutASourceSurfacesAsAnErrorEvent) {
  VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::EventChannel app{messenger.app(), "nobody/home"};
  int errors = 0;
  auto subscription = app.receiveBroadcastStream().listen([](const Value&) {}, [&](std::exception_ptr) { ++errors; });
  scheduler.runUntilIdle();
  EXPECT_EQ(errors, 1);
}

TEST(EventChannelTest, LargeBytesCrossWithoutBeingCopiedByTheChannel) {
  StreamFixture f;
  const std::uint8_t* received = nullptr;
  auto subscription = f.app.receiveBroadcastStream().listen([&](const Value& v) { received = v.asBytes().data(); });
  f.scheduler.runUntilIdle();
  engine::Bytes picture(4 << 20, 0xAB);
  const auto* sent = picture.data();
  f.source.sink->success(std::move(picture));
  f.scheduler.runUntilIdle();
  EXPECT_EQ(received, sent);
}

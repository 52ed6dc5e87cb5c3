// The stream of encoded pictures over the frames channel.

#include <gtest/gtest.h>

#include "host_bridge_fixture.h"

using namespace host_bridge_test;

namespace {

// "<n bytes>", as the engine shows byte arrays. Built by appends: g++ 12 at
// -O3 warns falsely about "<" + std::string.
std::string bytesLabel(const engine::Bytes& picture) {
  std::string label = "<";
  label += std::to_string(picture.size());
  label += " bytes>";
  return label;
}

// What one subscriber saw, in order: "<n bytes>" for a picture, "error ..." for an error event.
struct Seen {
  std::vector<std::string> events;
  std::vector<engine::Bytes> pictures;
  std::vector<const std::uint8_t*> addresses;

  engine::Subscription subscribe(const engine::Stream<engine::Bytes>& stream) {
    return stream.listen(
        [this](const engine::Bytes& picture) {
          events.push_back(bytesLabel(picture));
          pictures.push_back(picture);
          addresses.push_back(picture.data());
        },
        [this](std::exception_ptr error) {
          try {
            std::rethrow_exception(error);
          } catch (const engine::PlatformError& e) {
            events.push_back("error " + e.code() + " / " + e.message() + " / " + e.details().debugString());
          } catch (const std::exception& e) {
            events.push_back(std::string("other error ") + e.what());
          }
        });
  }
};

const engine::Bytes kJpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10};
const engine::Bytes kH264 = {'T', 'L', 'H', '2', 1, 0, 0x07, 0x80, 0x04, 0xB0, 0, 0, 0, 0, 0, 1, 0x67};

}  // namespace

TEST(HostBridgeFramesTest, FirstSubscriberListensAndTheLastToLeaveCancels) {
  BridgeFixture f;
  auto stream = f.bridge.frames();
  f.scheduler.runUntilIdle();
  EXPECT_TRUE(f.frames.requests.empty()) << "listened before anybody subscribed";
  Seen a, b;
  auto first = a.subscribe(stream);
  auto second = b.subscribe(stream);
  f.scheduler.runUntilIdle();
  EXPECT_EQ(f.frames.requests, (std::vector<std::string>{"listen"}));
  first.cancel();
  f.scheduler.runUntilIdle();
  EXPECT_EQ(f.frames.requests, (std::vector<std::string>{"listen"})) << "cancelled while a subscriber remained";
  second.cancel();
  f.scheduler.runUntilIdle();
  EXPECT_EQ(f.frames.requests, (std::vector<std::string>{"listen", "cancel"}));
}

TEST(HostBridgeFramesTest, PicturesPassUnchangedAndOnlyPicturesPass) {
  BridgeFixture f;
  Seen seen;
  auto subscription = seen.subscribe(f.bridge.frames());
  f.scheduler.runUntilIdle();
  ASSERT_TRUE(f.frames.sink);
  f.frames.sink->success(kJpeg);
  f.frames.sink->success("not a picture");
  f.frames.sink->success(Value());
  f.frames.sink->success(ValueMap{{"bytes", kJpeg}});
  f.frames.sink->success(engine::ValueList{Value(kJpeg)});
  f.frames.sink->success(7);
  f.frames.sink->success(kH264);
  f.frames.sink->success(engine::Bytes{});
  f.scheduler.runUntilIdle();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"<6 bytes>", "<17 bytes>", "<0 bytes>"}));
  EXPECT_EQ(seen.pictures, (std::vector<engine::Bytes>{kJpeg, kH264, {}}));
}

TEST(HostBridgeFramesTest, APictureCrossesWithoutBeingCopied) {
  BridgeFixture f;
  Seen seen;
  auto subscription = seen.subscribe(f.bridge.frames());
  f.scheduler.runUntilIdle();
  engine::Bytes picture(4 << 20, 0x5A);
  picture.front() = 0xFF;
  picture[1] = 0xD8;
  const engine::Bytes expected = picture;
  const std::uint8_t* sent = picture.data();
  f.frames.sink->success(std::move(picture));
  f.scheduler.runUntilIdle();
  ASSERT_EQ(seen.addresses.size(), 1u);
  EXPECT_EQ(seen.addresses[0], sent) << "the picture was copied on its way";
  EXPECT_TRUE(seen.pictures[0] == expected);
}

TEST(HostBridgeFramesTest, EverySubscriberOfAStreamGetsEachPicture) {
  BridgeFixture f;
  auto stream = f.bridge.frames();
  Seen a, b;
  auto first = a.subscribe(stream);
  auto second = b.subscribe(stream);
  f.scheduler.runUntilIdle();
  f.frames.sink->success(kJpeg);
  f.scheduler.runUntilIdle();
  EXPECT_EQ(a.pictures, (std::vector<engine::Bytes>{kJpeg}));
  EXPECT_EQ(b.pictures, (std::vector<engine::Bytes>{kJpeg}));
}

TEST(HostBridgeFramesTest, CaptureStopsArriveAsErrorEventsAndTheStreamStaysOpen) {
  BridgeFixture f;
  Seen seen;
  auto subscription = seen.subscribe(f.bridge.frames());
  f.scheduler.runUntilIdle();
  f.frames.sink->success(kJpeg);
  f.frames.sink->error("capture_user_stopped", "The user stopped sharing.",
                       ValueMap{{"domain", "SCStreamErrorDomain"}, {"code", -3817}});
  f.frames.sink->success(kH264);
  f.frames.sink->error("capture_stopped", "ScreenCaptureKit stopped delivering capture samples.",
                       ValueMap{{"domain", "com.tolmira.support.capture"}, {"code", 3}});
  f.frames.sink->success(kJpeg);
  f.scheduler.runUntilIdle();
  EXPECT_EQ(seen.events,
            (std::vector<std::string>{
                "<6 bytes>",
                "error capture_user_stopped / The user stopped sharing. / {\"domain\": \"SCStreamErrorDomain\", "
                "\"code\": -3817}",
                "<17 bytes>",
                "error capture_stopped / ScreenCaptureKit stopped delivering capture samples. / {\"domain\": "
                "\"com.tolmira.support.capture\", \"code\": 3}",
                "<6 bytes>"}));
  EXPECT_TRUE(subscription.isActive());
  EXPECT_EQ(f.frames.requests, (std::vector<std::string>{"listen"}));
}

TEST(HostBridgeFramesTest, EachReadIsANewStreamThatListensAgain) {
  BridgeFixture f;
  Seen firstSession, secondSession;
  auto first = firstSession.subscribe(f.bridge.frames());
  f.scheduler.runUntilIdle();
  first.cancel();
  f.scheduler.runUntilIdle();
  auto second = secondSession.subscribe(f.bridge.frames());
  f.scheduler.runUntilIdle();
  EXPECT_EQ(f.frames.requests, (std::vector<std::string>{"listen", "cancel", "listen"}));
  ASSERT_TRUE(f.frames.sink);
  f.frames.sink->success(kJpeg);
  f.scheduler.runUntilIdle();
  EXPECT_TRUE(firstSession.events.empty());
  EXPECT_EQ(secondSession.events, (std::vector<std::string>{"<6 bytes>"}));
}

TEST(HostBridgeFramesTest, AStreamOutlivesTheBridgeAndItsOwnHandle) {
  BridgeFixture f;
  Seen seen;
  engine::Subscription subscription;
  {
    tolmira::MethodChannelHostBridge bridge(f.messenger.app());
    subscription = seen.subscribe(bridge.frames());
  }
  f.scheduler.runUntilIdle();
  ASSERT_TRUE(f.frames.sink);
  f.frames.sink->success(kJpeg);
  f.scheduler.runUntilIdle();
  EXPECT_EQ(seen.events, (std::vector<std::string>{"<6 bytes>"}));
  subscription.cancel();
  f.scheduler.runUntilIdle();
  EXPECT_EQ(f.frames.requests, (std::vector<std::string>{"listen", "cancel"}));
}

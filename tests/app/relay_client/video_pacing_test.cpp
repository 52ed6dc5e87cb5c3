#include <gmock/gmock.h>

#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

// A frame whose first byte names it, so the test can tell which one was sent.
engine::Bytes frameNumbered(std::uint8_t number, std::size_t size = 1000) {
  engine::Bytes frame(size, 0xAB);
  frame[0] = number;
  return frame;
}

class VideoPacingTest : public RelayClientTest {
 protected:
  struct Sent {
    std::int64_t atMicros;
    std::int64_t sequence;
    std::uint8_t frame;
  };

  FakeRelaySocket& connectWithTechnician(bool videoAck = true) {
    FakeRelaySocket& socket = connect(enrollment(videoAck));
    receive("technician.connected");
    return socket;
  }
  void offer(engine::Bytes frame) { engine::testing::runTask(scheduler, client->sendFrame(std::move(frame))); }
  // Moves the clock, noting every video packet at the virtual time it left.
  void advance(engine::Micros by, engine::Micros step = 1ms) {
    for (engine::Micros done{0}; done < by; done += step) {
      scheduler.advance(step);
      collect();
    }
  }
  void collect() {
    auto& binaries = connector_->latest().sentBinaries;
    for (; collected_ < binaries.size(); ++collected_) {
      const auto& packet = binaries[collected_];
      std::int64_t sequence = 0;
      for (int i = 8; i < 16; ++i) sequence = (sequence << 8) | packet[static_cast<std::size_t>(i)];
      sent.push_back(Sent{scheduler.monotonicMicros(), sequence, packet.size() > 16 ? packet[16] : std::uint8_t{0}});
    }
  }
  void ack(std::int64_t sequence) { receive("video.ack", {{"sequence", sequence}}); }

  std::vector<Sent> sent;

 private:
  std::size_t collected_ = 0;
};

TEST_F(VideoPacingTest, WithoutAcknowledgementsFramesLeaveAtMostEveryHundredMillisecondsAndAlwaysTheNewest) {
  connectWithTechnician(/*videoAck=*/false);
  const std::int64_t start = scheduler.monotonicMicros();
  offer(frameNumbered(1));
  settle();
  collect();
  advance(10ms);
  for (std::uint8_t n = 2; n <= 100; ++n) {
    offer(frameNumbered(n));
    advance(10ms);
  }

  ASSERT_GE(sent.size(), 9u);
  EXPECT_EQ(sent[0].frame, 1);
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_GE(sent[i].atMicros - sent[i - 1].atMicros, 100000) << i;
    // The frame sent is the newest on hand at that moment: one per 10 ms.
    EXPECT_EQ(sent[i].frame, static_cast<std::uint8_t>((sent[i].atMicros - start) / 10000)) << i;
  }
}

// Without acknowledgements nothing else holds frames back on a slow uplink:
// a frame due while the socket is over its bound waits, in 2 ms steps.
TEST_F(VideoPacingTest, WithoutAcknowledgementsAFrameWaitsForRoomInTheSocket) {
  FakeRelaySocket& socket = connectWithTechnician(/*videoAck=*/false);
  socket.queued = kMaxQueuedBytes + 1;
  offer(frameNumbered(1));
  advance(1s);
  EXPECT_TRUE(sent.empty());
  offer(frameNumbered(2));
  socket.queued = kMaxQueuedBytes;
  advance(2ms);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].frame, 2) << "still only the newest frame";
}

TEST_F(VideoPacingTest, WithAcknowledgementsTheFrameInFlightIsTheOnlyLimit) {
  FakeRelaySocket& socket = connectWithTechnician();
  socket.queued = kMaxQueuedBytes + 1;
  offer(frameNumbered(1));
  settle();
  collect();
  EXPECT_EQ(sent.size(), 1u);
}

TEST_F(VideoPacingTest, AnEarlyAcknowledgementStillWaitsForTheFrameInterval) {
  connectWithTechnician();
  receive("stream.configure", {{"profile", "balanced"}, {"show_cursor", false}, {"fps", 30}});
  offer(frameNumbered(1));
  settle();
  collect();
  ASSERT_EQ(sent.size(), 1u);
  offer(frameNumbered(2));
  advance(5ms);
  ack(sent[0].sequence);
  advance(40ms, engine::Micros(1));

  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].atMicros - sent[0].atMicros, 33334);
  EXPECT_EQ(sent[1].frame, 2);
}

TEST_F(VideoPacingTest, OneFrameInFlightUntilItsAcknowledgement) {
  connectWithTechnician();
  offer(frameNumbered(1));
  settle();
  for (std::uint8_t n = 2; n <= 30; ++n) {
    offer(frameNumbered(n));
    advance(10ms);
  }
  ASSERT_EQ(sent.size(), 1u);
  receive("video.ack", {{"sequence", sent[0].sequence + 1}});
  receive("video.ack", {{"sequence", std::to_string(sent[0].sequence)}});
  advance(100ms);
  EXPECT_EQ(sent.size(), 1u) << "only the awaited sequence, as a number, releases the next frame";

  receive("video.ack", {{"sequence", static_cast<double>(sent[0].sequence)}});
  advance(100ms);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].frame, 30);
}

TEST_F(VideoPacingTest, ALargeFrameOccupiesTheLinkForItsSizeAndGetsALongerTimeout) {
  connectWithTechnician();
  receive("stream.configure", {{"profile", "fast"}, {"show_cursor", true}});
  offer(frameNumbered(1, 4194304));
  settle();
  collect();
  ASSERT_EQ(sent.size(), 1u);
  offer(frameNumbered(2, 1000));
  ack(sent[0].sequence);
  advance(499ms);
  EXPECT_EQ(sent.size(), 1u);
  advance(1ms);
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].atMicros - sent[0].atMicros, 500000);

  offer(frameNumbered(3, 4194304));
  ack(sent[1].sequence);
  advance(20ms, engine::Micros(1));
  ASSERT_EQ(sent.size(), 3u);
  const std::int64_t timeoutAt = sent[2].atMicros + 148'000'000;
  scheduler.advance(engine::Micros(timeoutAt - 1 - scheduler.monotonicMicros()));
  EXPECT_THAT(log->of<relay_event::RelayDisconnected>(), IsEmpty());
  scheduler.advance(engine::Micros(1));
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(),
              ElementsAre("The secure connection stopped responding. Please start support again."));
  EXPECT_TRUE(connector_->latest().closeCodes.empty()) << "the session decides what to do";
}

TEST_F(VideoPacingTest, SmallFramesWaitSixtySecondsForTheirAcknowledgement) {
  connectWithTechnician();
  offer(frameNumbered(1, 102400));
  settle();
  scheduler.advance(60s - 1ms);
  EXPECT_THAT(log->of<relay_event::RelayDisconnected>(), IsEmpty());
  scheduler.advance(1ms);
  EXPECT_EQ(log->of<relay_event::RelayDisconnected>().size(), 1u);
}

TEST_F(VideoPacingTest, AStillJpegPictureIsRepeatedOncePerSecondAfterItsAcknowledgement) {
  connectWithTechnician();
  offer(frameNumbered(1));
  settle();
  collect();
  for (int i = 0; i < 3; ++i) {
    ack(sent.back().sequence);
    advance(1000ms);
  }
  ASSERT_EQ(sent.size(), 4u);
  for (std::size_t i = 1; i < sent.size(); ++i) {
    EXPECT_EQ(sent[i].atMicros - sent[i - 1].atMicros, 1000000);
    EXPECT_EQ(sent[i].frame, 1);
  }
}

TEST_F(VideoPacingTest, AnH264FrameIsNeverSentTwice) {
  connectWithTechnician();
  receive("stream.configure", {{"profile", "sharp"}, {"show_cursor", true}, {"codec", "h264"}});
  offer(frameNumbered(1));
  settle();
  collect();
  ack(sent[0].sequence);
  advance(5s, 10ms);
  EXPECT_EQ(sent.size(), 1u);
  offer(frameNumbered(2));
  advance(10ms);
  EXPECT_EQ(sent.size(), 2u);
}

TEST_F(VideoPacingTest, FramesWaitForATechnicianAndOnlyTheNewestIsKept) {
  connect();
  for (std::uint8_t n = 1; n <= 5; ++n) offer(frameNumbered(n));
  advance(1s, 100ms);
  EXPECT_THAT(sent, IsEmpty());

  receive("technician.connected");
  settle();
  collect();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].frame, 5);

  receive("technician.disconnected");
  advance(2s, 100ms);
  EXPECT_EQ(sent.size(), 1u) << "nothing goes out without a technician, acknowledged or not";
  receive("technician.connected");
  settle();
  collect();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[1].frame, 5) << "the kept frame goes to the returning technician at once";
}

TEST_F(VideoPacingTest, EmptyFramesAndFramesWithoutAConnectionAreIgnored) {
  offer(frameNumbered(1));  // no socket yet
  connectWithTechnician();
  offer(engine::Bytes{});
  advance(1s, 100ms);
  EXPECT_THAT(sent, IsEmpty());
}

TEST_F(VideoPacingTest, AcknowledgementsAreIgnoredWhenTheEnrollmentDidNotGrantThem) {
  connectWithTechnician(/*videoAck=*/false);
  offer(frameNumbered(1));
  settle();
  collect();
  ack(sent[0].sequence);
  offer(frameNumbered(2));
  advance(99ms);
  EXPECT_EQ(sent.size(), 1u);
  advance(1ms);
  EXPECT_EQ(sent.size(), 2u);
  scheduler.advance(600s);
  EXPECT_THAT(log->of<relay_event::RelayDisconnected>(), IsEmpty()) << "no acknowledgement time-out either";
}

TEST_F(VideoPacingTest, AnOversizedFrameReportsItsErrorAndTheLossWithoutTakingANumber) {
  FakeRelaySocket& socket = connectWithTechnician();
  offer(engine::Bytes(16777217, 1));
  settle();

  EXPECT_THAT(log->textsOf<relay_event::TechnicianStatus>(),
              ElementsAre("ProtocolException: video frame exceeds 16777216 bytes"));
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(),
              ElementsAre("The secure connection ended. Please start support again."));
  EXPECT_THAT(socket.sentBinaries, IsEmpty());
  engine::testing::runTask(scheduler, client->sendChat("still numbered"));
  EXPECT_EQ(socket.sentMessages().back()["sequence"], 1);

  offer(frameNumbered(2));
  advance(2s, 100ms);
  EXPECT_THAT(socket.sentBinaries, IsEmpty()) << "the pacer stays idle after a loss";
}

TEST_F(VideoPacingTest, ASocketClosedUnderTheFrameReportsNotConnected) {
  FakeRelaySocket& socket = connectWithTechnician();
  socket.dropSilently();
  offer(frameNumbered(1));
  settle();
  EXPECT_THAT(log->textsOf<relay_event::TechnicianStatus>(), ElementsAre("Bad state: relay is not connected"));
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(),
              ElementsAre("The secure connection ended. Please start support again."));
}

TEST_F(VideoPacingTest, ANewConnectionStartsPacingAfresh) {
  connectWithTechnician();
  receive("stream.configure", {{"profile", "sharp"}, {"show_cursor", true}, {"codec", "h264"}, {"fps", 5}});
  offer(frameNumbered(1));
  settle();
  connectWithTechnician();
  offer(frameNumbered(2));
  settle();
  collect();
  ASSERT_EQ(sent.size(), 1u) << "the new socket's first frame";
  ack(sent[0].sequence);
  advance(50ms, engine::Micros(500));
  offer(frameNumbered(3));
  advance(1ms);
  EXPECT_EQ(sent.size(), 2u) << "50 ms interval, not the 200 ms of the old settings";
  ack(sent[1].sequence);
  advance(1s + 50ms, 10ms);
  EXPECT_EQ(sent.size(), 3u) << "JPEG again: the still picture is repeated";
}

}  // namespace
}  // namespace tolmira::testing

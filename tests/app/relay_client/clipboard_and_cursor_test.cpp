#include <gmock/gmock.h>

#include <cmath>

#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

const std::string kClipboardRequestId = "0123456789abcdefABCDEF_-ghijklmn";

class ClipboardAndCursorSendTest : public RelayClientTest {};

TEST_F(ClipboardAndCursorSendTest, AnswersGoOutWithTheirMembersInOrder) {
  connect();
  engine::testing::runTask(scheduler, client->sendClipboardData(kClipboardRequestId, std::string(65536, 'c')));
  engine::testing::runTask(scheduler, client->sendClipboardResult(kClipboardRequestId, false, "write_failed"));

  const auto data = sentOfType("clipboard.data");
  ASSERT_EQ(data.size(), 1u);
  EXPECT_EQ(data[0]["payload"].dump(),
            R"({"id":")" + kClipboardRequestId + R"(","text":")" + std::string(65536, 'c') + "\"}");
  const auto result = sentOfType("clipboard.result");
  ASSERT_EQ(result.size(), 1u);
  EXPECT_EQ(result[0]["payload"].dump(), R"({"id":")" + kClipboardRequestId + R"(","ok":false,"code":"write_failed"})");

  TaskProbe<void> tooLarge(client->sendClipboardData(kClipboardRequestId, std::string(65537, 'c')));
  EXPECT_EQ(tooLarge.errorText(), "ProtocolException: clipboard text is larger than 64 KiB");
  TaskProbe<void> badId(client->sendClipboardResult("x", true, "ok"));
  EXPECT_EQ(badId.errorText(), "ProtocolException: clipboard result is invalid");
  EXPECT_EQ(connector_->latest().sentTexts.size(), 3u) << "rejected arguments send nothing";
}

TEST_F(ClipboardAndCursorSendTest, CursorPositionsGoOutOnlyToAPresentTechnicianOnAGrantedChannel) {
  connect();
  engine::testing::runTask(scheduler, client->sendCursorPosition(true, 7, -3));  // no technician: silently nothing
  receive("technician.connected");
  engine::testing::runTask(scheduler, client->sendCursorPosition(true, 1, 0.5));
  TaskProbe<void> outside(client->sendCursorPosition(true, 1.5, 0.5));
  TaskProbe<void> notFinite(client->sendCursorPosition(true, std::nan(""), 0.5));

  EXPECT_EQ(outside.errorText(), "ProtocolException: cursor position is invalid");
  EXPECT_EQ(notFinite.errorText(), "ProtocolException: cursor position is invalid");
  const auto sent = sentOfType("cursor.position");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["payload"].dump(), R"({"x":1.0,"y":0.5,"visible":true})");

  connect(enrollment(/*videoAck=*/true, /*cursorChannel=*/false));
  receive("technician.connected");
  engine::testing::runTask(scheduler, client->sendCursorPosition(true, 0.5, 0.5));
  EXPECT_TRUE(sentOfType("cursor.position").empty()) << "the channel was not granted";
}

// Echoed positions never pile up on a backed-up socket: the newest one waits
// for room and goes out alone, and only while the technician is there.
TEST_F(ClipboardAndCursorSendTest, BehindABackedUpSocketOnlyTheNewestPositionWaits) {
  connect();
  receive("technician.connected");
  FakeRelaySocket& socket = connector_->latest();
  socket.queued = kMaxQueuedBytes + 1;
  for (const double x : {0.1, 0.2, 0.3}) engine::testing::runTask(scheduler, client->sendCursorPosition(true, x, 0.5));
  scheduler.advance(50ms);
  EXPECT_TRUE(sentOfType("cursor.position").empty());

  socket.queued = 0;
  scheduler.advance(CursorEcho::kRetryInterval);
  const auto sent = sentOfType("cursor.position");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0]["payload"].dump(), R"({"x":0.3,"y":0.5,"visible":true})");

  socket.queued = kMaxQueuedBytes + 1;
  engine::testing::runTask(scheduler, client->sendCursorPosition(true, 0.4, 0.5));
  receive("technician.disconnected");
  socket.queued = 0;
  scheduler.advance(50ms);
  EXPECT_EQ(sentOfType("cursor.position").size(), 1u) << "the technician it was for has left";
}

}  // namespace
}  // namespace tolmira::testing

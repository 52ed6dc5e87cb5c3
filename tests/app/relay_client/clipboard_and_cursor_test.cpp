#include <gmock/gmock.h>

#include <cmath>

#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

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

}  // namespace
}  // namespace tolmira::testing

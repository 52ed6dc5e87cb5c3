// The relay's fixed values, each pinned to the literal of the table it comes
// from: the protocol's identifiers, limits and packet layout, the per-profile
// picture defaults, and the texts the customer reads when a connection is
// lost. The gateway and the session rely on them as they stand.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/protocol/clipboard_messages.h"
#include "app/protocol/packet_kind.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/stream_settings.h"
#include "app/services/relay_client/relay_texts.h"

namespace tolmira::protocol {
namespace {

TEST(RelayWireContractTest, IdentifiersLimitsAndPacketLayout) {
  EXPECT_EQ(kProtocolIdentifier, "Tolmira.Support/2");
  EXPECT_EQ(kEnvelopeVersion, 2);
  EXPECT_EQ(kMaxMessageTypeBytes, 64u);
  EXPECT_EQ(kMaxSessionIdBytes, 128u);
  EXPECT_EQ(kMaxTicketBytes, 4096u);
  EXPECT_EQ(kMaxChatBytes, 16384u);
  EXPECT_EQ(kMaxClipboardTextBytes, 65536u);
  EXPECT_EQ(kMaxFileNameBytes, 240u);
  EXPECT_EQ(kMaxFileBytes, 1073741824);
  EXPECT_EQ(kPacketMagic, "TLSP");
  EXPECT_EQ(kPacketVersion, 2);
  EXPECT_EQ(kPacketHeaderBytes, 16u);
  EXPECT_EQ(kMaxVideoFrameBytes, 16777216u);
  EXPECT_EQ(kFileIdLength, 32u);
  EXPECT_EQ(kMaxFileChunkData, 65536u);
  EXPECT_EQ(kMaxFileChunkPayload, 65576u);
  EXPECT_EQ(code(PacketKind::videoFrame), 1);
  EXPECT_EQ(code(PacketKind::fileChunk), 2);
  EXPECT_GE(kMaxIncomingMessageBytes, kPacketHeaderBytes + kMaxFileChunkPayload) << "a legal message is never refused";
}

TEST(RelayWireContractTest, ClipboardResultCodes) {
  const std::vector<std::string> codes(kClipboardResultCodes.begin(), kClipboardResultCodes.end());
  EXPECT_EQ(codes, (std::vector<std::string>{"ok", "unavailable", "too_large", "read_failed", "write_failed",
                                             "input_failed"}));
}

TEST(RelayWireContractTest, PictureDefaultsPerProfile) {
  struct Row {
    std::string profile;
    std::array<std::int64_t, 6> integers;  // max_width, max_height, fps, bitrate_mbps, jpeg_quality, queue_depth
    bool operator==(const Row&) const = default;
  };
  std::vector<Row> rows;
  for (const auto& defaults : kProfileDefaults) rows.push_back({defaults.profile, defaults.integers});
  EXPECT_EQ(rows, (std::vector<Row>{{"fast", {1440, 900, 60, 4, 65, 3}},
                                    {"balanced", {1920, 1200, 30, 7, 80, 3}},
                                    {"sharp", {2880, 1800, 30, 12, 90, 3}}}));
}

TEST(RelayWireContractTest, TextsOfALostConnection) {
  namespace texts = relay_texts;
  EXPECT_STREQ(texts::kConnectionEnded, "The secure connection ended. Please start support again.");
  EXPECT_STREQ(texts::kConnectionFailed, "The secure connection failed. Please start support again.");
  EXPECT_STREQ(texts::kStoppedResponding, "The secure connection stopped responding. Please start support again.");
  EXPECT_STREQ(texts::kInvalidSessionData, "The gateway sent invalid session data. Please start support again.");
  EXPECT_STREQ(texts::kInvalidFileData, "The gateway sent invalid file data. Please start support again.");
  EXPECT_EQ(texts::connectionEndedWithCode(4001),
            "The secure connection ended (code 4001). Please start support again.");
}

}  // namespace
}  // namespace tolmira::protocol

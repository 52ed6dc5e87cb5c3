#include "app/protocol/binary_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/protocol/protocol_constants.h"
#include "protocol_error.h"

namespace tolmira::protocol {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::kSucceeded;
using testing::outcomeOf;

using Bytes = std::vector<std::uint8_t>;

const std::string kFileId = "AZaz09-_AZaz09-_AZaz09-_AZaz09-_";

Bytes slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(EncodeBinaryPacketTest, LaysOutASmallVideoFrameExactly) {
  const Bytes frame{0xAA, 0xBB, 0xCC};

  EXPECT_THAT(encodeBinaryPacket(PacketKind::videoFrame, frame, 5),
              ElementsAre(0x54, 0x4C, 0x53, 0x50, 0x02, 0x01, 0x00, 0x00,  //
                          0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05,  //
                          0xAA, 0xBB, 0xCC));
}

TEST(EncodeBinaryPacketTest, WritesTheSequenceBigEndian) {
  const Bytes packet = encodeBinaryPacket(PacketKind::fileChunk, {}, std::numeric_limits<std::int64_t>::max() - 0xFE);

  EXPECT_THAT(slice(packet, 8, 8), ElementsAre(0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01));
}

TEST(EncodeBinaryPacketTest, CarriesTheLargestVideoFrameWhole) {
  Bytes frame(kMaxVideoFrameBytes);
  frame.front() = 0x11;
  frame.back() = 0x22;

  const Bytes packet = encodeBinaryPacket(PacketKind::videoFrame, frame, 1);

  ASSERT_EQ(packet.size(), kPacketHeaderBytes + kMaxVideoFrameBytes);
  EXPECT_EQ(packet[kPacketHeaderBytes], 0x11);
  EXPECT_EQ(packet.back(), 0x22);
}

struct PacketLimitCase {
  const char* name;
  PacketKind kind;
  std::size_t payloadBytes;
  std::int64_t sequence;
  const char* expected;
};
void PrintTo(const PacketLimitCase& c, std::ostream* out) { *out << c.name; }

class EncodeBinaryPacketLimits : public ::testing::TestWithParam<PacketLimitCase> {};

TEST_P(EncodeBinaryPacketLimits, EndsAsExpected) {
  const PacketLimitCase& c = GetParam();
  const Bytes payload(c.payloadBytes, 0x42);
  Bytes packet;

  EXPECT_EQ(outcomeOf([&] { packet = encodeBinaryPacket(c.kind, payload, c.sequence); }), c.expected);
  if (std::string(c.expected) == kSucceeded) {
    EXPECT_EQ(packet.size(), kPacketHeaderBytes + c.payloadBytes);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeBinaryPacketLimits,
    ::testing::Values(PacketLimitCase{"EmptyVideo", PacketKind::videoFrame, 0, 0, kSucceeded},
                      PacketLimitCase{"VideoOneByteTooLong", PacketKind::videoFrame, kMaxVideoFrameBytes + 1, 1,
                                      "video frame exceeds 16777216 bytes"},
                      PacketLimitCase{"NegativeSequence", PacketKind::videoFrame, 3, -1, "sequence cannot be negative"},
                      PacketLimitCase{"SequenceCheckedBeforeSize", PacketKind::videoFrame, kMaxVideoFrameBytes + 1, -1,
                                      "sequence cannot be negative"},
                      PacketLimitCase{"LargestFilePayload", PacketKind::fileChunk, kMaxFileChunkPayload, 1, kSucceeded},
                      PacketLimitCase{"FilePayloadOneByteTooLong", PacketKind::fileChunk, kMaxFileChunkPayload + 1, 1,
                                      "file packet exceeds its maximum size"},
                      // The file limit is not the video limit and the other way round.
                      PacketLimitCase{"VideoMayExceedFileLimit", PacketKind::videoFrame, kMaxFileChunkPayload + 1, 1,
                                      kSucceeded}),
    testing::caseName);

TEST(EncodeFileChunkPacketTest, LaysOutTheLargestChunk) {
  Bytes data(kMaxFileChunkData);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 7);

  const Bytes packet = encodeFileChunkPacket(kFileId, 65536, data, 0x0102);

  ASSERT_EQ(packet.size(), 65592u);
  EXPECT_THAT(slice(packet, 0, 16), ElementsAre(0x54, 0x4C, 0x53, 0x50, 0x02, 0x02, 0x00, 0x00,  //
                                                0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01, 0x02));
  EXPECT_EQ(std::string(packet.begin() + 16, packet.begin() + 48), kFileId);
  EXPECT_THAT(slice(packet, 48, 8), ElementsAre(0, 0, 0, 0, 0, 0x01, 0x00, 0x00));
  EXPECT_THAT(slice(packet, 56, data.size()), ElementsAreArray(data));
}

TEST(EncodeFileChunkPacketTest, WritesTheOffsetBigEndianBeyond32Bits) {
  const Bytes packet = encodeFileChunkPacket(kFileId, 4294967296, Bytes{1}, 1);

  EXPECT_THAT(slice(packet, 48, 8), ElementsAre(0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00));
}

struct FileChunkCase {
  const char* name;
  std::string fileId;
  std::int64_t offset;
  std::size_t dataBytes;
  std::int64_t sequence;
  const char* expected;
};
void PrintTo(const FileChunkCase& c, std::ostream* out) { *out << c.name; }

class EncodeFileChunkPacketChecks : public ::testing::TestWithParam<FileChunkCase> {};

TEST_P(EncodeFileChunkPacketChecks, EndsAsExpected) {
  const FileChunkCase& c = GetParam();
  const Bytes data(c.dataBytes, 0x42);

  EXPECT_EQ(outcomeOf([&] { (void)encodeFileChunkPacket(c.fileId, c.offset, data, c.sequence); }), c.expected);
}

const char* const kBadId = "file ID is invalid";
const char* const kBadData = "file chunk must contain 1 to 65536 bytes";

INSTANTIATE_TEST_SUITE_P(
    Cases, EncodeFileChunkPacketChecks,
    ::testing::Values(FileChunkCase{"OneByteAtOffsetZero", kFileId, 0, 1, 0, kSucceeded},
                      FileChunkCase{"IdOf31Characters", kFileId.substr(1), 0, 1, 0, kBadId},
                      FileChunkCase{"IdWithPlus", kFileId.substr(1) + "+", 0, 1, 0, kBadId},
                      FileChunkCase{"IdWithSlash", kFileId.substr(1) + "/", 0, 1, 0, kBadId},
                      FileChunkCase{"NegativeOffset", kFileId, -1, 1, 0, "file offset cannot be negative"},
                      FileChunkCase{"EmptyData", kFileId, 0, 0, 0, kBadData},
                      FileChunkCase{"DataOneByteTooLong", kFileId, 0, kMaxFileChunkData + 1, 0, kBadData},
                      FileChunkCase{"NegativeSequence", kFileId, 0, 1, -1, "sequence cannot be negative"},
                      FileChunkCase{"IdCheckedFirst", "bad", -1, 0, -1, kBadId},
                      FileChunkCase{"OffsetCheckedBeforeData", kFileId, -1, 0, -1, "file offset cannot be negative"},
                      FileChunkCase{"DataCheckedBeforeSequence", kFileId, 0, 0, -1, kBadData}),
    testing::caseName);

}  // namespace
}  // namespace tolmira::protocol

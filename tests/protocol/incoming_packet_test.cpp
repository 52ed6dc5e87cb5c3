#include "app/protocol/incoming_packet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "app/protocol/binary_packet.h"
#include "protocol_error.h"

namespace tolmira::protocol {
namespace {

using ::testing::ElementsAre;
using testing::kSucceeded;
using testing::outcomeOf;

using Bytes = std::vector<std::uint8_t>;

const std::string kIncomingFileId = "0123456789abcdefABCDEF-_ghijklmn";
constexpr std::int64_t kLastSequence = 40;

// A well-formed chunk with sequence 41 (one above kLastSequence) that a case
// may then spoil byte by byte.
Bytes validFrame() { return encodeFileChunkPacket(kIncomingFileId, 4294967296, Bytes{7, 8, 9}, kLastSequence + 1); }

void setSequence(Bytes& frame, std::uint64_t sequence) {
  for (int i = 15; i >= 8; --i, sequence >>= 8) frame[static_cast<std::size_t>(i)] = sequence & 0xFF;
}

TEST(CheckIncomingPacketTest, SplitsAWellFormedChunk) {
  const Bytes frame = validFrame();
  std::int64_t last = kLastSequence;

  const IncomingFileChunk chunk = checkIncomingPacket(frame, last);

  EXPECT_EQ(chunk.sequence, kLastSequence + 1);
  EXPECT_EQ(chunk.fileId, kIncomingFileId);
  EXPECT_EQ(chunk.offset, 4294967296u);
  EXPECT_THAT(chunk.data, ElementsAre(7, 8, 9));
  EXPECT_EQ(chunk.data.data(), frame.data() + 56) << "data must view into the frame, not copy it";
  EXPECT_EQ(last, kLastSequence + 1);
}

TEST(CheckIncomingPacketTest, ReadsTheOffsetAsUnsigned) {
  Bytes frame = validFrame();
  for (std::size_t i = 48; i < 56; ++i) frame[i] = 0xFF;
  std::int64_t last = kLastSequence;

  EXPECT_EQ(checkIncomingPacket(frame, last).offset, std::numeric_limits<std::uint64_t>::max());
}

struct IncomingCase {
  const char* name;
  void (*spoil)(Bytes&);
  const char* expected;
  std::int64_t lastAfterwards;
};
void PrintTo(const IncomingCase& c, std::ostream* out) { *out << c.name; }

class CheckIncomingPacketCases : public ::testing::TestWithParam<IncomingCase> {};

TEST_P(CheckIncomingPacketCases, EndsAsExpected) {
  const IncomingCase& c = GetParam();
  Bytes frame = validFrame();
  c.spoil(frame);
  std::int64_t last = kLastSequence;

  EXPECT_EQ(outcomeOf([&] { (void)checkIncomingPacket(frame, last); }), c.expected);
  EXPECT_EQ(last, c.lastAfterwards);
}

const char* const kInvalid = "invalid incoming file packet";
const char* const kRegressed = "binary sequence regressed";

INSTANTIATE_TEST_SUITE_P(
    Cases, CheckIncomingPacketCases,
    ::testing::Values(
        IncomingCase{"OneDataByte", [](Bytes& f) { f.resize(57); }, kSucceeded, kLastSequence + 1},
        IncomingCase{"NoDataByte", [](Bytes& f) { f.resize(56); }, kInvalid, kLastSequence},
        IncomingCase{"Empty", [](Bytes& f) { f.clear(); }, kInvalid, kLastSequence},
        IncomingCase{"WrongMagic", [](Bytes& f) { f[3] = 'Q'; }, kInvalid, kLastSequence},
        IncomingCase{"WrongVersion", [](Bytes& f) { f[4] = 1; }, kInvalid, kLastSequence},
        IncomingCase{"VideoFrameKind", [](Bytes& f) { f[5] = 1; }, kInvalid, kLastSequence},
        IncomingCase{"UnknownKind", [](Bytes& f) { f[5] = 3; }, kInvalid, kLastSequence},
        IncomingCase{"FirstReservedByteSet", [](Bytes& f) { f[6] = 1; }, kInvalid, kLastSequence},
        IncomingCase{"SecondReservedByteSet", [](Bytes& f) { f[7] = 0x80; }, kInvalid, kLastSequence},
        IncomingCase{"LengthCheckedBeforeSequence",
                     [](Bytes& f) {
                       setSequence(f, 1);
                       f.resize(56);
                     },
                     kInvalid, kLastSequence},
        IncomingCase{"HeaderCheckedBeforeSequence",
                     [](Bytes& f) {
                       setSequence(f, 1);
                       f[5] = 1;
                     },
                     kInvalid, kLastSequence},
        IncomingCase{"SequenceEqualToLast", [](Bytes& f) { setSequence(f, kLastSequence); }, kRegressed, kLastSequence},
        IncomingCase{"SequenceBelowLast", [](Bytes& f) { setSequence(f, kLastSequence - 1); }, kRegressed,
                     kLastSequence},
        // Unsigned it would be far above 40; signed it is negative.
        IncomingCase{"SequenceWithTopBitSet", [](Bytes& f) { setSequence(f, 0x8000000000000100); }, kRegressed,
                     kLastSequence},
        IncomingCase{"SequenceCheckedBeforeFileId",
                     [](Bytes& f) {
                       setSequence(f, kLastSequence);
                       f[16] = 0x80;
                     },
                     kRegressed, kLastSequence},
        // The sequence was already taken when the id fails to decode.
        IncomingCase{"FileIdByteOutsideAscii", [](Bytes& f) { f[47] = 0x80; }, kInvalid, kLastSequence + 1}),
    testing::caseName);

TEST(CheckIncomingPacketTest, RejectsATopBitSequenceWhateverCameBefore) {
  Bytes frame = validFrame();
  setSequence(frame, 0x8000000000000001);  // just above the lowest signed value
  std::int64_t last = std::numeric_limits<std::int64_t>::min();

  EXPECT_EQ(outcomeOf([&] { (void)checkIncomingPacket(frame, last); }), kRegressed);
}

TEST(CheckIncomingPacketTest, AcceptsOnlyStrictlyIncreasingSequences) {
  std::int64_t last = kLastSequence;
  Bytes frame = validFrame();

  (void)checkIncomingPacket(frame, last);
  EXPECT_EQ(outcomeOf([&] { (void)checkIncomingPacket(frame, last); }), kRegressed);

  setSequence(frame, std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(outcomeOf([&] { (void)checkIncomingPacket(frame, last); }), kSucceeded);
  EXPECT_EQ(last, std::numeric_limits<std::int64_t>::max());
}

}  // namespace
}  // namespace tolmira::protocol

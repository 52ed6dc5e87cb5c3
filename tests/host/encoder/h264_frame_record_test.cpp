#include "host/encoder/h264_frame_record.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

using tolmira::host::makeH264FrameRecord;
using tolmira::os::EncodedSample;
using tolmira::os::FormatDescription;
using Bytes = std::vector<std::uint8_t>;

const Bytes kSps = {0x67, 0x4D, 0x40, 0x28, 0x95};
const Bytes kPps = {0x68, 0xEE, 0x3C, 0x80};

Bytes lengthPrefixed(const Bytes& nal) {
  const auto n = nal.size();
  Bytes out = {std::uint8_t(n >> 24), std::uint8_t(n >> 16), std::uint8_t(n >> 8), std::uint8_t(n)};
  out.insert(out.end(), nal.begin(), nal.end());
  return out;
}

EncodedSample sample(Bytes data, bool withFormat = true) {
  EncodedSample s;
  s.data = std::move(data);
  if (withFormat) s.format = FormatDescription{{kSps, kPps}};
  return s;
}

Bytes header(std::uint8_t key, int width, int height) {
  return {'T',
          'L',
          'H',
          '2',
          key,
          0,
          std::uint8_t(width >> 8),
          std::uint8_t(width),
          std::uint8_t(height >> 8),
          std::uint8_t(height),
          0,
          0};
}

Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

const Bytes kStart = {0, 0, 0, 1};

TEST(H264FrameRecordTest, SyncPictureOfOneNalUnitIsHeaderParameterSetsAndTheUnitInAnnexB) {
  const Bytes nal(100, 0x65);
  auto record = makeH264FrameRecord(sample(lengthPrefixed(nal)), 1920, 1200);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->size(), 12 + (4 + kSps.size()) + (4 + kPps.size()) + (4 + 100));
  EXPECT_EQ(*record, concat({header(1, 1920, 1200), kStart, kSps, kStart, kPps, kStart, nal}));
  // A 1920 × 1200 encoder writes 07 80 04 B0 at offsets 6 to 9.
  EXPECT_THAT(Bytes(record->begin() + 6, record->begin() + 10), testing::ElementsAre(0x07, 0x80, 0x04, 0xB0));
}

TEST(H264FrameRecordTest, NotSyncPictureHasFlagZeroAndNoParameterSets) {
  EncodedSample s = sample(concat({lengthPrefixed({0x41, 1}), lengthPrefixed({0x41, 2, 3})}));
  s.attachments.push_back({tolmira::os::AttachmentValue(true)});
  auto record = makeH264FrameRecord(s, 640, 480);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, concat({header(0, 640, 480), kStart, {0x41, 1}, kStart, {0x41, 2, 3}}));
}

TEST(H264FrameRecordTest, OnlyABooleanTrueNotSyncMakesAPictureNotSync) {
  struct Case {
    const char* name;
    std::vector<tolmira::os::SampleAttachments> attachments;
    bool sync;
  };
  const std::vector<Case> cases = {
      {"no attachments", {}, true},
      {"empty first attachment", {{}}, true},
      {"not-sync false", {{tolmira::os::AttachmentValue(false)}}, true},
      {"not-sync as a number", {{tolmira::os::AttachmentValue(std::int64_t(1))}}, true},
      {"not-sync true", {{tolmira::os::AttachmentValue(true)}}, false},
      {"only the first attachment counts", {{}, {tolmira::os::AttachmentValue(true)}}, true},
  };
  for (const Case& c : cases) {
    EncodedSample s = sample(lengthPrefixed({0x65}));
    s.attachments = c.attachments;
    auto record = makeH264FrameRecord(s, 2, 2);
    ASSERT_TRUE(record) << c.name;
    EXPECT_EQ((*record)[4], c.sync ? 1 : 0) << c.name;
  }
}

TEST(H264FrameRecordTest, BrokenOrEmptyDataYieldsNoRecord) {
  struct Case {
    const char* name;
    EncodedSample sample;
  };
  const std::vector<Case> cases = {
      {"no data buffer", EncodedSample{}},
      {"a zero length after a valid unit", sample(concat({lengthPrefixed({0x65, 1}), Bytes{0, 0, 0, 0}}))},
      {"a length past the end", sample(concat({lengthPrefixed({0x65}), Bytes{0, 0, 0, 9, 1, 2}}))},
      {"a huge length", sample(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 1})},
      {"two bytes and no format", sample(Bytes{1, 2}, false)},
  };
  for (const Case& c : cases) EXPECT_FALSE(makeH264FrameRecord(c.sample, 640, 480)) << c.name;
}

TEST(H264FrameRecordTest, ShortDataStillSendsTheParameterSetsOfASyncPicture) {
  auto record = makeH264FrameRecord(sample(Bytes{1, 2}), 640, 480);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, concat({header(1, 640, 480), kStart, kSps, kStart, kPps}));
}

TEST(H264FrameRecordTest, OneToThreeTrailingBytesAreIgnored) {
  auto record = makeH264FrameRecord(sample(concat({lengthPrefixed({0x65, 7}), Bytes{0, 0, 1}}), false), 8, 8);
  ASSERT_TRUE(record);
  EXPECT_EQ(*record, concat({header(1, 8, 8), kStart, {0x65, 7}}));
}

TEST(H264FrameRecordTest, SizesThatDoNotFitSixteenBitsYieldNoRecord) {
  EXPECT_TRUE(makeH264FrameRecord(sample(lengthPrefixed({0x65})), 65535, 1));
  EXPECT_FALSE(makeH264FrameRecord(sample(lengthPrefixed({0x65})), 65536, 1));
  EXPECT_FALSE(makeH264FrameRecord(sample(lengthPrefixed({0x65})), 1, 65536));
}

}  // namespace

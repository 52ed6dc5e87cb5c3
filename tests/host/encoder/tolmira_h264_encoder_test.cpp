#include "host/encoder/tolmira_h264_encoder.h"

#include <gtest/gtest.h>

#include "os/testing/fake_encoders.h"

namespace {

using tolmira::host::H264EncoderUnavailable;
using tolmira::host::TolmiraH264Encoder;
using tolmira::os::testing::FakeCompressionFactory;

TEST(TolmiraH264EncoderTest, AsksForARealTimeIntraOnlySessionAtTheBitRate) {
  FakeCompressionFactory factory;
  TolmiraH264Encoder encoder(factory, 1385, 900, 30, 7, [](auto) {});
  ASSERT_EQ(factory.sessions.size(), 1u);
  const auto& settings = factory.sessions[0]->settings;
  EXPECT_EQ(settings.width, 1385);
  EXPECT_EQ(settings.height, 900);
  EXPECT_EQ(settings.expectedFrameRate, 30);
  EXPECT_EQ(settings.averageBitRate, 7'000'000);
  EXPECT_TRUE(settings.realTime);
  EXPECT_FALSE(settings.allowFrameReordering);
  EXPECT_FALSE(settings.allowTemporalCompression);
  EXPECT_EQ(settings.maxKeyFrameInterval, 1);
  EXPECT_EQ(TolmiraH264Encoder::settingsFor(1, 1, 60, 20).averageBitRate, 20'000'000);
}

TEST(TolmiraH264EncoderTest, CreationFailureCarriesTheEncodersStatus) {
  FakeCompressionFactory factory;
  factory.failWith = -12902;
  try {
    TolmiraH264Encoder encoder(factory, 640, 480, 30, 7, [](auto) {});
    FAIL() << "no error";
  } catch (const H264EncoderUnavailable& e) {
    EXPECT_EQ(e.error().domain, "com.tolmira.support.h264");
    EXPECT_EQ(e.error().code, -12902);
    EXPECT_EQ(e.error().description, "The Mac hardware H.264 encoder is unavailable.");
  }
}

TEST(TolmiraH264EncoderTest, DeliversRecordsAndIgnoresDropsAndFailedPictures) {
  FakeCompressionFactory factory;
  std::vector<std::vector<std::uint8_t>> records;
  TolmiraH264Encoder encoder(factory, 16, 16, 30, 7, [&](auto record) { records.push_back(std::move(record)); });
  tolmira::os::EncodedSample sample;
  sample.data = std::vector<std::uint8_t>{0, 0, 0, 1, 0x65};
  const auto& session = *factory.sessions[0];
  session.deliverStatus(-1);        // dropped
  session.output(-12911, &sample);  // failed with a sample
  session.deliver(sample);
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].size(), 12u + 5u);
}

TEST(TolmiraH264EncoderTest, DiscardCompletesThenInvalidatesOnceAndTheDestructorToo) {
  FakeCompressionFactory factory;
  {
    TolmiraH264Encoder encoder(factory, 16, 16, 30, 7, [](auto) {});
    encoder.discard();
    EXPECT_EQ(encoder.session(), nullptr);
    EXPECT_EQ(factory.sessions[0]->completeCalls, 1);
    EXPECT_TRUE(factory.sessions[0]->invalidated);
    encoder.discard();
    EXPECT_EQ(factory.sessions[0]->completeCalls, 1);
  }
  {
    TolmiraH264Encoder encoder(factory, 16, 16, 30, 7, [](auto) {});
  }
  EXPECT_EQ(factory.sessions[1]->completeCalls, 1);
  EXPECT_TRUE(factory.sessions[1]->invalidated);
  EXPECT_TRUE(factory.sessions[1]->destroyed);
}

}  // namespace

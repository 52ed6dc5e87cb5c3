// The x264 compression session on its own thread: the shape of its output
// (length-prefixed NAL units, parameter sets apart, every picture a key
// frame), odd picture sizes, and ending the session from any thread.

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

#include "host/encoder/tolmira_h264_encoder.h"
#include "os/h264_compression.h"

namespace {

using tolmira::os::EncodedSample;

struct Collected {
  std::mutex mutex;
  std::vector<EncodedSample> samples;
  std::vector<std::thread::id> threads;
};

std::vector<std::uint8_t> gradient(int width, int height, int phase) {
  std::vector<std::uint8_t> pixels(std::size_t(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      std::uint8_t* p = &pixels[(std::size_t(y) * width + x) * 4];
      p[0] = std::uint8_t(x + phase);
      p[1] = std::uint8_t(y * 2);
      p[2] = std::uint8_t((x ^ y) + phase);
      p[3] = 255;
    }
  }
  return pixels;
}

std::unique_ptr<tolmira::os::CompressionSession> makeSession(Collected& collected, int width, int height) {
  auto factory = tolmira::os::makeX264SessionFactory();
  auto created = factory->create(tolmira::host::TolmiraH264Encoder::settingsFor(width, height, 30, 7),
                                 [&collected](int status, const EncodedSample* sample) {
                                   if (status != 0 || !sample) return;
                                   std::lock_guard lock(collected.mutex);
                                   collected.samples.push_back(*sample);
                                   collected.threads.push_back(std::this_thread::get_id());
                                 });
  EXPECT_TRUE(std::holds_alternative<std::unique_ptr<tolmira::os::CompressionSession>>(created));
  return std::move(std::get<std::unique_ptr<tolmira::os::CompressionSession>>(created));
}

TEST(X264SessionTest, EveryPictureIsAKeyFrameOfLengthPrefixedUnitsDeliveredOnTheEncoderThread) {
  Collected collected;
  auto session = makeSession(collected, 1385, 901);  // odd sizes are padded by one pixel
  for (int i = 0; i < 4; ++i) {
    auto pixels = gradient(1385, 901, i * 10);
    session->encodeFrame({pixels.data(), 1385, 901, 1385 * 4}, 1000 + i * 33'333);
    session->completeFrames();  // each picture is delivered before the next goes in
  }
  session->invalidate();
  ASSERT_EQ(collected.samples.size(), 4u);
  for (std::size_t i = 0; i < collected.samples.size(); ++i) {
    const EncodedSample& sample = collected.samples[i];
    EXPECT_NE(collected.threads[i], std::this_thread::get_id());
    ASSERT_TRUE(sample.format);
    ASSERT_EQ(sample.format->parameterSets.size(), 2u);
    EXPECT_EQ(sample.format->parameterSets[0][0] & 0x1F, 7) << "sequence parameter set";
    EXPECT_EQ(sample.format->parameterSets[1][0] & 0x1F, 8) << "picture parameter set";
    ASSERT_EQ(sample.attachments.size(), 1u);
    EXPECT_EQ(sample.attachments[0].notSync, tolmira::os::AttachmentValue(false));
    // Walk the lengths: they cover the data exactly, and a slice is an IDR slice.
    ASSERT_TRUE(sample.data);
    const auto& data = *sample.data;
    std::size_t p = 0;
    bool idr = false;
    while (p + 4 <= data.size()) {
      const std::size_t length = (std::size_t(data[p]) << 24) | (data[p + 1] << 16) | (data[p + 2] << 8) | data[p + 3];
      ASSERT_GT(length, 0u);
      ASSERT_LE(p + 4 + length, data.size());
      idr = idr || (data[p + 4] & 0x1F) == 5;
      p += 4 + length;
    }
    EXPECT_EQ(p, data.size());
    EXPECT_TRUE(idr) << "picture " << i;
  }
}

TEST(X264SessionTest, PicturesOfAnotherSizeAreDroppedAndSettingsItCannotTakeFail) {
  Collected collected;
  auto session = makeSession(collected, 64, 48);
  auto pixels = gradient(32, 32, 0);
  session->encodeFrame({pixels.data(), 32, 32, 32 * 4}, 1);
  session->completeFrames();
  EXPECT_TRUE(collected.samples.empty());

  auto factory = tolmira::os::makeX264SessionFactory();
  for (auto settings : {tolmira::host::TolmiraH264Encoder::settingsFor(0, 480, 30, 7),
                        tolmira::host::TolmiraH264Encoder::settingsFor(640, 100000, 30, 7),
                        tolmira::host::TolmiraH264Encoder::settingsFor(640, 480, 0, 7)}) {
    auto created = factory->create(settings, [](int, const EncodedSample*) {});
    EXPECT_TRUE(std::holds_alternative<int>(created));
  }
}

TEST(X264SessionTest, EndingTheSessionFromItsOwnOutputDoesNotHang) {
  std::unique_ptr<tolmira::os::CompressionSession> session;
  std::mutex mutex;
  int outputs = 0;
  auto factory = tolmira::os::makeX264SessionFactory();
  auto created =
      factory->create(tolmira::host::TolmiraH264Encoder::settingsFor(64, 64, 30, 7), [&](int, const EncodedSample*) {
        std::lock_guard lock(mutex);
        ++outputs;
        session->invalidate();
      });
  session = std::move(std::get<std::unique_ptr<tolmira::os::CompressionSession>>(created));
  auto pixels = gradient(64, 64, 0);
  session->encodeFrame({pixels.data(), 64, 64, 64 * 4}, 1);
  session->completeFrames();
  session->encodeFrame({pixels.data(), 64, 64, 64 * 4}, 2);  // after the end: ignored
  session.reset();
  EXPECT_EQ(outputs, 1);
}

}  // namespace

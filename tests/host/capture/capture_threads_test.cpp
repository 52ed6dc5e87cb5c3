// The capture with its real threads: a worker-thread capture queue, the x264
// session's own thread and TurboJPEG, with the test's thread as the main
// thread. The ThreadSanitizer run in CI exercises these.

#include <gtest/gtest.h>

#include "contract/frames_events.h"
#include "host/capture/tolmira_screen_capture.h"
#include "os/testing/fake_screen_capturer.h"
#include "os/testing/manual_queues.h"

namespace {

using tolmira::contract::frames::PictureFormat;
using tolmira::contract::frames::pictureFormat;
using tolmira::host::CaptureSettings;
using tolmira::host::Codec;
using tolmira::host::TolmiraScreenCapture;
using Bytes = std::vector<std::uint8_t>;

struct ThreadedCapture : testing::Test {
  tolmira::os::testing::ManualMainQueue mainQueue;
  tolmira::os::testing::FakeScreenCapturer capturer;
  std::unique_ptr<tolmira::os::JpegEncoder> jpeg = tolmira::os::makeTurboJpegEncoder();
  std::unique_ptr<tolmira::os::CompressionSessionFactory> h264 = tolmira::os::makeX264SessionFactory();
  std::unique_ptr<tolmira::os::SerialQueue> captureQueue = tolmira::os::makeThreadSerialQueue("test-capture");
  std::vector<Bytes> frames;
  int stops = 0;
  std::shared_ptr<TolmiraScreenCapture> capture = TolmiraScreenCapture::create(
      {capturer, *jpeg, *h264, *captureQueue, mainQueue}, [this](const tolmira::os::Error&) { ++stops; },
      [this](Bytes frame) { frames.push_back(std::move(frame)); });

  ~ThreadedCapture() override {
    capture->stop();
    capture.reset();
    captureQueue.reset();  // finishes the capture queue's work first
    mainQueue.runUntilIdle();
  }

  void startAndWait() {
    bool started = false;
    capture->start([&](std::optional<tolmira::os::Error> e) {
      EXPECT_FALSE(e);
      // The answer may come on any thread; hop to the main queue to record it.
      mainQueue.post([&started] { started = true; });
    });
    ASSERT_TRUE(mainQueue.runUntil([&] { return started; }));
  }

  void configureAndWait(const CaptureSettings& settings) {
    bool done = false;
    capture->configure(settings, [&](std::optional<tolmira::os::Error>) { mainQueue.post([&done] { done = true; }); });
    ASSERT_TRUE(mainQueue.runUntil([&] { return done; }));
  }
};

TEST_F(ThreadedCapture, JpegAndH264PicturesCrossFromTheCaptureQueueAndTheEncoderThread) {
  startAndWait();
  capturer.lastStream().deliverPicture(320, 200, 0x40);
  ASSERT_TRUE(mainQueue.runUntil([&] { return !frames.empty(); }));
  EXPECT_EQ(pictureFormat(frames.back()), PictureFormat::jpeg);

  CaptureSettings settings;
  settings.codec = Codec::h264;
  configureAndWait(settings);
  frames.clear();
  for (int i = 0; i < 5; ++i) capturer.lastStream().deliverPicture(320, 200, std::uint8_t(i * 40), 1000 + i * 33'000);
  ASSERT_TRUE(
      mainQueue.runUntil([&] { return !frames.empty() && pictureFormat(frames.back()) == PictureFormat::h264; }));
  const Bytes& record = frames.back();
  EXPECT_EQ(record[4], 1) << "a key frame";
  EXPECT_EQ((record[6] << 8) | record[7], 320);
  EXPECT_EQ((record[8] << 8) | record[9], 200);
}

TEST_F(ThreadedCapture, StopAndReconfigureWhilePicturesFlowLeaveNothingBehind) {
  startAndWait();
  CaptureSettings settings;
  settings.codec = Codec::h264;
  for (int round = 0; round < 4; ++round) {
    settings.codec = round % 2 ? Codec::jpeg : Codec::h264;
    capture->configure(settings, [](std::optional<tolmira::os::Error>) {});
    for (int i = 0; i < 4; ++i) capturer.lastStream().deliverPicture(160 + round * 2, 100, std::uint8_t(i));
    mainQueue.runUntilIdle();
  }
  capture->stop();
  const std::size_t delivered = frames.size();
  for (int i = 0; i < 4; ++i) capturer.lastStream().deliverPicture(160, 100);
  // Let the capture queue finish everything it was given.
  bool drained = false;
  captureQueue->post([&] { mainQueue.post([&drained] { drained = true; }); });
  ASSERT_TRUE(mainQueue.runUntil([&] { return drained; }));
  EXPECT_EQ(frames.size(), delivered) << "no picture after stop";
  EXPECT_EQ(stops, 0);
}

}  // namespace

#pragma once
// A capture on fake services and manual queues: the test runs the capture
// queue and the main queue by hand and moves the capture queue's clock.

#include <gtest/gtest.h>

#include "host/capture/tolmira_screen_capture.h"
#include "os/testing/fake_encoders.h"
#include "os/testing/fake_screen_capturer.h"
#include "os/testing/manual_queues.h"

namespace capture_test {

using tolmira::host::CaptureSettings;
using tolmira::host::Codec;
using tolmira::host::TolmiraScreenCapture;
using tolmira::os::Error;
using Bytes = std::vector<std::uint8_t>;

inline Error stoppedError() { return {"com.tolmira.support.capture", 2, "Support was stopped."}; }
inline Error stallError() {
  return {"com.tolmira.support.capture", 3, "ScreenCaptureKit stopped delivering capture samples."};
}

struct CaptureHarness {
  tolmira::os::testing::FakeScreenCapturer capturer;
  tolmira::os::testing::FakeJpegEncoder jpeg;
  tolmira::os::testing::FakeCompressionFactory h264;
  tolmira::os::testing::ManualSerialQueue captureQueue;
  tolmira::os::testing::ManualMainQueue mainQueue;
  std::vector<Error> stops;
  std::vector<Bytes> frames;
  std::shared_ptr<TolmiraScreenCapture> capture = makeCapture();

  // A running H.264 encoder keeps its capture alive until the capture
  // stops, as the bridge always does.
  ~CaptureHarness() {
    if (capture) capture->stop();
    runAll();
  }

  std::shared_ptr<TolmiraScreenCapture> makeCapture() {
    return TolmiraScreenCapture::create(
        {capturer, jpeg, h264, captureQueue, mainQueue}, [this](const Error& e) { stops.push_back(e); },
        [this](Bytes frame) { frames.push_back(std::move(frame)); });
  }

  void runAll() {
    for (int i = 0; i < 100 && (captureQueue.pendingWork() || mainQueue.pendingWork()); ++i) {
      captureQueue.runUntilIdle();
      mainQueue.runUntilIdle();
    }
  }

  // Starts the capture and returns the start's answer (nothing: success).
  std::optional<std::optional<Error>> start() {
    std::optional<std::optional<Error>> answer;
    capture->start([&answer](std::optional<Error> e) { answer = e; });
    runAll();
    return answer;
  }

  std::optional<Error> configure(const CaptureSettings& settings) {
    std::optional<std::optional<Error>> answer;
    capture->configure(settings, [&answer](std::optional<Error> e) { answer = e; });
    runAll();
    EXPECT_TRUE(answer) << "configure did not answer";
    return answer.value_or(std::nullopt);
  }

  tolmira::os::testing::FakeCaptureStream& stream() { return capturer.lastStream(); }

  static CaptureSettings h264Settings() {
    CaptureSettings settings;
    settings.codec = Codec::h264;
    return settings;
  }
};

struct CaptureFixture : testing::Test, CaptureHarness {};

}  // namespace capture_test

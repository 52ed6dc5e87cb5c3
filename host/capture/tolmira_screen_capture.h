#pragma once
// Captures one display and turns its pictures into encoded frames: JPEG
// images, or H.264 frame records from TolmiraH264Encoder. Only the newest
// encoded picture waits for delivery; pictures reach the owner on the main
// thread. Settings change while running; a stop the capture did not ask for
// (the display went away, or no samples for 6 seconds) is reported once.
//
// Threads: start, configure, stop and displayID on the main thread. Sample
// handling, encoder management and the stall watchdog run on the capture
// queue; the H.264 session delivers on its own thread. frameLock_ guards the
// stop flag, the mailbox, the settings and the stream reference.
//
// The H.264 encoder's deliveries hold the capture, so that records in flight
// still arrive; the capture lets go of its encoder when it stops (by stop, a
// stall or a stop of the system's), on every configure and on a new picture
// size. An owner stops a capture before dropping it.

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "host/capture/capture_settings.h"
#include "host/encoder/tolmira_h264_encoder.h"
#include "os/h264_compression.h"
#include "os/jpeg_encoder.h"
#include "os/main_queue.h"
#include "os/screen_capturer.h"
#include "os/serial_queue.h"

namespace tolmira::host {

// The services a capture uses; they outlive it.
struct CaptureEnvironment {
  os::ScreenCapturer& capturer;
  os::JpegEncoder& jpeg;
  os::CompressionSessionFactory& h264;
  os::SerialQueue& captureQueue;
  os::MainQueue& mainQueue;
};

class TolmiraScreenCapture final : public os::StreamOutput, public std::enable_shared_from_this<TolmiraScreenCapture> {
 public:
  using Bytes = std::vector<std::uint8_t>;
  using EmitFrame = std::function<void(Bytes picture)>;                    // main thread
  using OnStop = std::function<void(const os::Error& error)>;              // any thread
  using Completion = std::function<void(std::optional<os::Error> error)>;  // any thread

  // No sample for this long ends the capture; checked this often.
  static constexpr std::int64_t kStallNanos = 6'000'000'000;
  static constexpr std::int64_t kWatchdogIntervalNanos = 2'000'000'000;

  static std::shared_ptr<TolmiraScreenCapture> create(CaptureEnvironment environment, OnStop onStop,
                                                      EmitFrame emitFrame);
  ~TolmiraScreenCapture() override;

  // Starts capturing the primary display; `completion` once. Not called when
  // the capture is gone by the time the display list arrives.
  void start(Completion completion);
  // Applies settings already checked by the owner; `completion` once.
  void configure(const CaptureSettings& settings, Completion completion);
  // Stops capturing; silent.
  void stop();
  // The captured display, known after a successful start.
  std::optional<std::uint32_t> displayID() const { return displayID_; }

  void streamDidOutputSample(const os::CaptureSample& sample) override;
  void streamDidStop(const os::Error& error) override;

 private:
  TolmiraScreenCapture(CaptureEnvironment environment, OnStop onStop, EmitFrame emitFrame);

  void startWithDisplays(os::ScreenCapturer::Displays displays, const Completion& completion);
  os::StreamConfiguration streamConfiguration(const CaptureSettings& settings) const;
  void encodeH264(const os::CaptureSample& sample, const CaptureSettings& settings);
  void encodeJpeg(const os::Picture& picture, const CaptureSettings& settings);
  void deliverLatest(Bytes picture);
  void deliverPending();
  void startSampleWatchdog();
  void watchdogTick();
  void discardEncoder();
  std::shared_ptr<os::CaptureStream> takeStream();

  CaptureEnvironment environment_;
  const EmitFrame emitFrame_;
  const OnStop onStop_;

  // Main thread.
  std::optional<std::uint32_t> displayID_;
  int displayWidth_ = 0;
  int displayHeight_ = 0;

  // Capture queue.
  std::unique_ptr<os::SerialQueue::Timer> sampleWatchdog_;
  std::int64_t lastSampleAt_;
  std::unique_ptr<TolmiraH264Encoder> h264Encoder_;

  // Guarded by frameLock_.
  mutable std::mutex frameLock_;
  CaptureSettings requested_;
  std::shared_ptr<os::CaptureStream> stream_;
  bool stopped_ = false;
  std::optional<Bytes> pendingFrame_;
  bool deliveryScheduled_ = false;
};

}  // namespace tolmira::host

#include "host/capture/tolmira_screen_capture.h"

#include <utility>

#include "contract/host_errors.h"

namespace tolmira::host {
namespace {

os::Error captureError(const contract::HostError& error) { return {error.domain, error.code, error.description}; }

}  // namespace

std::shared_ptr<TolmiraScreenCapture> TolmiraScreenCapture::create(CaptureEnvironment environment, OnStop onStop,
                                                                   EmitFrame emitFrame) {
  return std::shared_ptr<TolmiraScreenCapture>(
      new TolmiraScreenCapture(environment, std::move(onStop), std::move(emitFrame)));
}

TolmiraScreenCapture::TolmiraScreenCapture(CaptureEnvironment environment, OnStop onStop, EmitFrame emitFrame)
    : environment_(environment),
      emitFrame_(std::move(emitFrame)),
      onStop_(std::move(onStop)),
      lastSampleAt_(environment.captureQueue.nowNanos()) {}

TolmiraScreenCapture::~TolmiraScreenCapture() {
  // A capture dropped while running takes its stream down with it.
  if (stream_) stream_->stop();
}

void TolmiraScreenCapture::start(Completion completion) {
  // Listing the displays asks the display server: off the main thread.
  std::weak_ptr<TolmiraScreenCapture> weak = weak_from_this();
  os::ScreenCapturer& capturer = environment_.capturer;
  os::MainQueue& mainQueue = environment_.mainQueue;
  environment_.captureQueue.post([weak, &capturer, &mainQueue, completion = std::move(completion)] {
    mainQueue.post([weak, displays = capturer.shareableDisplays(), completion] {
      if (auto self = weak.lock()) self->startWithDisplays(displays, completion);
    });
  });
}

void TolmiraScreenCapture::startWithDisplays(os::ScreenCapturer::Displays displays, const Completion& completion) {
  CaptureSettings settings;
  {
    std::lock_guard lock(frameLock_);
    if (stopped_) return completion(captureError(contract::capture_error::kStopped));
    settings = requested_;
  }
  if (auto* error = std::get_if<os::Error>(&displays)) return completion(*error);
  const auto& list = std::get<std::vector<os::DisplayInfo>>(displays);
  if (list.empty()) return completion(captureError(contract::capture_error::kNoDisplay));
  const os::DisplayInfo* display = &list.front();
  for (const os::DisplayInfo& candidate : list) {
    if (candidate.primary) {
      display = &candidate;
      break;
    }
  }
  displayID_ = display->id;
  displayWidth_ = display->width;
  displayHeight_ = display->height;

  auto created = environment_.capturer.createStream(*display, streamConfiguration(settings), weak_from_this(),
                                                    environment_.captureQueue);
  if (auto* error = std::get_if<os::Error>(&created)) return completion(*error);
  std::shared_ptr<os::CaptureStream> stream = std::get<std::shared_ptr<os::CaptureStream>>(created);
  {
    std::lock_guard lock(frameLock_);
    stream_ = stream;
  }
  std::weak_ptr<TolmiraScreenCapture> weak = weak_from_this();
  os::SerialQueue& queue = environment_.captureQueue;
  stream->start([weak, &queue, completion](std::optional<os::Error> error) {
    if (!error) {
      queue.post([weak] {
        if (auto self = weak.lock()) self->startSampleWatchdog();
      });
    }
    completion(std::move(error));
  });
}

os::StreamConfiguration TolmiraScreenCapture::streamConfiguration(const CaptureSettings& settings) const {
  // H.264 pictures come in steps of two pixels, so that the frame record's
  // size is the size that decodes.
  const bool even = settings.codec == Codec::h264;
  const os::PictureSize size = pictureSize(displayWidth_, displayHeight_, settings.maxWidth, settings.maxHeight, even);
  os::StreamConfiguration configuration;
  configuration.width = size.width;
  configuration.height = size.height;
  configuration.fps = settings.fps;
  configuration.queueDepth = settings.queueDepth;
  configuration.showsCursor = settings.showCursor;
  // The stream fits a display that changes size to the technician's limits
  // again, not to the picture size it had before.
  configuration.maxWidth = settings.maxWidth;
  configuration.maxHeight = settings.maxHeight;
  configuration.evenSize = even;
  return configuration;
}

void TolmiraScreenCapture::configure(const CaptureSettings& settings, Completion completion) {
  std::shared_ptr<os::CaptureStream> stream;
  {
    std::lock_guard lock(frameLock_);
    if (stopped_) return completion(captureError(contract::capture_error::kStopped));
    // Stored at once, so a start still waiting for its display list uses them.
    requested_ = settings;
    stream = stream_;
  }
  // The next H.264 picture makes a new encoder with the new rate and bit rate.
  environment_.captureQueue.post([self = shared_from_this()] { self->discardEncoder(); });
  if (!stream) return completion(std::nullopt);
  stream->updateConfiguration(streamConfiguration(settings), std::move(completion));
}

void TolmiraScreenCapture::stop() {
  std::shared_ptr<os::CaptureStream> stream;
  {
    std::lock_guard lock(frameLock_);
    stopped_ = true;
    pendingFrame_.reset();
  }
  stream = takeStream();
  environment_.captureQueue.post([self = shared_from_this()] {
    self->discardEncoder();
    self->sampleWatchdog_.reset();
  });
  if (stream) stream->stop();
}

std::shared_ptr<os::CaptureStream> TolmiraScreenCapture::takeStream() {
  std::lock_guard lock(frameLock_);
  return std::exchange(stream_, nullptr);
}

void TolmiraScreenCapture::streamDidOutputSample(const os::CaptureSample& sample) {
  lastSampleAt_ = environment_.captureQueue.nowNanos();
  CaptureSettings settings;
  {
    std::lock_guard lock(frameLock_);
    if (stopped_) return;
    settings = requested_;
  }
  // Idle samples only say the stream is alive.
  if (sample.status != os::FrameStatus::complete || !sample.image || !sample.image->data) return;
  if (settings.codec == Codec::h264) {
    encodeH264(sample, settings);
  } else {
    encodeJpeg(*sample.image, settings);
  }
}

void TolmiraScreenCapture::encodeH264(const os::CaptureSample& sample, const CaptureSettings& settings) {
  // H.264 codes sizes in steps of two. An odd picture (one grabbed before the
  // stream took the H.264 settings) loses its last column or row, so that
  // the frame record tells the size that decodes.
  os::Picture picture = *sample.image;
  picture.width &= ~1;
  picture.height &= ~1;
  if (picture.width == 0 || picture.height == 0) return;
  if (!h264Encoder_ || h264Encoder_->width() != picture.width || h264Encoder_->height() != picture.height) {
    discardEncoder();
    try {
      // The encoder's deliveries keep the capture alive until it is discarded.
      h264Encoder_ = std::make_unique<TolmiraH264Encoder>(
          environment_.h264, picture.width, picture.height, settings.fps, settings.bitrateMbps,
          [self = shared_from_this()](Bytes record) { self->deliverLatest(std::move(record)); });
    } catch (const H264EncoderUnavailable&) {
      // No encoder: JPEG until the next configure.
      {
        std::lock_guard lock(frameLock_);
        requested_.codec = Codec::jpeg;
      }
      return encodeJpeg(*sample.image, settings);
    }
  }
  if (os::CompressionSession* session = h264Encoder_->session()) {
    session->encodeFrame(picture, sample.presentationMicros);
  }
}

void TolmiraScreenCapture::encodeJpeg(const os::Picture& picture, const CaptureSettings& settings) {
  if (auto jpeg = environment_.jpeg.encode(picture, settings.jpegQuality / 100.0)) deliverLatest(std::move(*jpeg));
}

void TolmiraScreenCapture::deliverLatest(Bytes picture) {
  bool schedule = false;
  {
    std::lock_guard lock(frameLock_);
    if (stopped_) return;
    pendingFrame_ = std::move(picture);  // an older undelivered picture goes
    if (!deliveryScheduled_) deliveryScheduled_ = schedule = true;
  }
  if (!schedule) return;
  environment_.mainQueue.post([weak = weak_from_this()] {
    if (auto self = weak.lock()) self->deliverPending();
  });
}

void TolmiraScreenCapture::deliverPending() {
  std::optional<Bytes> picture;
  {
    std::lock_guard lock(frameLock_);
    if (!stopped_) picture = std::move(pendingFrame_);
    pendingFrame_.reset();
    deliveryScheduled_ = false;
  }
  if (picture) emitFrame_(std::move(*picture));
}

void TolmiraScreenCapture::startSampleWatchdog() {
  sampleWatchdog_.reset();
  lastSampleAt_ = environment_.captureQueue.nowNanos();
  std::weak_ptr<TolmiraScreenCapture> weak = weak_from_this();
  sampleWatchdog_ = environment_.captureQueue.startTimer(std::chrono::nanoseconds(kStallNanos),
                                                         std::chrono::nanoseconds(kWatchdogIntervalNanos), [weak] {
                                                           if (auto self = weak.lock()) self->watchdogTick();
                                                         });
}

void TolmiraScreenCapture::watchdogTick() {
  {
    std::lock_guard lock(frameLock_);
    if (stopped_ || !stream_) return;
  }
  // A clock that reads earlier than the last sample is no stall.
  const std::int64_t silence = environment_.captureQueue.nowNanos() - lastSampleAt_;
  if (silence < kStallNanos) return;
  {
    std::lock_guard lock(frameLock_);
    if (stopped_) return;
    stopped_ = true;
    pendingFrame_.reset();
  }
  std::shared_ptr<os::CaptureStream> stream = takeStream();
  sampleWatchdog_.reset();
  discardEncoder();
  if (stream) stream->stop();
  onStop_(captureError(contract::capture_error::kStalled));
}

void TolmiraScreenCapture::streamDidStop(const os::Error& error) {
  environment_.mainQueue.post([weak = weak_from_this(), error] {
    auto self = weak.lock();
    if (!self) return;
    std::shared_ptr<os::CaptureStream> stream = self->takeStream();
    bool wasStopped;
    {
      std::lock_guard lock(self->frameLock_);
      wasStopped = self->stopped_;
      self->stopped_ = true;
      self->pendingFrame_.reset();
    }
    // The encoder goes too: its deliveries hold the capture.
    self->environment_.captureQueue.post([self] {
      self->sampleWatchdog_.reset();
      self->discardEncoder();
    });
    // A stop the capture asked for itself is never reported again.
    if (!wasStopped) self->onStop_(error);
  });
}

void TolmiraScreenCapture::discardEncoder() {
  if (!h264Encoder_) return;
  h264Encoder_->discard();
  h264Encoder_.reset();
}

}  // namespace tolmira::host

#include "os/wayland/screen_cast_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <utility>

#include "os/codecs/picture_scaler.h"
#include "os/picture_fit.h"
#include "os/wayland/picture_mailbox.h"
#include "os/wayland/pipewire_reader.h"
#include "os/wayland/wayland_desktop.h"

namespace tolmira::os::wayland {
namespace {

// A descriptor closed with its owner; -1 holds none.
class OwnedFd {
 public:
  explicit OwnedFd(int fd) : fd_(fd >= 0 ? fcntl(fd, F_DUPFD_CLOEXEC, 3) : -1) {}
  ~OwnedFd() {
    if (fd_ >= 0) ::close(fd_);
  }
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

using std::chrono::nanoseconds;

// The desktop names the stream's PipeWire node at once; longer means it will not.
constexpr std::int64_t kStartLimitNanos = 10'000'000'000;

class ScreenCastStream final : public CaptureStream, public std::enable_shared_from_this<ScreenCastStream> {
 public:
  ScreenCastStream(CastOpener open, std::shared_ptr<ActiveSession> active, const DisplayInfo& display,
                   const StreamConfiguration& configuration, std::weak_ptr<StreamOutput> output, SerialQueue& queue)
      : open_(std::move(open)),
        active_(std::move(active)),
        configuredFor_{display.width, display.height},
        configuration_(configuration),
        output_(std::move(output)),
        queue_(queue) {}

  ~ScreenCastStream() override { close(); }

  void start(Completion completion) override {
    queue_.post([self = shared_from_this(), completion = std::move(completion)]() mutable {
      if (self->stopped_) return completion(Error{kCaptureErrorDomain, 5, "The stream was stopped."});
      self->starting_ = std::move(completion);
      std::weak_ptr<ScreenCastStream> weak = self;
      SerialQueue& queue = self->queue_;
      CastCallbacks callbacks;
      callbacks.streamReady = [weak, &queue](int remoteFd, std::uint32_t node) {
        // The socket is only valid during this call: the queue gets a copy.
        auto remote = std::make_shared<OwnedFd>(remoteFd);
        queue.post([weak, node, remote] {
          if (auto stream = weak.lock()) stream->streamReady(remote->get(), node);
        });
      };
      callbacks.closed = [weak, &queue] {
        queue.post([weak] {
          if (auto stream = weak.lock()) stream->fail("the desktop ended the screen-sharing session");
        });
      };
      auto opened = self->open_(callbacks);
      if (auto* failure = std::get_if<std::string>(&opened)) return self->fail(*failure);
      self->session_ = std::get<std::shared_ptr<DesktopSession>>(opened);
      self->startLimit_ = queue.startTimer(nanoseconds(kStartLimitNanos), nanoseconds(0), [weak] {
        if (auto stream = weak.lock()) stream->fail("the desktop did not start the screen stream");
      });
    });
  }

  void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override {
    queue_.post([self = shared_from_this(), configuration, completion = std::move(completion)] {
      if (configuration.width < 1 || configuration.height < 1 || configuration.fps < 1) {
        return completion(Error{kCaptureErrorDomain, 6, "The picture settings are not valid."});
      }
      // The pointer is drawn by the compositor, chosen when the session starts.
      const bool newRate = configuration.fps != self->configuration_.fps;
      self->configuration_ = configuration;
      self->forcePicture_ = true;
      if (self->ticks_ && newRate) self->armTicks();
      completion(std::nullopt);
    });
  }

  void stop() override {
    if (stopped_.exchange(true)) return;
    queue_.post([self = shared_from_this()] { self->close(); });
  }

 private:
  void streamReady(int remoteFd, std::uint32_t node) {
    if (stopped_ || reader_ || !session_) return;
    std::weak_ptr<ScreenCastStream> weak = weak_from_this();
    SerialQueue& queue = queue_;
    auto opened = PipeWireReader::open(remoteFd, node, mailbox_, [weak, &queue](const std::string& reason) {
      queue.post([weak, reason] {
        if (auto stream = weak.lock()) stream->fail(reason);
      });
    });
    if (auto* failure = std::get_if<std::string>(&opened)) return fail(*failure);
    reader_ = std::move(std::get<std::unique_ptr<PipeWireReader>>(opened));
    startLimit_.reset();
    active_->set(session_);
    armTicks();
    if (starting_) std::exchange(starting_, nullptr)(std::nullopt);
  }

  void armTicks() {
    const nanoseconds interval(1'000'000'000 / std::max(1, configuration_.fps));
    std::weak_ptr<ScreenCastStream> weak = weak_from_this();
    ticks_ = queue_.startTimer(interval, interval, [weak] {
      if (auto self = weak.lock()) self->tick();
    });
  }

  // Every frame interval: the newest picture when there is one, else idle.
  void tick() {
    if (stopped_ || !reader_) return;
    const std::int64_t now = queue_.nowNanos() / 1000;
    int width = 0, height = 0;
    if (mailbox_.takeNewest(pixels_, width, height)) {
      latestWidth_ = width;
      latestHeight_ = height;
    } else if (!forcePicture_ || pixels_.empty()) {
      return deliver({FrameStatus::idle, now, std::nullopt});
    }
    forcePicture_ = false;
    deliver({FrameStatus::complete, now, scaled({pixels_.data(), latestWidth_, latestHeight_, latestWidth_ * 4})});
  }

  // The configured size while the monitor keeps the size it was computed
  // for; after it changes size, the same limits fitted to the new size.
  Picture scaled(const Picture& picture) {
    PictureSize size{std::min(configuration_.width, picture.width), std::min(configuration_.height, picture.height)};
    if (picture.width != configuredFor_.width || picture.height != configuredFor_.height) {
      size = fitPicture(picture.width, picture.height, configuration_.width, configuration_.height);
    }
    return scalePicture(picture, size, scaledPixels_);
  }

  void deliver(const CaptureSample& sample) {
    if (stopped_) return;
    if (auto output = output_.lock()) output->streamDidOutputSample(sample);
  }

  void fail(const std::string& reason) {
    const Error error{kCaptureErrorDomain, 2, "Screen sharing stopped: " + reason + "."};
    if (Completion starting = std::exchange(starting_, nullptr)) {
      stopped_ = true;
      close();
      return starting(error);
    }
    if (stopped_.exchange(true)) return;
    close();
    if (auto output = output_.lock()) output->streamDidStop(error);
  }

  // The reader first (no more pictures), then the session (input stops).
  void close() {
    ticks_.reset();
    startLimit_.reset();
    reader_.reset();
    if (session_) active_->clear(session_.get());
    session_.reset();
    if (starting_) std::exchange(starting_, nullptr)(Error{kCaptureErrorDomain, 5, "The stream was stopped."});
  }

  const CastOpener open_;
  const std::shared_ptr<ActiveSession> active_;
  const PictureSize configuredFor_;
  StreamConfiguration configuration_;
  std::weak_ptr<StreamOutput> output_;
  SerialQueue& queue_;
  std::atomic<bool> stopped_{false};

  // Used on the sample queue only.
  Completion starting_;
  std::shared_ptr<DesktopSession> session_;
  PictureMailbox mailbox_;  // declared before the reader, which writes into it
  std::unique_ptr<PipeWireReader> reader_;
  std::unique_ptr<SerialQueue::Timer> ticks_;
  std::unique_ptr<SerialQueue::Timer> startLimit_;
  std::vector<std::uint8_t> pixels_;
  std::vector<std::uint8_t> scaledPixels_;
  int latestWidth_ = 0;
  int latestHeight_ = 0;
  bool forcePicture_ = false;
};

}  // namespace

std::shared_ptr<CaptureStream> makeScreenCastStream(CastOpener open, std::shared_ptr<ActiveSession> active,
                                                    const DisplayInfo& display,
                                                    const StreamConfiguration& configuration,
                                                    std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue) {
  return std::make_shared<ScreenCastStream>(std::move(open), std::move(active), display, configuration,
                                            std::move(output), sampleQueue);
}

}  // namespace tolmira::os::wayland

#include "os/wayland/screen_cast_stream.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <limits>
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
    mailbox_.onFresh([weak, &queue] {
      queue.post([weak] {
        if (auto stream = weak.lock()) stream->pictureArrived();
      });
    });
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

  std::int64_t intervalNanos() const { return 1'000'000'000 / std::max(1, configuration_.fps); }

  // A new picture goes out at once, unless the last one is younger than a
  // frame interval: then as soon as it is one interval old. Waiting for the
  // next tick instead would add up to a whole interval to every change.
  void pictureArrived() {
    if (stopped_ || !reader_) return;
    const std::int64_t wait = lastPictureAt_ + intervalNanos() - queue_.nowNanos();
    if (wait <= 0) {
      takePicture();
      return;
    }
    if (catchUp_) return;
    std::weak_ptr<ScreenCastStream> weak = weak_from_this();
    catchUp_ = queue_.startTimer(nanoseconds(wait), nanoseconds(0), [weak] {
      if (auto self = weak.lock()) self->takePicture();
    });
  }

  // Every frame interval: the picture again after a new configuration, a
  // picture the arrival call has not taken yet, else an idle sample.
  void tick() {
    if (stopped_ || !reader_) return;
    if (forcePicture_ && !pixels_.empty() && takePicture()) return;
    if (!catchUp_ && queue_.nowNanos() - lastPictureAt_ >= intervalNanos() && takePicture()) return;
    deliver({FrameStatus::idle, queue_.nowNanos() / 1000, std::nullopt});
  }

  // The newest picture (or, when forced, the last one again); false when
  // there is none to send.
  bool takePicture() {
    catchUp_.reset();
    if (stopped_ || !reader_) return false;
    int width = 0, height = 0;
    if (mailbox_.takeNewest(pixels_, width, height)) {
      latestWidth_ = width;
      latestHeight_ = height;
    } else if (!forcePicture_ || pixels_.empty()) {
      return false;
    }
    forcePicture_ = false;
    lastPictureAt_ = queue_.nowNanos();
    deliver({FrameStatus::complete, lastPictureAt_ / 1000,
             scaled({pixels_.data(), latestWidth_, latestHeight_, latestWidth_ * 4})});
    return true;
  }

  // Fitted as every stream fits, even sizes included when H.264 asks.
  Picture scaled(const Picture& picture) { return fitToStream(picture, configuredFor_, configuration_, scaledPixels_); }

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
    catchUp_.reset();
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
  std::unique_ptr<SerialQueue::Timer> catchUp_;
  std::int64_t lastPictureAt_ = std::numeric_limits<std::int64_t>::min() / 2;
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

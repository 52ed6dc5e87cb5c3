#include "os/wayland/wlroots/wlroots_capture_stream.h"

#include <libyuv/convert_argb.h>
#include <libyuv/planar_functions.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <mutex>
#include <thread>
#include <vector>

#include "os/codecs/picture_scaler.h"
#include "os/picture_fit.h"
#include "os/wayland/wlroots/shm_buffer.h"
#include "os/wayland/wlroots/wayland_connection.h"

namespace tolmira::os::wlroots {
namespace {

using std::chrono::nanoseconds;

// In memory ARGB and XRGB are B, G, R, A bytes: our pictures as they are.
// ABGR and XBGR are R, G, B, A and are converted.
int formatRank(std::uint32_t format) {
  switch (format) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
      return 2;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
      return 1;
    default:
      return 0;
  }
}

// One copy handed to the sample queue.
struct Copy {
  int slot = 0;
  std::shared_ptr<const ShmMemory> memory;
  int width = 0, height = 0, stride = 0;
  std::uint32_t format = 0;
  bool yInvert = false;
};

class WlrootsCaptureStream final : public CaptureStream, public std::enable_shared_from_this<WlrootsCaptureStream> {
 public:
  WlrootsCaptureStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                       std::weak_ptr<StreamOutput> output, SerialQueue& queue)
      : display_(display),
        configuredFor_{display.width, display.height},
        output_(std::move(output)),
        queue_(queue),
        wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
        configuration_(configuration) {}

  ~WlrootsCaptureStream() override {
    stopped_ = true;
    wakeThread();
    if (thread_.joinable()) thread_.join();
    if (wake_ >= 0) close(wake_);
  }

  void start(Completion completion) override {
    std::lock_guard lock(mutex_);
    if (thread_.joinable()) {
      queue_.post([completion = std::move(completion)] { completion(streamStopped()); });
      return;
    }
    // The thread holds the stream weakly and calls nothing of the caller's
    // itself: every callback runs on the sample queue, so the last owner
    // never lets go of the stream on this thread.
    thread_ = std::thread([this, weak = weak_from_this(), completion = std::move(completion)]() mutable {
      run(std::move(weak), std::move(completion));
    });
  }

  void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override {
    if (configuration.width < 1 || configuration.height < 1 || configuration.fps < 1) {
      completion(badStreamSettings());
      return;
    }
    bool newRate = false;
    {
      std::lock_guard lock(mutex_);
      newRate = configuration.fps != configuration_.fps;
      configuration_ = configuration;
      // A full copy at once, not one that waits for the screen to change.
      forceFull_ = true;
    }
    wakeThread();
    if (newRate) {
      queue_.post([self = shared_from_this()] {
        if (self->ticks_) self->armTicks();
      });
    }
    completion(std::nullopt);
  }

  void stop() override {
    if (stopped_.exchange(true)) return;
    wakeThread();
    queue_.post([self = shared_from_this()] { self->ticks_.reset(); });
  }

 private:
  // ---- The capture thread ----

  void run(std::weak_ptr<WlrootsCaptureStream> weak, Completion completion) {
    std::unique_ptr<Connection> connection = Connection::open();
    std::optional<Error> error;
    if (!connection) {
      error = compositorUnavailable();
    } else if (!connection->screencopy() || !connection->shm()) {
      error = screencopyMissing();
    } else if (!connection->output(display_.id)) {
      error = outputGone();
    } else if (stopped_) {
      error = streamStopped();
    }
    queue_.post([weak, error, completion = std::move(completion)] {
      if (!error) {
        if (auto self = weak.lock()) self->armTicks();
      }
      completion(error);
    });
    if (error) return;
    connection_ = std::move(connection);
    weak_ = std::move(weak);
    loop();
    if (frame_) zwlr_screencopy_frame_v1_destroy(frame_);
    frame_ = nullptr;
    for (auto& slot : slots_) slot.buffer.reset();
    connection_.reset();
  }

  void loop() {
    while (!stopped_) {
      const bool force = forceFullWanted();
      // A copy that waits for damage would keep a new configuration waiting.
      if (force && frame_ && frameWaitsForDamage_) dropFrame();
      const int slot = freeSlot();
      const std::int64_t now = queue_.nowNanos();
      if (!frame_ && slot >= 0 && now >= nextRequestAt_) requestFrame(slot);
      int timeoutMs = -1;
      if (!frame_ && slot >= 0)
        timeoutMs = int(std::max<std::int64_t>(0, (nextRequestAt_ - now + 999'999) / 1'000'000));
      if (!pump(timeoutMs)) return fail(compositorLost());
      if (fatal_) return fail(*fatal_);
      if (!connection_->output(display_.id)) return fail(outputGone());
    }
  }

  // Sends requests, waits for the compositor or a wake-up and handles what
  // came; false when the connection broke.
  bool pump(int timeoutMs) {
    wl_display* display = connection_->display();
    while (wl_display_prepare_read(display) != 0) {
      if (wl_display_dispatch_pending(display) < 0) return false;
    }
    if (wl_display_flush(display) < 0 && errno != EAGAIN) {
      wl_display_cancel_read(display);
      return false;
    }
    pollfd fds[2] = {{wl_display_get_fd(display), POLLIN, 0}, {wake_, POLLIN, 0}};
    const int ready = poll(fds, 2, timeoutMs);
    if (ready > 0 && (fds[0].revents & POLLIN)) {
      if (wl_display_read_events(display) < 0) return false;
    } else {
      wl_display_cancel_read(display);
      if (ready > 0 && (fds[0].revents & (POLLERR | POLLHUP))) return false;
    }
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      [[maybe_unused]] const ssize_t n = read(wake_, &count, sizeof count);
    }
    return wl_display_dispatch_pending(display) >= 0 && !connection_->broken();
  }

  bool forceFullWanted() {
    std::lock_guard lock(mutex_);
    return forceFull_;
  }

  int freeSlot() const {
    for (int i = 0; i < int(slots_.size()); ++i) {
      if (!slots_[std::size_t(i)].busy.load(std::memory_order_acquire)) return i;
    }
    return -1;
  }

  void requestFrame(int slot) {
    bool cursor = true;
    {
      std::lock_guard lock(mutex_);
      cursor = configuration_.showsCursor;
      frameWaitsForDamage_ = connection_->screencopyVersion() >= 2 && !forceFull_;
      forceFull_ = false;
    }
    const Output* output = connection_->output(display_.id);
    if (!output) return;
    frameSlot_ = slot;
    offer_ = {};
    frameYInvert_ = false;
    frame_ = zwlr_screencopy_manager_v1_capture_output(connection_->screencopy(), cursor ? 1 : 0, output->output);
    zwlr_screencopy_frame_v1_add_listener(frame_, &kFrameListener, this);
  }

  void dropFrame() {
    zwlr_screencopy_frame_v1_destroy(frame_);
    frame_ = nullptr;
  }

  struct Offer {
    std::uint32_t format = 0;
    int width = 0, height = 0, stride = 0;
    int rank = 0;
  };

  void offered(std::uint32_t format, std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
    const int rank = formatRank(format);
    if (rank > offer_.rank && width > 0 && height > 0 && width <= INT_MAX / 4 && height <= INT_MAX) {
      offer_ = {format, int(width), int(height), int(stride), rank};
    }
    // Before version 3 the only offer is this one, and no "done" follows.
    if (connection_->screencopyVersion() < 3) offersDone();
  }

  void offersDone() {
    if (!frame_) return;
    if (offer_.rank == 0) {
      fatal_ = pixelFormatUnsupported();
      return;
    }
    Slot& slot = slots_[std::size_t(frameSlot_)];
    if (!slot.buffer || !slot.buffer->fits(offer_.width, offer_.height, offer_.stride, offer_.format)) {
      slot.buffer.reset();
      slot.buffer = ShmBuffer::create(connection_->shm(), offer_.width, offer_.height, offer_.stride, offer_.format);
      if (!slot.buffer) {
        fatal_ = pixelFormatUnsupported();
        return;
      }
    }
    if (frameWaitsForDamage_) {
      zwlr_screencopy_frame_v1_copy_with_damage(frame_, slot.buffer->buffer());
    } else {
      zwlr_screencopy_frame_v1_copy(frame_, slot.buffer->buffer());
    }
  }

  void copied() {
    Slot& slot = slots_[std::size_t(frameSlot_)];
    const ShmBuffer& buffer = *slot.buffer;
    Copy copy{frameSlot_,      buffer.memory(), buffer.width(), buffer.height(),
              buffer.stride(), buffer.format(), frameYInvert_};
    slot.busy.store(true, std::memory_order_release);
    dropFrame();
    nextRequestAt_ = queue_.nowNanos() + intervalNanos();
    queue_.post([weak = weak_, copy = std::move(copy)] {
      if (auto self = weak.lock()) self->deliverCopy(copy);
    });
  }

  // The output may be changing size or going away: try again one interval
  // later; a removed output ends the stream through the registry.
  void copyFailed() {
    dropFrame();
    nextRequestAt_ = queue_.nowNanos() + intervalNanos();
  }

  void fail(const Error& error) {
    queue_.post([weak = weak_, error] {
      if (auto self = weak.lock()) self->reportStop(error);
    });
  }

  void wakeThread() {
    const std::uint64_t one = 1;
    if (wake_ < 0) return;
    [[maybe_unused]] const ssize_t n = write(wake_, &one, sizeof one);
  }

  std::int64_t intervalNanos() {
    std::lock_guard lock(mutex_);
    return 1'000'000'000 / std::max(1, configuration_.fps);
  }

  static void onBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
                       std::uint32_t height, std::uint32_t stride) {
    static_cast<WlrootsCaptureStream*>(data)->offered(format, width, height, stride);
  }
  static void onFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    static_cast<WlrootsCaptureStream*>(data)->frameYInvert_ = (flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT) != 0;
  }
  static void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
    static_cast<WlrootsCaptureStream*>(data)->copied();
  }
  static void onFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<WlrootsCaptureStream*>(data)->copyFailed();
  }
  static void onDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t) {}
  static void onDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
  static void onBufferDone(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<WlrootsCaptureStream*>(data)->offersDone();
  }
  static constexpr zwlr_screencopy_frame_v1_listener kFrameListener = {onBuffer, onFlags,  onReady,     onFailed,
                                                                       onDamage, onDmabuf, onBufferDone};

  // ---- The sample queue ----

  void armTicks() {
    if (stopped_) return;
    const nanoseconds interval(intervalNanos());
    std::weak_ptr<WlrootsCaptureStream> weak = weak_from_this();
    ticks_ = queue_.startTimer(interval, interval, [weak] {
      if (auto self = weak.lock()) self->tick();
    });
  }

  // Every frame interval without a new picture says the screen is still.
  void tick() {
    if (stopped_) return;
    if (!pictureSinceTick_) deliver({FrameStatus::idle, queue_.nowNanos() / 1000, std::nullopt});
    pictureSinceTick_ = false;
  }

  void deliverCopy(const Copy& copy) {
    if (!stopped_) {
      Picture grabbed{copy.memory->data(), copy.width, copy.height, copy.stride};
      if (formatRank(copy.format) == 1 || copy.yInvert) grabbed = inBgra(copy);
      deliver({FrameStatus::complete, queue_.nowNanos() / 1000, scaled(grabbed)});
      pictureSinceTick_ = true;
    }
    slots_[std::size_t(copy.slot)].busy.store(false, std::memory_order_release);
    wakeThread();
  }

  // R, G, B, A bytes become B, G, R, A; a copy upside down is turned over.
  Picture inBgra(const Copy& copy) {
    const int stride = copy.width * 4;
    converted_.resize(std::size_t(stride) * std::size_t(copy.height));
    const int height = copy.yInvert ? -copy.height : copy.height;
    if (formatRank(copy.format) == 1) {
      libyuv::ABGRToARGB(copy.memory->data(), copy.stride, converted_.data(), stride, copy.width, height);
    } else {
      libyuv::ARGBCopy(copy.memory->data(), copy.stride, converted_.data(), stride, copy.width, height);
    }
    return {converted_.data(), copy.width, copy.height, stride};
  }

  // Fitted as every stream fits, even sizes included when H.264 asks.
  Picture scaled(const Picture& grabbed) {
    StreamConfiguration configuration;
    {
      std::lock_guard lock(mutex_);
      configuration = configuration_;
    }
    return fitToStream(grabbed, configuredFor_, configuration, scaledPixels_);
  }

  void deliver(const CaptureSample& sample) {
    if (stopped_) return;
    if (auto output = output_.lock()) output->streamDidOutputSample(sample);
  }

  void reportStop(const Error& error) {
    if (stopped_.exchange(true)) return;
    ticks_.reset();
    if (auto output = output_.lock()) output->streamDidStop(error);
  }

  struct Slot {
    std::unique_ptr<ShmBuffer> buffer;  // the capture thread's
    std::atomic<bool> busy{false};      // the sample queue is reading it
  };

  const DisplayInfo display_;
  const PictureSize configuredFor_;
  std::weak_ptr<StreamOutput> output_;
  SerialQueue& queue_;
  const int wake_;
  std::atomic<bool> stopped_{false};

  std::mutex mutex_;  // guards configuration_, forceFull_ and thread_
  StreamConfiguration configuration_;
  bool forceFull_ = true;
  std::thread thread_;

  std::array<Slot, 2> slots_;

  // The capture thread's.
  std::weak_ptr<WlrootsCaptureStream> weak_;
  std::unique_ptr<Connection> connection_;
  zwlr_screencopy_frame_v1* frame_ = nullptr;
  bool frameWaitsForDamage_ = false;
  int frameSlot_ = 0;
  Offer offer_;
  bool frameYInvert_ = false;
  std::int64_t nextRequestAt_ = INT64_MIN / 2;
  std::optional<Error> fatal_;

  // The sample queue's.
  std::unique_ptr<SerialQueue::Timer> ticks_;
  bool pictureSinceTick_ = false;
  std::vector<std::uint8_t> converted_;
  std::vector<std::uint8_t> scaledPixels_;
};

}  // namespace

std::shared_ptr<CaptureStream> makeCaptureStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                                                 std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue) {
  return std::make_shared<WlrootsCaptureStream>(display, configuration, std::move(output), sampleQueue);
}

}  // namespace tolmira::os::wlroots

#include "os/x11/x11_capture_stream.h"

#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/xfixes.h>

#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "os/codecs/picture_scaler.h"
#include "os/picture_fit.h"
#include "os/x11/picture_checksum.h"
#include "os/x11/uncovered_areas.h"
#include "os/x11/x11_connection.h"
#include "os/x11/x11_event_reader.h"
#include "os/x11/x11_grabber.h"

namespace tolmira::os::x11 {
namespace {

using std::chrono::nanoseconds;

// The monitor list is read again this often even without a RandR event, so
// a layout change the server does not announce is still noticed.
constexpr std::int64_t kLayoutCheckNanos = 1'000'000'000;

// Some changes reach the screen without XDamage hearing of them (drawing
// straight into the frame buffer, some GL and video paths). A screen that
// XDamage calls still is grabbed again this long after the last grab, and
// the grab is sent only when its checksum differs from the last picture's.
constexpr std::int64_t kRecheckNanos = 1'000'000'000;

class X11CaptureStream final : public CaptureStream, public std::enable_shared_from_this<X11CaptureStream> {
 public:
  X11CaptureStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                   std::weak_ptr<StreamOutput> output, SerialQueue& queue)
      : display_(display),
        configuredFor_{display.width, display.height},
        configuration_(configuration),
        output_(std::move(output)),
        queue_(queue) {}

  ~X11CaptureStream() override { closeConnection(); }

  void start(Completion completion) override {
    queue_.post([self = shared_from_this(), completion = std::move(completion)] {
      std::optional<Error> error = self->open();
      if (!error && self->stopped_) error = Error{kX11CaptureErrorDomain, 5, "The stream was stopped."};
      if (error) {
        self->closeConnection();
      } else {
        self->startReadingEvents();
        self->armTicks();
      }
      completion(error);
    });
  }

  void updateConfiguration(const StreamConfiguration& configuration, Completion completion) override {
    queue_.post([self = shared_from_this(), configuration, completion = std::move(completion)] {
      if (configuration.width < 1 || configuration.height < 1 || configuration.fps < 1) {
        completion(Error{kX11CaptureErrorDomain, 6, "The picture settings are not valid."});
        return;
      }
      const bool newRate = configuration.fps != self->configuration_.fps;
      self->configuration_ = configuration;
      self->forcePicture_ = true;
      if (!self->ticks_) return completion(std::nullopt);
      // A new rate starts the ticks again, which take the picture at once.
      if (newRate) {
        self->armTicks();
      } else {
        self->requestPicture();
      }
      completion(std::nullopt);
    });
  }

  void stop() override {
    if (stopped_.exchange(true)) return;
    queue_.post([self = shared_from_this()] { self->closeConnection(); });
  }

 private:
  std::optional<Error> open() {
    connection_ = Connection::open();
    if (!connection_) return displayUnavailable();
    grabber_ = std::make_unique<Grabber>(*connection_);
    if (!grabber_->formatSupported()) return unsupportedPixelFormat();
    cursor_ = std::make_unique<CursorReader>(*connection_);
    if (!refreshLayout()) return displayGone();

    xcb_connection_t* c = connection_->get();
    if (connection_->extension(&xcb_damage_id)) {
      Reply<xcb_damage_query_version_reply_t> v(
          xcb_damage_query_version_reply(c, xcb_damage_query_version(c, 1, 1), nullptr));
      if (v) {
        damage_ = xcb_generate_id(c);
        xcb_damage_create(c, damage_, connection_->root(), XCB_DAMAGE_REPORT_LEVEL_BOUNDING_BOX);
        damageEvent_ = connection_->extension(&xcb_damage_id)->first_event + XCB_DAMAGE_NOTIFY;
      }
    }
    if (const auto* randr = connection_->extension(&xcb_randr_id)) {
      xcb_randr_select_input(c, connection_->root(),
                             XCB_RANDR_NOTIFY_MASK_SCREEN_CHANGE | XCB_RANDR_NOTIFY_MASK_CRTC_CHANGE |
                                 XCB_RANDR_NOTIFY_MASK_OUTPUT_CHANGE);
      randrFirstEvent_ = randr->first_event;
      hasRandr_ = true;
    }
    // A new damage object reports the whole screen once; the first picture
    // is taken anyway, so that report is cleared now rather than making a
    // second picture later.
    if (damage_) xcb_damage_subtract(c, damage_, XCB_NONE, XCB_NONE);
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    drainEvents();
    if (connection_->broken()) return connectionLost();
    return std::nullopt;
  }

  void closeConnection() {
    shown_.reset();  // it lives in the grabber's buffer
    shownChecksum_.reset();
    ticks_.reset();
    catchUp_.reset();
    events_.reset();  // before the connection it reads
    cursor_.reset();
    grabber_.reset();
    connection_.reset();
  }

  void armTicks() {
    const nanoseconds interval(1'000'000'000 / std::max(1, configuration_.fps));
    std::weak_ptr<X11CaptureStream> weak = weak_from_this();
    ticks_ = queue_.startTimer(nanoseconds(0), interval, [weak] {
      if (auto self = weak.lock()) self->tick();
    });
  }

  // Reads the monitor's place again; false when it is gone.
  bool refreshLayout() {
    xcb_connection_t* c = connection_->get();
    Reply<xcb_get_geometry_reply_t> root(xcb_get_geometry_reply(c, xcb_get_geometry(c, connection_->root()), nullptr));
    if (!root) return false;
    rootWidth_ = root->width;
    rootHeight_ = root->height;
    const std::vector<DisplayInfo> all = monitors(*connection_);
    std::optional<DisplayInfo> now;
    std::vector<ScreenRect> gaps;
    if (display_.id == kDesktopID) {
      now = desktop(*connection_, all);
      std::vector<ScreenRect> covers;
      for (const DisplayInfo& monitor : all) covers.push_back(monitor.bounds);
      // Without monitors the desktop is the whole screen, all of it seen.
      if (now && !covers.empty()) gaps = uncoveredAreas(now->bounds, covers);
    } else {
      for (const DisplayInfo& monitor : all) {
        if (monitor.id == display_.id) now = monitor;
      }
    }
    if (!now) return false;
    if (!(now->bounds == display_.bounds) || gaps != gaps_) forcePicture_ = true;
    display_ = *now;
    gaps_ = std::move(gaps);
    lastLayoutCheck_ = queue_.nowNanos();
    return true;
  }

  // Drops the events that came before the stream starts: the first picture
  // shows everything they could announce.
  void drainEvents() {
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_->get())) std::free(event);
  }

  // From now on the connection's events are read on a thread of their own
  // and handled here as they come.
  void startReadingEvents() {
    EventReader::EventCodes codes;
    if (damage_) codes.damageNotify = damageEvent_;
    if (hasRandr_) codes.randrFirst = randrFirstEvent_;
    std::weak_ptr<X11CaptureStream> weak = weak_from_this();
    SerialQueue& queue = queue_;
    events_ = std::make_unique<EventReader>(*connection_, codes, [weak, &queue] {
      queue.post([weak] {
        if (auto self = weak.lock()) self->handleEvents();
      });
    });
  }

  // A change on the monitor is grabbed at once, unless the last grab is
  // younger than a frame interval: then as soon as it is one interval old.
  void handleEvents() {
    if (stopped_ || !connection_ || !events_) return;
    const EventBatch batch = events_->take();
    if (batch.ended || connection_->broken()) return fail(connectionLost());
    if (batch.layout && !refreshLayout()) return fail(connection_->broken() ? connectionLost() : displayGone());
    for (const xcb_rectangle_t& area : batch.damaged) damagePending_ = damagePending_ || intersectsMonitor(area);
    if (damagePending_ || forcePicture_) requestPicture();
  }

  std::int64_t intervalNanos() const { return 1'000'000'000 / std::max(1, configuration_.fps); }

  void requestPicture() {
    const std::int64_t wait = lastGrabAt_ + intervalNanos() - queue_.nowNanos();
    if (wait <= 0) return takePicture();
    if (catchUp_) return;
    std::weak_ptr<X11CaptureStream> weak = weak_from_this();
    catchUp_ = queue_.startTimer(nanoseconds(wait), nanoseconds(0), [weak] {
      auto self = weak.lock();
      if (!self || self->stopped_ || !self->connection_) return;
      self->catchUp_.reset();
      if (self->damagePending_ || self->forcePicture_) self->takePicture();
    });
  }

  bool intersectsMonitor(const xcb_rectangle_t& area) const {
    const ScreenRect& m = display_.bounds;
    return area.x < m.x + m.width && area.x + area.width > m.x && area.y < m.y + m.height && area.y + area.height > m.y;
  }

  // Every frame interval: the pointer, the layout now and then, and an idle
  // sample when nothing changed.
  void tick() {
    if (stopped_ || !connection_) return;
    if (connection_->broken()) return fail(connectionLost());
    if (queue_.nowNanos() - lastLayoutCheck_ >= kLayoutCheckNanos) {
      if (!refreshLayout()) return fail(connection_->broken() ? connectionLost() : displayGone());
    }
    bool changed = damagePending_ || forcePicture_ || !damage_;
    if (configuration_.showsCursor && cursor_->available()) {
      const int x = cursor_->x(), y = cursor_->y();
      const std::uint32_t serial = cursor_->serial();
      if (cursor_->read() && (x != cursor_->x() || y != cursor_->y() || serial != cursor_->serial())) changed = true;
    }
    if (!changed) {
      if (queue_.nowNanos() - std::max(lastGrabAt_, lastRecheckAt_) >= kRecheckNanos) return recheck();
      return deliver({FrameStatus::idle, queue_.nowNanos() / 1000, std::nullopt});
    }
    if (damage_) {
      damagePending_ = true;  // the pointer, say; taken with the next picture
      return requestPicture();
    }
    takePicture();
  }

  void takePicture() {
    catchUp_.reset();
    damagePending_ = false;
    const std::int64_t nowNanos = queue_.nowNanos();
    const std::int64_t now = nowNanos / 1000;
    // A grab that fails counts too, so a monitor on the move is tried again
    // one interval later rather than at every event.
    lastGrabAt_ = nowNanos;
    // Damage from here on asks for the next picture.
    if (damage_) xcb_damage_subtract(connection_->get(), damage_, XCB_NONE, XCB_NONE);
    std::optional<Picture> picture = grabMonitor();
    if (!picture) return grabFailed(now);
    // Its checksum is worked out only if a recheck needs it.
    shown_ = picture;
    shownChecksum_.reset();
    forcePicture_ = false;
    deliver({FrameStatus::complete, now, scaled(*picture)});
  }

  void grabFailed(std::int64_t nowMicros) {
    shown_.reset();
    shownChecksum_.reset();
    if (connection_->broken()) return fail(connectionLost());
    forcePicture_ = true;  // the monitor is moving; read the layout and try again next time
    lastLayoutCheck_ = 0;
    deliver({FrameStatus::idle, nowMicros, std::nullopt});
  }

  // Grabs a screen XDamage calls still and sends it only when it differs
  // from the last picture. The last grab stays in the grabber's buffer until
  // this one replaces it, so its checksum costs no copy.
  void recheck() {
    const std::int64_t nowNanos = queue_.nowNanos();
    // A look that finds nothing new is no picture: it does not hold back the
    // next change.
    lastRecheckAt_ = nowNanos;
    if (shown_ && !shownChecksum_) shownChecksum_ = pictureChecksum(*shown_);
    std::optional<Picture> picture = grabMonitor();
    if (!picture) return grabFailed(nowNanos / 1000);
    const std::uint64_t checksum = pictureChecksum(*picture);
    const bool same = shownChecksum_ == checksum;
    shown_ = picture;
    shownChecksum_ = checksum;
    if (same) return deliver({FrameStatus::idle, nowNanos / 1000, std::nullopt});
    lastGrabAt_ = nowNanos;
    forcePicture_ = false;
    deliver({FrameStatus::complete, nowNanos / 1000, scaled(*picture)});
  }

  // The monitor clipped to the screen, with the pointer drawn.
  std::optional<Picture> grabMonitor() {
    const ScreenRect& m = display_.bounds;
    const int x = std::max(0, int(m.x)), y = std::max(0, int(m.y));
    const int right = std::min(int(m.x + m.width), rootWidth_), bottom = std::min(int(m.y + m.height), rootHeight_);
    std::optional<Picture> picture = grabber_->grab(x, y, right - x, bottom - y);
    if (!picture) return std::nullopt;
    for (const ScreenRect& gap : gaps_) blank(*picture, x, y, gap);
    if (configuration_.showsCursor && cursor_->available()) {
      cursor_->drawOnto(const_cast<std::uint8_t*>(picture->data), picture->width, picture->height, picture->stride, x,
                        y);
    }
    return picture;
  }

  // Blacks out the part of `gap` (screen coordinates) inside the picture
  // whose top-left corner sits at (originX, originY).
  static void blank(const Picture& picture, int originX, int originY, const ScreenRect& gap) {
    const int left = std::max(0, int(gap.x) - originX), top = std::max(0, int(gap.y) - originY);
    const int right = std::min(picture.width, int(gap.x + gap.width) - originX);
    const int bottom = std::min(picture.height, int(gap.y + gap.height) - originY);
    if (left >= right) return;
    auto* pixels = const_cast<std::uint8_t*>(picture.data);
    for (int row = top; row < bottom; ++row) {
      std::memset(pixels + std::size_t(row) * std::size_t(picture.stride) + std::size_t(left) * 4, 0,
                  std::size_t(right - left) * 4);
    }
  }

  Picture scaled(const Picture& grabbed) { return fitToStream(grabbed, configuredFor_, configuration_, scaledPixels_); }

  void deliver(const CaptureSample& sample) {
    if (stopped_) return;
    if (auto output = output_.lock()) output->streamDidOutputSample(sample);
  }

  void fail(const Error& error) {
    if (stopped_.exchange(true)) return;
    closeConnection();
    if (auto output = output_.lock()) output->streamDidStop(error);
  }

  DisplayInfo display_;
  const PictureSize configuredFor_;
  StreamConfiguration configuration_;
  std::weak_ptr<StreamOutput> output_;
  SerialQueue& queue_;
  std::atomic<bool> stopped_{false};

  // Used on the sample queue only.
  std::unique_ptr<Connection> connection_;
  std::unique_ptr<Grabber> grabber_;
  std::unique_ptr<CursorReader> cursor_;
  std::unique_ptr<SerialQueue::Timer> ticks_;
  std::unique_ptr<SerialQueue::Timer> catchUp_;  // the next picture, when one is waiting for its turn
  std::unique_ptr<EventReader> events_;
  std::uint32_t damage_ = 0;
  std::uint8_t damageEvent_ = 0;
  std::uint8_t randrFirstEvent_ = 0;
  bool hasRandr_ = false;
  bool forcePicture_ = true;
  bool damagePending_ = false;
  std::int64_t lastGrabAt_ = INT64_MIN / 2;
  std::int64_t lastRecheckAt_ = INT64_MIN / 2;
  int rootWidth_ = 0;
  int rootHeight_ = 0;
  std::int64_t lastLayoutCheck_ = 0;
  std::vector<ScreenRect> gaps_;  // parts of the desktop on no monitor, blanked
  std::vector<std::uint8_t> scaledPixels_;
  // The last picture sent, as grabbed (valid until the next grab), and its
  // checksum once a recheck has needed it.
  std::optional<Picture> shown_;
  std::optional<std::uint64_t> shownChecksum_;
};

}  // namespace

std::shared_ptr<CaptureStream> makeCaptureStream(const DisplayInfo& display, const StreamConfiguration& configuration,
                                                 std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue) {
  return std::make_shared<X11CaptureStream>(display, configuration, std::move(output), sampleQueue);
}

}  // namespace tolmira::os::x11

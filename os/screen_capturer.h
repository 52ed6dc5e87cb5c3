#pragma once
// Screen capture: the displays that can be shared, and a stream of pictures
// of one of them. A stream delivers samples on the serial queue it was given,
// one at a time: a complete sample carries a new BGRA picture, an idle one
// says the screen has not changed (it costs almost nothing and tells the
// receiver that the stream is alive). The picture belongs to the stream and
// is only valid during the call; buffers are reused.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "os/error.h"
#include "os/serial_queue.h"

namespace tolmira::os {

// A rectangle in global screen coordinates: origin at the top-left corner of
// the whole screen, y growing downwards, in pixels.
struct ScreenRect {
  double x = 0;
  double y = 0;
  double width = 0;
  double height = 0;
  bool operator==(const ScreenRect&) const = default;
};

struct DisplayInfo {
  std::uint32_t id = 0;
  int width = 0;   // pixels
  int height = 0;  // pixels
  ScreenRect bounds;
  bool primary = false;
};

// Pictures are 32-bit BGRA (byte order B, G, R, A); the alpha byte is unused.
struct Picture {
  const std::uint8_t* data = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;  // bytes per row
};

enum class FrameStatus { complete, idle };

struct CaptureSample {
  FrameStatus status = FrameStatus::idle;
  std::int64_t presentationMicros = 0;  // monotonic capture time
  std::optional<Picture> image;         // present on complete samples
};

struct StreamConfiguration {
  int width = 0;  // picture size the stream delivers
  int height = 0;
  int fps = 30;  // at most this many pictures a second
  int queueDepth = 3;
  bool showsCursor = true;
  // The limits width × height was fitted to. When the display changes size
  // the stream fits its pictures to these again; 0 × 0: width × height are
  // the limits.
  int maxWidth = 0;
  int maxHeight = 0;
  // Pictures in steps of two pixels (what H.264 codes), even after a refit.
  bool evenSize = false;
  bool operator==(const StreamConfiguration&) const = default;
};

// Receives a stream's samples (on its sample queue) and its own stop.
class StreamOutput {
 public:
  virtual ~StreamOutput() = default;
  virtual void streamDidOutputSample(const CaptureSample& sample) = 0;
  // The stream stopped by itself (the display went away, say); any thread.
  // Never called after stop().
  virtual void streamDidStop(const Error& error) = 0;
};

class CaptureStream {
 public:
  using Completion = std::function<void(std::optional<Error>)>;
  virtual ~CaptureStream() = default;
  // Starts delivering; `completion` runs once, on any thread.
  virtual void start(Completion completion) = 0;
  // Applies new settings to the running stream; `completion` once, any thread.
  virtual void updateConfiguration(const StreamConfiguration& configuration, Completion completion) = 0;
  // Stops delivering soon; silent. Samples may still arrive while this returns.
  virtual void stop() = 0;
};

class ScreenCapturer {
 public:
  using Displays = std::variant<std::vector<DisplayInfo>, Error>;
  virtual ~ScreenCapturer() = default;
  // The displays that can be shared, the primary one marked: the one a
  // capture shares. May block on the display server: call it off the main
  // thread.
  virtual Displays shareableDisplays() = 0;
  // A stream of `display`, delivering on `sampleQueue`; nothing runs until
  // start. The stream holds `output` weakly.
  virtual std::variant<std::shared_ptr<CaptureStream>, Error> createStream(const DisplayInfo& display,
                                                                           const StreamConfiguration& configuration,
                                                                           std::weak_ptr<StreamOutput> output,
                                                                           SerialQueue& sampleQueue) = 0;
  // Where `display` is now, or nothing when it is no longer there. Input
  // aims at these bounds. Main thread.
  virtual std::optional<ScreenRect> activeDisplayBounds(std::uint32_t display) = 0;
};

// Error domain of the X11 capturer's own failures.
inline constexpr const char* kX11CaptureErrorDomain = "X11ScreenCaptureErrorDomain";

// MIT-SHM grabs of the display named by $DISPLAY. Its primary display is the
// whole desktop: one picture around every RandR monitor, which follows the
// monitors as they change; each monitor is listed on its own after it.
std::unique_ptr<ScreenCapturer> makeX11ScreenCapturer();

}  // namespace tolmira::os

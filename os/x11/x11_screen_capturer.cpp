#include <mutex>
#include <optional>

#include "os/screen_capturer.h"
#include "os/x11/x11_capture_stream.h"
#include "os/x11/x11_connection.h"

namespace tolmira::os {
namespace {

class X11ScreenCapturer final : public ScreenCapturer {
 public:
  Displays shareableDisplays() override {
    std::lock_guard lock(mutex_);
    if (!reconnect()) return x11::displayUnavailable();
    std::vector<DisplayInfo> displays = x11::monitors(*connection_);
    std::optional<DisplayInfo> desktop = x11::desktop(*connection_, displays);
    if (connection_->broken() || !desktop) return x11::connectionLost();
    // The whole desktop first: a customer with two monitors can show either,
    // and the wire has no way to choose one.
    displays.insert(displays.begin(), *desktop);
    return displays;
  }

  std::variant<std::shared_ptr<CaptureStream>, Error> createStream(const DisplayInfo& display,
                                                                   const StreamConfiguration& configuration,
                                                                   std::weak_ptr<StreamOutput> output,
                                                                   SerialQueue& sampleQueue) override {
    return x11::makeCaptureStream(display, configuration, std::move(output), sampleQueue);
  }

  std::optional<ScreenRect> activeDisplayBounds(std::uint32_t display) override {
    std::lock_guard lock(mutex_);
    if (!reconnect()) return std::nullopt;
    const std::optional<DisplayInfo> found = x11::findDisplay(*connection_, display);
    if (connection_->broken() || !found) return std::nullopt;
    return found->bounds;
  }

 private:
  // Opens the connection, again after the server went away.
  bool reconnect() {
    if (connection_ && !connection_->broken()) return true;
    connection_ = x11::Connection::open();
    return connection_ != nullptr;
  }

  std::mutex mutex_;
  std::unique_ptr<x11::Connection> connection_;
};

}  // namespace

std::unique_ptr<ScreenCapturer> makeX11ScreenCapturer() { return std::make_unique<X11ScreenCapturer>(); }

}  // namespace tolmira::os

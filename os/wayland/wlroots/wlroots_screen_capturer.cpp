#include <mutex>

#include "os/wayland/wlroots/wayland_connection.h"
#include "os/wayland/wlroots/wlroots_capture_stream.h"
#include "os/wayland/wlroots/wlroots_services.h"

namespace tolmira::os {
namespace {

class WlrootsScreenCapturer final : public ScreenCapturer {
 public:
  Displays shareableDisplays() override {
    std::lock_guard lock(mutex_);
    if (!wlroots::refresh(connection_)) return wlroots::compositorUnavailable();
    if (!connection_->screencopy()) return wlroots::screencopyMissing();
    return connection_->displays();
  }

  std::variant<std::shared_ptr<CaptureStream>, Error> createStream(const DisplayInfo& display,
                                                                   const StreamConfiguration& configuration,
                                                                   std::weak_ptr<StreamOutput> output,
                                                                   SerialQueue& sampleQueue) override {
    return wlroots::makeCaptureStream(display, configuration, std::move(output), sampleQueue);
  }

  std::optional<ScreenRect> activeDisplayBounds(std::uint32_t display) override {
    std::lock_guard lock(mutex_);
    if (!wlroots::refresh(connection_)) return std::nullopt;
    for (const DisplayInfo& d : connection_->displays()) {
      if (d.id == display) return d.bounds;
    }
    return std::nullopt;
  }

 private:
  std::mutex mutex_;
  std::unique_ptr<wlroots::Connection> connection_;
};

}  // namespace

std::unique_ptr<ScreenCapturer> makeWlrootsScreenCapturer() { return std::make_unique<WlrootsScreenCapturer>(); }

}  // namespace tolmira::os

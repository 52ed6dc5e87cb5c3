#pragma once
// A stream of pictures of one monitor through a compositor's screen cast
// (mutter's own or the desktop portal's): the session opens on the sample
// queue, the pictures arrive over PipeWire into
// the newest-picture mailbox, and every frame interval the sample queue takes
// the newest one (scaled to the configured size) or says the screen is idle.
// While it runs, the stream's session is the one input goes to.

#include <memory>
#include <mutex>

#include "os/screen_capturer.h"
#include "os/wayland/desktop_session.h"

namespace tolmira::os::wayland {

// The session input goes to: the one of the running stream, if any.
class ActiveSession {
 public:
  std::shared_ptr<DesktopSession> get() {
    std::lock_guard lock(mutex_);
    return session_;
  }
  void set(std::shared_ptr<DesktopSession> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
  }
  // Forgets `session` unless another one took its place.
  void clear(const DesktopSession* session) {
    std::lock_guard lock(mutex_);
    if (session_.get() == session) session_.reset();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<DesktopSession> session_;
};

// `display` is the monitor `open` casts, as the capturer listed it.
std::shared_ptr<CaptureStream> makeScreenCastStream(CastOpener open, std::shared_ptr<ActiveSession> active,
                                                    const DisplayInfo& display,
                                                    const StreamConfiguration& configuration,
                                                    std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue);

}  // namespace tolmira::os::wayland

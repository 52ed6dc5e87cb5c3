#pragma once
// A stream of pictures of one monitor through mutter's screen cast: the
// session starts on the sample queue, the pictures arrive over PipeWire into
// the newest-picture mailbox, and every frame interval the sample queue takes
// the newest one (scaled to the configured size) or says the screen is idle.
// While it runs, the stream's session is the one input goes to.

#include <memory>
#include <mutex>

#include "os/screen_capturer.h"
#include "os/wayland/mutter_session.h"

namespace tolmira::os::wayland {

// The session input goes to: the one of the running stream, if any.
class ActiveSession {
 public:
  std::shared_ptr<MutterSession> get() {
    std::lock_guard lock(mutex_);
    return session_;
  }
  void set(std::shared_ptr<MutterSession> session) {
    std::lock_guard lock(mutex_);
    session_ = std::move(session);
  }
  // Forgets `session` unless another one took its place.
  void clear(const MutterSession* session) {
    std::lock_guard lock(mutex_);
    if (session_.get() == session) session_.reset();
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<MutterSession> session_;
};

std::shared_ptr<CaptureStream> makeMutterCaptureStream(std::shared_ptr<MutterBus> bus,
                                                       std::shared_ptr<ActiveSession> active,
                                                       const MutterMonitor& monitor,
                                                       const StreamConfiguration& configuration,
                                                       std::weak_ptr<StreamOutput> output, SerialQueue& sampleQueue);

}  // namespace tolmira::os::wayland

#include <mutex>

#include "os/wayland/wlroots/wayland_connection.h"
#include "os/wayland/wlroots/wlroots_services.h"

namespace tolmira::os {
namespace {

// A wlroots compositor grants these protocols to every client of the
// session and has no prompt: access follows from what it offers.
class WlrootsPermissions final : public Permissions {
 public:
  bool screenCaptureAllowed() override {
    std::lock_guard lock(mutex_);
    return wlroots::refresh(connection_) && connection_->screencopy() && connection_->shm() &&
           !connection_->outputs().empty();
  }

  bool inputAllowed() override {
    std::lock_guard lock(mutex_);
    return wlroots::refresh(connection_) && connection_->seat() && connection_->pointerManager() &&
           connection_->keyboardManager();
  }

  void requestScreenCapture() override {}
  void requestInput() override {}

 private:
  std::mutex mutex_;
  std::unique_ptr<wlroots::Connection> connection_;
};

}  // namespace

std::unique_ptr<Permissions> makeWlrootsPermissions() { return std::make_unique<WlrootsPermissions>(); }

}  // namespace tolmira::os

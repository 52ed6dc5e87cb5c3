#pragma once
// A private headless sway for one test: software rendering, no input devices
// of its own, one output of the given size, no bar and no window borders, so
// a lone window covers the output exactly. It runs as an unprivileged user
// (sway refuses root; the test user is made when missing) with a runtime
// folder of its own, and points $WAYLAND_DISPLAY and $XDG_RUNTIME_DIR of this
// process at it until it goes. A compositor that cannot start fails the test.
// Given a parent, it runs nested instead: each of its outputs is a window of
// the parent's ("wlroots - WL-1", …), and closing that window takes the
// output away, which headless sway cannot do by itself.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tolmira::testing {

class HeadlessSway {
 public:
  // Throws std::runtime_error when sway cannot start or is not ready.
  HeadlessSway(int width, int height, const HeadlessSway* parent = nullptr);
  ~HeadlessSway();
  HeadlessSway(const HeadlessSway&) = delete;
  HeadlessSway& operator=(const HeadlessSway&) = delete;

  // Runs one sway command (swaymsg); throws when sway refuses it.
  std::string command(const std::string& command) const;
  // Ends the compositor at once, as a crash would.
  void kill();
  // What a client of this compositor needs in its environment.
  std::vector<std::string> clientEnvironment() const;

 private:
  pid_t pid_ = -1;
  std::string runtimeDir_;
  std::string waylandDisplay_;
  std::string socketPath() const { return runtimeDir_ + "/" + waylandDisplay_; }
  std::string ipcSocket_;
  std::string savedRuntimeDir_;
  std::string savedWaylandDisplay_;
};

}  // namespace tolmira::testing

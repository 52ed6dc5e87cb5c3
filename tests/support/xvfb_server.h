#pragma once
// The one private X server of the C++ tests: Xvfb on a display number it
// picks itself (-displayfd), local connections only, optionally with a small
// window manager (openbox). Both go when the object goes, and with the test
// program even when it crashes. A test that cannot start it fails; there is
// no skipping.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <string>

namespace tolmira::testing {

class XvfbServer {
 public:
  struct Options {
    int width = 1280;
    int height = 800;
    // openbox, ready once it has announced itself on the root window.
    bool windowManager = false;
    // The screen's pixels live in a file the test can write
    // (paintBehindTheServersBack).
    bool framebufferFile = false;
    // Points this process's $DISPLAY at the server.
    bool setDisplay = false;
    std::chrono::milliseconds startLimit = std::chrono::seconds(20);
  };

  // Throws std::runtime_error when Xvfb (or the window manager) cannot start
  // or is not ready within the limit.
  explicit XvfbServer(Options options);
  // One screen of this size, with $DISPLAY pointed at it.
  XvfbServer(int width, int height, bool framebufferFile = false);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  // ":<number>"
  const std::string& display() const { return display_; }
  // Ends the server at once (SIGKILL), as a crash would.
  void kill();
  // Stops the server without ending it (SIGSTOP), as a hung server would
  // look, and lets it go on (SIGCONT).
  void pause();
  void resume();
  bool running() const { return server_ > 0; }

  // Fills a rectangle (rgb 0xRRGGBB) straight in the frame buffer file: the
  // screen changes and no X client, XDamage included, hears of it.
  void paintBehindTheServersBack(int x, int y, int width, int height, std::uint32_t rgb);

 private:
  void stopAll();

  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
  std::string framebufferDir_;
};

}  // namespace tolmira::testing

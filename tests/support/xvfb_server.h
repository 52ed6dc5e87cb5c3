#pragma once
// A private X server for one test program: Xvfb on a display number it picks
// itself (-displayfd), without TCP, started on first use and killed at exit.
// A test that cannot start it fails; there is no skipping.

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace tolmira::testing {

class XvfbServer {
 public:
  // Starts Xvfb with one screen of the given size at depth 24 and points
  // $DISPLAY at it. Throws std::runtime_error when it cannot start.
  // `framebufferFile`: the screen's pixels live in a file the test can write
  // (paintBehindTheServersBack).
  XvfbServer(int width, int height, bool framebufferFile = false);
  ~XvfbServer();
  XvfbServer(const XvfbServer&) = delete;
  XvfbServer& operator=(const XvfbServer&) = delete;

  const std::string& display() const { return display_; }
  // Ends the server at once (SIGKILL), as a crash would.
  void kill();
  // Stops the server without ending it (SIGSTOP), as a hung server would
  // look, and lets it go on (SIGCONT).
  void pause();
  void resume();
  bool running() const { return pid_ > 0; }

  // Fills a rectangle (rgb 0xRRGGBB) straight in the frame buffer file: the
  // screen changes and no X client, XDamage included, hears of it.
  void paintBehindTheServersBack(int x, int y, int width, int height, std::uint32_t rgb);

 private:
  pid_t pid_ = -1;
  std::string display_;
  std::string framebufferDir_;
};

}  // namespace tolmira::testing

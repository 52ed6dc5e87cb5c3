#pragma once
// A private X server for one test program: Xvfb on a display number it picks
// itself (-displayfd), local connections only (-nolisten tcp), optionally with
// a small window manager (openbox). Both stop when the object goes.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <string>

struct xcb_connection_t;

namespace tolmira::testing {

class PrivateXServer {
 public:
  struct Options {
    bool windowManager = false;
    int width = 1280;
    int height = 800;
  };
  // Throws std::runtime_error when Xvfb (or the window manager) cannot start
  // or is not ready within `limit`.
  static std::unique_ptr<PrivateXServer> start(Options options,
                                               std::chrono::milliseconds limit = std::chrono::seconds(20));
  ~PrivateXServer();
  PrivateXServer(const PrivateXServer&) = delete;
  PrivateXServer& operator=(const PrivateXServer&) = delete;

  // ":<number>"
  const std::string& display() const { return display_; }

 private:
  PrivateXServer() = default;
  pid_t server_ = -1;
  pid_t windowManager_ = -1;
  std::string display_;
  xcb_connection_t* connection_ = nullptr;
};

}  // namespace tolmira::testing

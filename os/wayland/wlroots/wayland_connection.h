#pragma once
// One client connection to the Wayland compositor named by $WAYLAND_DISPLAY,
// with the globals the wlroots desktop's services use: shared memory, the
// seat, the outputs and their place in the layout, screen copy and the
// virtual pointer and keyboard managers. One thread uses a connection at a
// time.

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "os/screen_capturer.h"
#include "virtual-keyboard-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace tolmira::os::wlroots {

// An output as the compositor announced it. The layout position and size
// are logical (what input and the layout use); the mode is in pixels.
struct Output {
  std::uint32_t name = 0;  // the global's name, the same for every client
  wl_output* output = nullptr;
  zxdg_output_v1* xdgOutput = nullptr;
  std::int32_t x = 0, y = 0;  // from wl_output.geometry until xdg-output tells
  std::int32_t logicalWidth = 0, logicalHeight = 0;
  std::int32_t modeWidth = 0, modeHeight = 0;
  std::int32_t scale = 1;
  std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
  bool logicalKnown = false;
  bool described = false;  // its first "done" came: size and place are known

  ScreenRect layoutBounds() const;
  // Pixels, as the output shows them (a turned output swaps the mode).
  int pixelWidth() const;
  int pixelHeight() const;
};

class Connection {
 public:
  // Nothing when no compositor answers.
  static std::unique_ptr<Connection> open();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  wl_display* display() const { return display_; }
  // Sends what is queued and handles every answer; false once broken.
  bool roundtrip();
  bool broken() const { return wl_display_get_error(display_) != 0; }

  wl_shm* shm() const { return shm_; }
  wl_seat* seat() const { return seat_; }
  std::uint32_t seatCapabilities() const { return seatCapabilities_; }
  zwlr_screencopy_manager_v1* screencopy() const { return screencopy_; }
  std::uint32_t screencopyVersion() const { return screencopyVersion_; }
  zwlr_virtual_pointer_manager_v1* pointerManager() const { return pointerManager_; }
  zwp_virtual_keyboard_manager_v1* keyboardManager() const { return keyboardManager_; }

  const std::vector<std::unique_ptr<Output>>& outputs() const { return outputs_; }
  const Output* output(std::uint32_t name) const;
  // Every output as a display, the first one announced marked primary
  // (wlroots compositors name no primary output).
  std::vector<DisplayInfo> displays() const;
  // The smallest rectangle holding every output, in layout coordinates.
  std::optional<ScreenRect> layoutBox() const;

  // The registry's listener.
  static void globalThunk(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                          std::uint32_t version);
  static void globalRemoveThunk(void* data, wl_registry* registry, std::uint32_t name);
  static void seatCapabilitiesThunk(void* data, wl_seat* seat, std::uint32_t capabilities);

 private:
  explicit Connection(wl_display* display) : display_(display) {}
  void global(std::uint32_t name, const char* interface, std::uint32_t version);
  void describe(Output& output);

  wl_display* display_;
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  wl_seat* seat_ = nullptr;
  std::uint32_t seatCapabilities_ = 0;
  zxdg_output_manager_v1* xdgOutputManager_ = nullptr;
  zwlr_screencopy_manager_v1* screencopy_ = nullptr;
  std::uint32_t screencopyVersion_ = 0;
  zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
  zwp_virtual_keyboard_manager_v1* keyboardManager_ = nullptr;
  std::vector<std::unique_ptr<Output>> outputs_;
};

// Keeps `connection` open and up to date with one round trip, opening it
// again once when the compositor went away; false when none answers.
bool refresh(std::unique_ptr<Connection>& connection);

// The errors of the wlroots capturer.
Error compositorLost();
Error compositorUnavailable();
Error outputGone();
Error screencopyMissing();
Error pixelFormatUnsupported();
Error streamStopped();
Error badStreamSettings();

}  // namespace tolmira::os::wlroots

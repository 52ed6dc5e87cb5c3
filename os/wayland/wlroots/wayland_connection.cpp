#include "os/wayland/wlroots/wayland_connection.h"

#include <algorithm>
#include <cstring>

#include "os/wayland/wlroots/wlroots_services.h"

namespace tolmira::os::wlroots {
namespace {

// Versions this code speaks; a compositor may offer less.
constexpr std::uint32_t kOutputVersion = 3;
constexpr std::uint32_t kXdgOutputVersion = 3;
constexpr std::uint32_t kScreencopyVersion = 3;
constexpr std::uint32_t kSeatVersion = 5;

void outputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t transform) {
  auto* output = static_cast<Output*>(data);
  if (!output->logicalKnown) {
    output->x = x;
    output->y = y;
  }
  output->transform = transform;
}
void outputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height, std::int32_t) {
  if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) return;
  auto* output = static_cast<Output*>(data);
  output->modeWidth = width;
  output->modeHeight = height;
}
void outputDone(void* data, wl_output*) { static_cast<Output*>(data)->described = true; }
void outputScale(void* data, wl_output*, std::int32_t factor) {
  static_cast<Output*>(data)->scale = std::max(1, factor);
}
void outputText(void*, wl_output*, const char*) {}
constexpr wl_output_listener kOutputListener = {outputGeometry, outputMode, outputDone,
                                                outputScale,    outputText, outputText};

void xdgPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
  auto* output = static_cast<Output*>(data);
  output->x = x;
  output->y = y;
  output->logicalKnown = true;
}
void xdgSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
  auto* output = static_cast<Output*>(data);
  output->logicalWidth = width;
  output->logicalHeight = height;
}
void xdgDone(void*, zxdg_output_v1*) {}
void xdgName(void*, zxdg_output_v1*, const char*) {}
void xdgDescription(void*, zxdg_output_v1*, const char*) {}
constexpr zxdg_output_v1_listener kXdgOutputListener = {xdgPosition, xdgSize, xdgDone, xdgName, xdgDescription};

constexpr wl_registry_listener kRegistryListener = {
    [](void* data, wl_registry* r, std::uint32_t name, const char* interface, std::uint32_t version) {
      Connection::globalThunk(data, r, name, interface, version);
    },
    [](void* data, wl_registry* r, std::uint32_t name) { Connection::globalRemoveThunk(data, r, name); }};

void seatName(void*, wl_seat*, const char*) {}
constexpr wl_seat_listener kSeatListener = {[](void* data, wl_seat* seat, std::uint32_t capabilities) {
                                              Connection::seatCapabilitiesThunk(data, seat, capabilities);
                                            },
                                            seatName};

bool turned(std::int32_t transform) { return (transform & 1) != 0; }

}  // namespace

ScreenRect Output::layoutBounds() const {
  if (logicalKnown && logicalWidth > 0 && logicalHeight > 0) {
    return {double(x), double(y), double(logicalWidth), double(logicalHeight)};
  }
  return {double(x), double(y), double(pixelWidth() / scale), double(pixelHeight() / scale)};
}

int Output::pixelWidth() const { return turned(transform) ? modeHeight : modeWidth; }
int Output::pixelHeight() const { return turned(transform) ? modeWidth : modeHeight; }

std::unique_ptr<Connection> Connection::open() {
  wl_display* display = wl_display_connect(nullptr);
  if (!display) return nullptr;
  std::unique_ptr<Connection> connection(new Connection(display));
  connection->registry_ = wl_display_get_registry(display);
  wl_registry_add_listener(connection->registry_, &kRegistryListener, connection.get());
  // The globals, then what the outputs say about themselves.
  if (!connection->roundtrip()) return nullptr;
  if (connection->xdgOutputManager_) {
    for (auto& output : connection->outputs_) connection->describe(*output);
  }
  if (!connection->roundtrip()) return nullptr;
  return connection;
}

Connection::~Connection() {
  for (auto& output : outputs_) {
    if (output->xdgOutput) zxdg_output_v1_destroy(output->xdgOutput);
    wl_output_destroy(output->output);
  }
  if (keyboardManager_) zwp_virtual_keyboard_manager_v1_destroy(keyboardManager_);
  if (pointerManager_) zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
  if (screencopy_) zwlr_screencopy_manager_v1_destroy(screencopy_);
  if (xdgOutputManager_) zxdg_output_manager_v1_destroy(xdgOutputManager_);
  if (seat_) wl_seat_destroy(seat_);
  if (shm_) wl_shm_destroy(shm_);
  if (registry_) wl_registry_destroy(registry_);
  wl_display_disconnect(display_);
}

bool Connection::roundtrip() { return wl_display_roundtrip(display_) >= 0 && !broken(); }

void Connection::globalThunk(void* data, wl_registry*, std::uint32_t name, const char* interface,
                             std::uint32_t version) {
  static_cast<Connection*>(data)->global(name, interface, version);
}

void Connection::globalRemoveThunk(void* data, wl_registry*, std::uint32_t name) {
  auto& outputs = static_cast<Connection*>(data)->outputs_;
  auto it = std::find_if(outputs.begin(), outputs.end(), [name](const auto& o) { return o->name == name; });
  if (it == outputs.end()) return;
  if ((*it)->xdgOutput) zxdg_output_v1_destroy((*it)->xdgOutput);
  wl_output_destroy((*it)->output);
  outputs.erase(it);
}

void Connection::seatCapabilitiesThunk(void* data, wl_seat*, std::uint32_t capabilities) {
  static_cast<Connection*>(data)->seatCapabilities_ = capabilities;
}

void Connection::global(std::uint32_t name, const char* interface, std::uint32_t version) {
  const auto bind = [&](const wl_interface* type, std::uint32_t highest) {
    return wl_registry_bind(registry_, name, type, std::min(version, highest));
  };
  if (std::strcmp(interface, wl_shm_interface.name) == 0 && !shm_) {
    shm_ = static_cast<wl_shm*>(bind(&wl_shm_interface, 1));
  } else if (std::strcmp(interface, wl_seat_interface.name) == 0 && !seat_) {
    seat_ = static_cast<wl_seat*>(bind(&wl_seat_interface, kSeatVersion));
    wl_seat_add_listener(seat_, &kSeatListener, this);
  } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
    auto output = std::make_unique<Output>();
    output->name = name;
    output->output = static_cast<wl_output*>(bind(&wl_output_interface, kOutputVersion));
    wl_output_add_listener(output->output, &kOutputListener, output.get());
    if (xdgOutputManager_) describe(*output);
    outputs_.push_back(std::move(output));
  } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !xdgOutputManager_) {
    xdgOutputManager_ =
        static_cast<zxdg_output_manager_v1*>(bind(&zxdg_output_manager_v1_interface, kXdgOutputVersion));
  } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0 && !screencopy_) {
    screencopyVersion_ = std::min(version, kScreencopyVersion);
    screencopy_ =
        static_cast<zwlr_screencopy_manager_v1*>(bind(&zwlr_screencopy_manager_v1_interface, kScreencopyVersion));
  } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0 && !pointerManager_) {
    pointerManager_ =
        static_cast<zwlr_virtual_pointer_manager_v1*>(bind(&zwlr_virtual_pointer_manager_v1_interface, 1));
  } else if (std::strcmp(interface, zwp_virtual_keyboard_manager_v1_interface.name) == 0 && !keyboardManager_) {
    keyboardManager_ =
        static_cast<zwp_virtual_keyboard_manager_v1*>(bind(&zwp_virtual_keyboard_manager_v1_interface, 1));
  }
}

void Connection::describe(Output& output) {
  if (output.xdgOutput) return;
  output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_, output.output);
  zxdg_output_v1_add_listener(output.xdgOutput, &kXdgOutputListener, &output);
}

const Output* Connection::output(std::uint32_t name) const {
  for (const auto& output : outputs_) {
    if (output->name == name) return output.get();
  }
  return nullptr;
}

std::vector<DisplayInfo> Connection::displays() const {
  std::vector<DisplayInfo> found;
  for (const auto& output : outputs_) {
    if (output->modeWidth <= 0 || output->modeHeight <= 0) continue;
    found.push_back({output->name, output->pixelWidth(), output->pixelHeight(), output->layoutBounds(), found.empty()});
  }
  return found;
}

std::optional<ScreenRect> Connection::layoutBox() const {
  std::optional<ScreenRect> box;
  for (const DisplayInfo& display : displays()) {
    const ScreenRect& b = display.bounds;
    if (!box) {
      box = b;
      continue;
    }
    const double right = std::max(box->x + box->width, b.x + b.width);
    const double bottom = std::max(box->y + box->height, b.y + b.height);
    box->x = std::min(box->x, b.x);
    box->y = std::min(box->y, b.y);
    box->width = right - box->x;
    box->height = bottom - box->y;
  }
  return box;
}

bool refresh(std::unique_ptr<Connection>& connection) {
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (!connection) connection = Connection::open();
    if (!connection) return false;
    // An output announced by this round trip describes itself in the next.
    if (connection->roundtrip()) {
      const auto& outputs = connection->outputs();
      if (std::all_of(outputs.begin(), outputs.end(), [](const auto& o) { return o->described; })) return true;
      if (connection->roundtrip()) return true;
    }
    connection.reset();
  }
  return false;
}

Error compositorLost() { return {kWlrootsCaptureErrorDomain, 1, "The connection to the compositor was lost."}; }
Error compositorUnavailable() {
  return {kWlrootsCaptureErrorDomain, 2, "The Wayland compositor could not be reached."};
}
Error outputGone() { return {kWlrootsCaptureErrorDomain, 3, "The shared output is no longer connected."}; }
Error screencopyMissing() { return {kWlrootsCaptureErrorDomain, 4, "The compositor offers no screen copy."}; }
Error pixelFormatUnsupported() {
  return {kWlrootsCaptureErrorDomain, 5, "The output's pixel format cannot be captured."};
}
Error streamStopped() { return {kWlrootsCaptureErrorDomain, 6, "The stream was stopped."}; }
Error badStreamSettings() { return {kWlrootsCaptureErrorDomain, 7, "The picture settings are not valid."}; }

}  // namespace tolmira::os::wlroots

#include "tests/host/shell/x11_desktop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace tolmira::testing {

X11Desktop::X11Desktop() : connection_(xcb_connect(nullptr, nullptr)) {
  if (xcb_connection_has_error(connection_)) throw std::runtime_error("no X display for the test");
  screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

X11Desktop::~X11Desktop() { xcb_disconnect(connection_); }

xcb_atom_t X11Desktop::atom(const char* name) {
  auto* reply = xcb_intern_atom_reply(
      connection_, xcb_intern_atom(connection_, 0, static_cast<uint16_t>(std::strlen(name)), name), nullptr);
  const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  std::free(reply);
  return value;
}

std::vector<uint32_t> X11Desktop::cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
  auto* reply =
      xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, type, 0, 4096), nullptr);
  std::vector<uint32_t> values;
  if (reply && reply->format == 32) {
    const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(reply));
    values.assign(data, data + xcb_get_property_value_length(reply) / 4);
  }
  std::free(reply);
  return values;
}

xcb_window_t X11Desktop::createWindow(QRect geometry, bool managed) {
  const xcb_window_t window = xcb_generate_id(connection_);
  const uint32_t values[] = {screen_->white_pixel, managed ? 0u : 1u};
  xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, static_cast<int16_t>(geometry.x()),
                    static_cast<int16_t>(geometry.y()), static_cast<uint16_t>(geometry.width()),
                    static_cast<uint16_t>(geometry.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
  const char title[] = "Another application";
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                      sizeof title - 1, title);
  // Placed where asked (program-specified position and size).
  uint32_t hints[18] = {};
  hints[0] = 1 | 2;  // USPosition | USSize
  hints[1] = static_cast<uint32_t>(geometry.x());
  hints[2] = static_cast<uint32_t>(geometry.y());
  hints[3] = static_cast<uint32_t>(geometry.width());
  hints[4] = static_cast<uint32_t>(geometry.height());
  xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32,
                      18, hints);
  xcb_flush(connection_);
  return window;
}

void X11Desktop::map(xcb_window_t window) {
  xcb_map_window(connection_, window);
  xcb_flush(connection_);
}

void X11Desktop::unmap(xcb_window_t window) {
  xcb_unmap_window(connection_, window);
  xcb_flush(connection_);
}

void X11Desktop::sendToRoot(xcb_window_t window, xcb_atom_t type, std::vector<uint32_t> data) {
  xcb_client_message_event_t message{};
  message.response_type = XCB_CLIENT_MESSAGE;
  message.format = 32;
  message.window = window;
  message.type = type;
  for (std::size_t i = 0; i < data.size() && i < 5; ++i) message.data.data32[i] = data[i];
  xcb_send_event(connection_, 0, screen_->root,
                 XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                 reinterpret_cast<const char*>(&message));
  xcb_flush(connection_);
}

void X11Desktop::activate(xcb_window_t window) {
  sendToRoot(window, atom("_NET_ACTIVE_WINDOW"), {2, XCB_CURRENT_TIME, 0});  // 2: from a pager
}

void X11Desktop::requestClose(xcb_window_t window) {
  sendToRoot(window, atom("_NET_CLOSE_WINDOW"), {XCB_CURRENT_TIME, 2});
}

std::vector<xcb_window_t> X11Desktop::clientList() {
  return cardinals(screen_->root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW);
}

std::string X11Desktop::name(xcb_window_t window) {
  for (const auto& [property, type] : {std::pair{atom("_NET_WM_NAME"), atom("UTF8_STRING")},
                                       std::pair{xcb_atom_t{XCB_ATOM_WM_NAME}, xcb_atom_t{XCB_ATOM_STRING}}}) {
    auto* reply =
        xcb_get_property_reply(connection_, xcb_get_property(connection_, 0, window, property, type, 0, 1024), nullptr);
    std::string text;
    if (reply)
      text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                  static_cast<std::size_t>(xcb_get_property_value_length(reply)));
    std::free(reply);
    if (!text.empty()) return text;
  }
  return {};
}

bool X11Desktop::keptAbove(xcb_window_t window) {
  const auto states = cardinals(window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM);
  return std::find(states.begin(), states.end(), atom("_NET_WM_STATE_ABOVE")) != states.end();
}

QRect X11Desktop::geometry(xcb_window_t window) {
  auto* size = xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
  auto* place = xcb_translate_coordinates_reply(
      connection_, xcb_translate_coordinates(connection_, window, screen_->root, 0, 0), nullptr);
  QRect rect;
  if (size && place) rect = QRect(place->dst_x, place->dst_y, size->width, size->height);
  std::free(size);
  std::free(place);
  return rect;
}

bool X11Desktop::viewable(xcb_window_t window) {
  auto* attributes =
      xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, window), nullptr);
  const bool shown = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
  std::free(attributes);
  return shown;
}

std::vector<xcb_window_t> X11Desktop::windowsOfProcess(uint32_t pid) {
  std::vector<xcb_window_t> found;
  const xcb_atom_t pidAtom = atom("_NET_WM_PID");
  // Top-level windows may sit inside the window manager's frames.
  std::vector<xcb_window_t> pending{screen_->root};
  while (!pending.empty()) {
    const xcb_window_t parent = pending.back();
    pending.pop_back();
    auto* tree = xcb_query_tree_reply(connection_, xcb_query_tree(connection_, parent), nullptr);
    if (!tree) continue;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
      if (cardinals(children[i], pidAtom, XCB_ATOM_CARDINAL) == std::vector<uint32_t>{pid})
        found.push_back(children[i]);
      else if (parent == screen_->root)
        pending.push_back(children[i]);
    }
    std::free(tree);
  }
  return found;
}

QRect X11Desktop::screen() const { return QRect(0, 0, screen_->width_in_pixels, screen_->height_in_pixels); }

}  // namespace tolmira::testing

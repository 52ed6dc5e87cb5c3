#pragma once
// What a test sees of the X desktop from outside the program: another
// client's windows, the window manager's client list, window names and
// geometry, and the requests a pager or a user would make.

#include <xcb/xcb.h>

#include <QRect>
#include <string>
#include <vector>

namespace tolmira::testing {

class X11Desktop {
 public:
  X11Desktop();  // on $DISPLAY
  ~X11Desktop();
  X11Desktop(const X11Desktop&) = delete;
  X11Desktop& operator=(const X11Desktop&) = delete;

  // A window of this other client. `managed` windows go through the window
  // manager (and take the focus when mapped); others sit on top, unmanaged.
  xcb_window_t createWindow(QRect geometry, bool managed);
  void map(xcb_window_t window);
  void unmap(xcb_window_t window);
  // Asks the window manager to activate `window`, as a pager would.
  void activate(xcb_window_t window);
  // Asks the window's client to close it, as the title bar's close button does.
  void requestClose(xcb_window_t window);

  // _NET_CLIENT_LIST: the windows a taskbar shows.
  std::vector<xcb_window_t> clientList();
  // _NET_WM_NAME, else WM_NAME.
  std::string name(xcb_window_t window);
  // Size of the window itself (without the frame) and its position on the screen.
  QRect geometry(xcb_window_t window);
  bool viewable(xcb_window_t window);
  // The window manager keeps it above other windows (_NET_WM_STATE_ABOVE).
  bool keptAbove(xcb_window_t window);
  // Top-level windows whose _NET_WM_PID is `pid`, mapped or not.
  std::vector<xcb_window_t> windowsOfProcess(uint32_t pid);
  QRect screen() const;

 private:
  xcb_atom_t atom(const char* name);
  std::vector<uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type);
  void sendToRoot(xcb_window_t window, xcb_atom_t type, std::vector<uint32_t> data);

  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

}  // namespace tolmira::testing

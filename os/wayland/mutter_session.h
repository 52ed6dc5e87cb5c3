#pragma once
// GNOME's own screen sharing, over mutter's D-Bus interfaces on the session
// bus: one remote-desktop session with a screen cast of one monitor. Mutter
// asks nothing of the user for these (it trusts the user's own programs), so
// they serve unattended access too. Pictures come over PipeWire from the node
// mutter names; input goes to the same session and lands on that monitor.
//
// Threads: open blocks on D-Bus (call it off the main thread); input calls
// send without waiting and may come from any thread. Signals arrive on the
// bus thread, which outlives every session made with it.

#include <QThread>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "os/wayland/desktop_session.h"

namespace tolmira::os::wayland {

// A thread with its own event loop where D-Bus signals are received.
class MutterBus {
 public:
  MutterBus();
  ~MutterBus();
  MutterBus(const MutterBus&) = delete;
  MutterBus& operator=(const MutterBus&) = delete;
  QThread& signalThread() { return thread_; }
  // Mutter's screen-cast and remote-desktop interfaces are on the session bus.
  static bool available();

 private:
  QThread thread_;
};

struct MutterMonitor {
  std::string connector;  // "Meta-0", "eDP-1", …
  DisplayInfo display;    // id from the connector; bounds in the desktop's layout
};

// The monitors of the desktop as mutter lays them out, the primary marked;
// a description of the failure when mutter does not answer.
std::variant<std::vector<MutterMonitor>, std::string> mutterMonitors();

class MutterSession final : public DesktopSession {
 public:
  using Callbacks = CastCallbacks;  // the node is on the user's own PipeWire daemon

  // Starts a session recording `monitor`, with the pointer drawn into the
  // pictures when `showCursor`. Blocks on D-Bus.
  static std::variant<std::shared_ptr<MutterSession>, std::string> open(std::shared_ptr<MutterBus> bus,
                                                                        const MutterMonitor& monitor, bool showCursor,
                                                                        Callbacks callbacks);
  ~MutterSession() override;  // stops the session
  MutterSession(const MutterSession&) = delete;
  MutterSession& operator=(const MutterSession&) = delete;

  const DisplayInfo& display() const override { return display_; }
  void movePointer(double x, double y) override;
  void pressButton(int evdevButton, bool pressed) override;
  void turnWheel(bool horizontal, int steps) override;
  void pressKey(int evdevCode, bool pressed) override;

 private:
  MutterSession(std::shared_ptr<MutterBus> bus, DisplayInfo display);
  void notify(const char* method, const QVariantList& arguments);

  std::shared_ptr<MutterBus> bus_;
  DisplayInfo display_;
  QString sessionPath_;
  QString streamPath_;
  std::unique_ptr<QObject> receiver_;  // lives on the bus thread
};

}  // namespace tolmira::os::wayland

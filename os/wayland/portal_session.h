#pragma once
// Screen sharing and input through the desktop portal
// (org.freedesktop.portal.RemoteDesktop with a ScreenCast monitor source).
// Opening the session shows the desktop's own share dialog; the session then
// holds what the user allowed there until the desktop or this program closes
// it. Pictures come over PipeWire from the portal's own remote; input goes to
// the shared monitor.
//
// Threads: open blocks until the user answers (call it off the main thread);
// input calls send and wait one short round trip, from any thread. Signals
// arrive on the bus thread.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <variant>

#include "os/wayland/desktop_session.h"
#include "os/wayland/mutter_session.h"

namespace tolmira::os::wayland {

// Ends a waiting open from another thread: the customer gave up, the program
// is closing. The wait looks at it several times a second.
class PortalCancel {
 public:
  void cancel() { cancelled_ = true; }
  bool cancelled() const { return cancelled_; }

 private:
  std::atomic<bool> cancelled_{false};
};

// Why the portal gave no session.
struct PortalRefusal {
  bool declined = false;  // the user said no in the dialog or closed it
  std::string reason;
};

class PortalSession final : public DesktopSession {
 public:
  // The portal's RemoteDesktop interface is on the session bus.
  static bool available();

  // Asks for the keyboard, the pointer and one monitor; the desktop shows its
  // dialog unless `restoreToken` lets it skip it. Blocks until the user
  // answers, the portal goes away, the session closes, `cancel` fires or
  // `answerLimit` passes.
  static std::variant<std::shared_ptr<PortalSession>, PortalRefusal> open(std::shared_ptr<MutterBus> bus,
                                                                          PortalCancel& cancel,
                                                                          std::chrono::milliseconds answerLimit,
                                                                          const std::string& restoreToken = {});
  ~PortalSession() override;  // closes the session
  PortalSession(const PortalSession&) = delete;
  PortalSession& operator=(const PortalSession&) = delete;

  // The shared monitor: size and place from the portal's stream.
  const DisplayInfo& display() const override { return display_; }
  std::uint32_t node() const { return node_; }
  // The user let this program drive the pointer and keyboard.
  bool inputAllowed() const { return inputAllowed_; }
  // Opens the session again without the dialog, where the portal keeps grants; may be empty.
  const std::string& restoreToken() const { return restoreToken_; }
  // The desktop ended the session (its sharing indicator, the portal going away).
  bool closed() const { return closed_; }

  // Ends the session from this side, as the desktop would: input and the
  // stream stop, the closed listener is called.
  void close();

  // Calls `listener` once, on the bus thread, when the desktop ends the
  // session (at once when it already has); replaces the previous listener.
  // Returns a number for clearClosedListener.
  int setClosedListener(std::function<void()> listener);
  void clearClosedListener(int id);

  // A socket to the portal's PipeWire remote, owned by the caller; or why not.
  std::variant<int, std::string> openPipeWireRemote();

  void movePointer(double x, double y) override;
  void pressButton(int evdevButton, bool pressed) override;
  void turnWheel(bool horizontal, int steps) override;
  void pressKey(int evdevCode, bool pressed) override;

 private:
  explicit PortalSession(std::shared_ptr<MutterBus> bus) : bus_(std::move(bus)) {}
  void notify(const char* method, const QVariantList& arguments);
  void markClosed();

  std::shared_ptr<MutterBus> bus_;
  QString sessionPath_;
  DisplayInfo display_;
  std::uint32_t node_ = 0;
  bool inputAllowed_ = false;
  std::string restoreToken_;
  std::atomic<bool> closed_{false};
  std::unique_ptr<QObject> receiver_;  // lives on the bus thread

  std::mutex listenerMutex_;
  std::function<void()> closedListener_;
  int listenerId_ = 0;
};

}  // namespace tolmira::os::wayland

#pragma once
// What the desktop says about the application and its one window: whether the
// application is active or hidden, and whether the window is shown,
// minimised, or can be seen at all under the windows in front of it.

#include <functional>
#include <memory>

class QWidget;

namespace tolmira::os {

class WindowLifecycle {
 public:
  virtual ~WindowLifecycle() = default;
  // One of the application's windows has the keyboard focus.
  virtual bool applicationActive() const = 0;
  // The desktop hid the whole application.
  virtual bool applicationHidden() const = 0;
  // The window is shown (a minimised window counts as shown).
  virtual bool windowVisible() const = 0;
  virtual bool windowMinimised() const = 0;
  // Some part of the window can be seen: it is not fully covered.
  virtual bool windowOcclusionVisible() const = 0;
  // Called on the main thread after any change that may alter one of the above.
  virtual void setChangeHandler(std::function<void()> handler) = 0;
};

// Qt's application state and window events for `window`; on X11 also the
// server's visibility reports, which tell when the window is fully covered.
std::unique_ptr<WindowLifecycle> makeQtWindowLifecycle(QWidget* window);

}  // namespace tolmira::os

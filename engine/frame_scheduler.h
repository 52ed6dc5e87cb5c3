#pragma once
// How the toolkit turns state changes into what the customer sees. A screen
// asks for a frame after it changed its state; the toolkit later produces one,
// calling the screen's frame callback (which rebuilds it) and repainting.
// Frames are produced only while they are enabled, that is while the
// application is not hidden; a screen that must not wait for that can force
// the pending frame at once.

#include <functional>

namespace engine {

class FrameScheduler {
 public:
  using FrameCallback = std::function<void()>;
  virtual ~FrameScheduler() = default;

  // The work of each frame; an empty callback removes it.
  virtual void setFrameCallback(FrameCallback onFrame) = 0;
  // Asks for a frame; several requests before it is produced make one frame.
  virtual void scheduleFrame() = 0;

  // False while the application is hidden: requested frames wait.
  virtual bool framesEnabled() const = 0;
  // True once the view is in a window that can show frames.
  virtual bool readyToProduceFrames() const = 0;
  // A frame was requested and not produced yet.
  virtual bool hasScheduledFrame() const = 0;
  // Produces the pending frame now, whether or not frames are enabled.
  virtual void scheduleWarmUpFrame() = 0;
};

}  // namespace engine

#pragma once
// The way back to the main thread from any other thread: work posted here
// runs on a later turn of the main event loop, in the order posted.

#include <functional>
#include <memory>

namespace tolmira::os {

class MainQueue {
 public:
  using Work = std::function<void()>;
  virtual ~MainQueue() = default;
  // Any thread. Work posted after the queue is gone is dropped.
  virtual void post(Work work) = 0;
};

// Posts to the Qt event loop of the thread that creates it (the main thread).
std::unique_ptr<MainQueue> makeQtMainQueue();

}  // namespace tolmira::os

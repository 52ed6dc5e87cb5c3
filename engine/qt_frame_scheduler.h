#pragma once

#include <QPointer>
#include <QWidget>
#include <memory>

#include "engine/channels/lifecycle_channel.h"
#include "engine/frame_scheduler.h"
#include "engine/scheduler.h"

namespace engine {

// Frames of a widget view: a requested frame runs on a later turn of the
// event loop, then the view repaints. Frames are disabled while the
// lifecycle reports the application hidden, and the frame requested meanwhile
// is produced as soon as the application comes back.
class QtFrameScheduler final : public FrameScheduler, private LifecycleObserver {
 public:
  QtFrameScheduler(QWidget* view, Scheduler& scheduler, Lifecycle& lifecycle);
  ~QtFrameScheduler() override;
  QtFrameScheduler(const QtFrameScheduler&) = delete;
  QtFrameScheduler& operator=(const QtFrameScheduler&) = delete;

  void setFrameCallback(FrameCallback onFrame) override;
  void scheduleFrame() override;
  bool framesEnabled() const override;
  bool readyToProduceFrames() const override;
  bool hasScheduledFrame() const override { return scheduled_; }
  void scheduleWarmUpFrame() override;

 private:
  void didChangeAppLifecycleState(LifecycleState state) override;
  void postFrame();
  void produceFrame(bool repaintNow);

  QPointer<QWidget> view_;
  Scheduler& scheduler_;
  Lifecycle& lifecycle_;
  FrameCallback onFrame_;
  bool scheduled_ = false;
  bool posted_ = false;
  // Posted frames hold this weakly, so a frame posted before the scheduler
  // went away does nothing.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace engine

#include "engine/qt_frame_scheduler.h"

#include <utility>

namespace engine {

QtFrameScheduler::QtFrameScheduler(QWidget* view, Scheduler& scheduler, Lifecycle& lifecycle)
    : view_(view), scheduler_(scheduler), lifecycle_(lifecycle) {
  lifecycle_.addObserver(this);
}

QtFrameScheduler::~QtFrameScheduler() { lifecycle_.removeObserver(this); }

void QtFrameScheduler::setFrameCallback(FrameCallback onFrame) { onFrame_ = std::move(onFrame); }

void QtFrameScheduler::scheduleFrame() {
  scheduled_ = true;
  if (framesEnabled()) postFrame();
}

bool QtFrameScheduler::framesEnabled() const { return lifecycle_.current() != LifecycleState::hidden; }

bool QtFrameScheduler::readyToProduceFrames() const {
  return view_ && view_->window()->testAttribute(Qt::WA_WState_Created);
}

void QtFrameScheduler::scheduleWarmUpFrame() {
  if (scheduled_) produceFrame(true);
}

void QtFrameScheduler::didChangeAppLifecycleState(LifecycleState) {
  if (scheduled_ && framesEnabled()) postFrame();
}

void QtFrameScheduler::postFrame() {
  if (posted_) return;
  posted_ = true;
  scheduler_.post([this, alive = std::weak_ptr<char>(alive_)] {
    if (alive.expired()) return;
    posted_ = false;
    // Frames disabled since the request: the frame waits for them to come back.
    if (scheduled_ && framesEnabled()) produceFrame(false);
  });
}

void QtFrameScheduler::produceFrame(bool repaintNow) {
  scheduled_ = false;
  if (onFrame_) onFrame_();
  if (!view_) return;
  if (repaintNow && view_->isVisible()) {
    view_->repaint();
  } else {
    view_->update();
  }
}

}  // namespace engine

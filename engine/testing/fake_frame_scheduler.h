#pragma once
// Frame scheduling for tests: every reading is settable, and frames are
// produced when the test says so, or on the next turn of the virtual clock's
// posted work when `produceFramesOnPost` is set.

#include "engine/frame_scheduler.h"
#include "engine/scheduler.h"

namespace engine::testing {

class FakeFrameScheduler final : public FrameScheduler {
 public:
  explicit FakeFrameScheduler(Scheduler& scheduler) : scheduler_(scheduler) {}

  void setFrameCallback(FrameCallback onFrame) override { onFrame_ = std::move(onFrame); }
  void scheduleFrame() override {
    ++scheduleRequests;
    scheduled_ = true;
    if (!produceFramesOnPost || posted_) return;
    posted_ = true;
    scheduler_.post([this] {
      posted_ = false;
      if (scheduled_ && enabled) produceFrame();
    });
  }
  bool framesEnabled() const override { return enabled; }
  bool readyToProduceFrames() const override { return ready; }
  bool hasScheduledFrame() const override { return scheduled_; }
  void scheduleWarmUpFrame() override {
    ++warmUpFrames;
    produceFrame();
  }

  // Runs the frame callback as the toolkit does when it draws.
  void produceFrame() {
    scheduled_ = false;
    ++framesProduced;
    if (onFrame_) onFrame_();
  }

  bool enabled = true;
  bool ready = true;
  bool produceFramesOnPost = true;
  int scheduleRequests = 0;
  int framesProduced = 0;
  int warmUpFrames = 0;

 private:
  Scheduler& scheduler_;
  FrameCallback onFrame_;
  bool scheduled_ = false;
  bool posted_ = false;
};

}  // namespace engine::testing

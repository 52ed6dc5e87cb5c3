#include "engine/qt_frame_scheduler.h"

#include <gtest/gtest.h>

#include <QApplication>

#include "engine/testing/virtual_scheduler.h"

namespace {

struct QtFrameSchedulerTest : ::testing::Test {
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::Lifecycle lifecycle{messenger.app()};
  QWidget view;
  engine::QtFrameScheduler frames{&view, scheduler, lifecycle};
  int built = 0;

  QtFrameSchedulerTest() {
    frames.setFrameCallback([this] { ++built; });
  }
  void lifecycleIs(engine::LifecycleState state) {
    engine::sendLifecycleState(messenger.host(), state);
    scheduler.runUntilIdle();
  }
};

TEST_F(QtFrameSchedulerTest, RequestsMadeInOneStepMakeOneFrameOnALaterTurn) {
  frames.scheduleFrame();
  frames.scheduleFrame();
  EXPECT_TRUE(frames.hasScheduledFrame());
  EXPECT_EQ(built, 0) << "never inside the request";
  scheduler.runUntilIdle();
  EXPECT_EQ(built, 1);
  EXPECT_FALSE(frames.hasScheduledFrame());
}

TEST_F(QtFrameSchedulerTest, AHiddenApplicationHoldsItsFrameUntilItComesBack) {
  lifecycleIs(engine::LifecycleState::hidden);
  EXPECT_FALSE(frames.framesEnabled());
  frames.scheduleFrame();
  scheduler.runUntilIdle();
  EXPECT_EQ(built, 0);
  EXPECT_TRUE(frames.hasScheduledFrame());
  lifecycleIs(engine::LifecycleState::inactive);
  EXPECT_TRUE(frames.framesEnabled());
  scheduler.runUntilIdle();
  EXPECT_EQ(built, 1);
}

TEST_F(QtFrameSchedulerTest, AWarmUpFrameIsProducedAtOnceEvenWhenHidden) {
  lifecycleIs(engine::LifecycleState::hidden);
  frames.scheduleFrame();
  frames.scheduleWarmUpFrame();
  EXPECT_EQ(built, 1);
  EXPECT_FALSE(frames.hasScheduledFrame());
  frames.scheduleWarmUpFrame();
  EXPECT_EQ(built, 1) << "nothing pending, nothing produced";
}

TEST_F(QtFrameSchedulerTest, ReadyOnceTheViewsWindowExists) {
  EXPECT_FALSE(frames.readyToProduceFrames());
  view.show();
  EXPECT_TRUE(frames.readyToProduceFrames());
}

TEST(QtFrameSchedulerLifetime, AFramePostedBeforeTheSchedulerWentDoesNothing) {
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::Lifecycle lifecycle{messenger.app()};
  QWidget view;
  int built = 0;
  {
    engine::QtFrameScheduler frames(&view, scheduler, lifecycle);
    frames.setFrameCallback([&] { ++built; });
    frames.scheduleFrame();
  }
  scheduler.runUntilIdle();
  EXPECT_EQ(built, 0);
}

}  // namespace

#include <gtest/gtest.h>

#include "engine/channels/lifecycle_channel.h"
#include "engine/testing/virtual_scheduler.h"

using engine::LifecycleState;

namespace {
struct Recorder : engine::LifecycleObserver {
  void didChangeAppLifecycleState(LifecycleState state) override { states.push_back(state); }
  std::vector<LifecycleState> states;
};
}  // namespace

TEST(LifecycleTest, ObserversSeeStatesTheHostSendsAndUnknownOnesAreIgnored) {
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::Lifecycle lifecycle(messenger.app());
  Recorder recorder;
  lifecycle.addObserver(&recorder);
  engine::sendLifecycleState(messenger.host(), LifecycleState::inactive);
  messenger.host().send(engine::kLifecycleChannel, "paused-forever");
  engine::sendLifecycleState(messenger.host(), LifecycleState::resumed);
  scheduler.runUntilIdle();
  EXPECT_EQ(recorder.states, (std::vector<LifecycleState>{LifecycleState::inactive, LifecycleState::resumed}));
  lifecycle.removeObserver(&recorder);
  engine::sendLifecycleState(messenger.host(), LifecycleState::hidden);
  scheduler.runUntilIdle();
  EXPECT_EQ(recorder.states.size(), 2u);
  EXPECT_EQ(lifecycle.current(), LifecycleState::hidden);
}

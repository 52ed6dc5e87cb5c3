#include "host/shell/lifecycle_forwarder.h"

#include <gtest/gtest.h>

#include "engine/testing/virtual_scheduler.h"
#include "os/testing/fake_unattended_services.h"

namespace tolmira::host {
namespace {

using engine::LifecycleState;

TEST(LifecycleStateTest, HiddenBeatsEverythingThenActiveThenWhatCanBeSeen) {
  struct Case {
    bool hidden, visible, minimised, active, seen;
    LifecycleState expected;
  };
  const Case cases[] = {
      {false, true, false, true, true, LifecycleState::resumed},
      {false, true, false, true, false, LifecycleState::resumed},  // active wins over covered
      {false, true, false, false, true, LifecycleState::inactive},
      {false, true, false, false, false, LifecycleState::hidden},  // fully covered in the background
      {true, true, false, true, true, LifecycleState::hidden},     // hiding the application while active
      {false, false, false, true, true, LifecycleState::hidden},   // closed or taken off the screen
      {false, true, true, true, true, LifecycleState::hidden},     // minimised
      {false, true, true, false, true, LifecycleState::hidden},
  };
  for (const auto& c : cases) {
    os::testing::FakeWindowLifecycle lifecycle;
    lifecycle.hidden = c.hidden;
    lifecycle.visible = c.visible;
    lifecycle.minimised = c.minimised;
    lifecycle.active = c.active;
    lifecycle.occlusionVisible = c.seen;
    EXPECT_EQ(lifecycleStateOf(lifecycle), c.expected) << c.hidden << c.visible << c.minimised << c.active << c.seen;
  }
}

class LifecycleForwarderTest : public ::testing::Test, public engine::LifecycleObserver {
 protected:
  LifecycleForwarderTest() { lifecycle.addObserver(this); }
  ~LifecycleForwarderTest() override { lifecycle.removeObserver(this); }
  void didChangeAppLifecycleState(LifecycleState state) override { received.push_back(state); }

  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::Lifecycle lifecycle{messenger.app()};
  os::testing::FakeWindowLifecycle desktop;
  std::vector<LifecycleState> received;
};

TEST_F(LifecycleForwarderTest, SendsTheFirstStateOnALaterTurn) {
  desktop.visible = false;
  LifecycleForwarder forwarder(desktop, messenger.host());
  EXPECT_TRUE(received.empty());
  scheduler.runUntilIdle();
  EXPECT_EQ(received, std::vector{LifecycleState::hidden});
}

TEST_F(LifecycleForwarderTest, ReadsTheStateAfterTheChangeIsCompleteAndSendsItEveryTime) {
  LifecycleForwarder forwarder(desktop, messenger.host());
  scheduler.runUntilIdle();
  desktop.active = false;
  desktop.notify();
  // The desktop finishes the change before the forwarder looks.
  desktop.occlusionVisible = false;
  scheduler.runUntilIdle();
  desktop.notify();
  scheduler.runUntilIdle();
  EXPECT_EQ(received, (std::vector{LifecycleState::resumed, LifecycleState::hidden, LifecycleState::hidden}));
}

TEST_F(LifecycleForwarderTest, NothingIsSentOnceTheForwarderIsGone) {
  {
    LifecycleForwarder forwarder(desktop, messenger.host());
    desktop.notify();
  }
  desktop.notify();
  scheduler.runUntilIdle();
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace tolmira::host

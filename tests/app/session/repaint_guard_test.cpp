// The repaint guard: a state change the toolkit holds back for more than a
// quarter of a second is forced onto the screen once.

#include "session_fixture.h"

namespace session_test {
namespace {

class RepaintGuardTest : public SessionTest {
 public:
  RepaintGuardTest() { frames.produceFramesOnPost = false; }  // a window that stopped drawing
  void SetUp() override {
    mount();
    frames.produceFrame();  // the screen is up to date
    advance(250ms);         // and the start-up guard has passed
    frames.warmUpFrames = 0;
  }
};

TEST_F(RepaintGuardTest, AHeldFrameIsForcedAfter250Milliseconds) {
  Access::touch(state());
  advance(249ms);
  EXPECT_EQ(frames.warmUpFrames, 0);
  advance(1ms);
  EXPECT_EQ(frames.warmUpFrames, 1);
  EXPECT_EQ(Access::builtRevision(state()), Access::uiRevision(state()));
  EXPECT_EQ(scheduler.pendingTimerCount(), 0u) << "the guard does not re-arm itself";
}

TEST_F(RepaintGuardTest, SeveralChangesShareOneGuard) {
  Access::touch(state());
  advance(100ms);
  Access::touch(state());
  advance(150ms);
  EXPECT_EQ(frames.warmUpFrames, 1);
  advance(1s);
  EXPECT_EQ(frames.warmUpFrames, 1);
}

TEST_F(RepaintGuardTest, NothingIsForcedWhenTheFrameWasDrawn) {
  Access::touch(state());
  frames.produceFrame();
  advance(250ms);
  EXPECT_EQ(frames.warmUpFrames, 0);
}

struct Toolkit {
  const char* what;
  bool enabled;
  bool ready;
};

void PrintTo(const Toolkit& toolkit, std::ostream* out) { *out << toolkit.what; }

class RepaintGuardToolkitTest : public RepaintGuardTest, public ::testing::WithParamInterface<Toolkit> {};

TEST_P(RepaintGuardToolkitTest, NothingIsForcedUnlessTheToolkitCanDraw) {
  frames.enabled = GetParam().enabled;
  frames.ready = GetParam().ready;
  Access::touch(state());
  advance(250ms);
  EXPECT_EQ(frames.warmUpFrames, 0) << GetParam().what;
}

INSTANTIATE_TEST_SUITE_P(Cases, RepaintGuardToolkitTest,
                         ::testing::Values(Toolkit{"frames disabled (hidden)", false, true},
                                           Toolkit{"not ready", true, false}));

TEST_F(RepaintGuardTest, ComingBackToTheForegroundArmsTheGuard) {
  frames.enabled = false;
  Access::touch(state());
  advance(250ms);
  frames.enabled = true;
  engine::sendLifecycleState(messenger.host(), engine::LifecycleState::resumed);
  settle();
  advance(250ms);
  EXPECT_EQ(frames.warmUpFrames, 1);
}

TEST_F(RepaintGuardTest, HiddenDoesNotArmIt) {
  frames.enabled = false;
  engine::sendLifecycleState(messenger.host(), engine::LifecycleState::hidden);
  settle();
  EXPECT_EQ(scheduler.pendingTimerCount(), 0u);
}

}  // namespace
}  // namespace session_test

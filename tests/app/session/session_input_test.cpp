// Ordered input from the session's side: live input, the pointer echo and
// input failures on the status line.

#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;

engine::ValueMap pointer(double x, double y) { return engine::ValueMap{{"action", "mouseMove"}, {"x", x}, {"y", y}}; }

TEST_F(SessionTest, InputWhileCapturingReachesTheHostAndPointerPositionsAreEchoed) {
  mount();
  reachCapturing();
  deliver(relay_event::InputReceived{pointer(0.5, 0.25)});
  deliver(relay_event::InputReceived{engine::ValueMap{{"action", "keyDown"}, {"keyCode", 0}}});
  ASSERT_EQ(host->injectedInput.size(), 2u);
  ASSERT_EQ(relay->cursorPositions.size(), 1u) << "a key record is not echoed";
  EXPECT_EQ(relay->cursorPositions[0], std::make_tuple(true, 0.5, 0.25));
}

TEST_F(SessionTest, IntegerCoordinatesAreEchoedAsNumbers) {
  mount();
  reachCapturing();
  deliver(relay_event::InputReceived{engine::ValueMap{{"action", "mouseDown"}, {"x", 1}, {"y", 0}}});
  ASSERT_EQ(relay->cursorPositions.size(), 1u);
  EXPECT_EQ(relay->cursorPositions[0], std::make_tuple(true, 1.0, 0.0));
}

TEST_F(SessionTest, InputWithoutARunningCaptureIsDropped) {
  mount();
  reachWaiting();
  host->script("startCapture").hold();
  deliver(relay_event::TechnicianConnected{});
  deliver(relay_event::InputReceived{pointer(0.1, 0.1)});
  EXPECT_TRUE(host->injectedInput.empty());
}

TEST_F(SessionTest, AnInputTheHostRejectsShowsItsMessageAndLaterInputGoes) {
  mount();
  reachCapturing();
  host->script("injectInput")
      .fail(
          engine::PlatformError("input_not_authorized", "Remote input is allowed only during an authorized session."));
  deliver(relay_event::InputReceived{pointer(0.1, 0.1)});
  EXPECT_EQ(status(), "Remote input is allowed only during an authorized session.");
  EXPECT_EQ(phase(), SupportPhase::connected) << "input failures never end the session";
  host->script("injectInput").answer();
  deliver(relay_event::InputReceived{pointer(0.2, 0.2)});
  EXPECT_EQ(host->injectedInput.size(), 2u);
}

TEST_F(SessionTest, InputThatCannotKeepUpIsDroppedWithOneLine) {
  mount();
  reachCapturing();
  host->script("injectInput").hold();
  for (int i = 0; i < 258; ++i)
    relay->emitEvent(relay_event::InputReceived{engine::ValueMap{{"action", "keyDown"}, {"keyCode", i % 100}}});
  settle();
  EXPECT_EQ(status(), "Remote input could not keep up.");
  host->script("injectInput").answer();
  host->script("injectInput").releaseAll();
  settle();
  EXPECT_EQ(host->script("releaseInput").calls(), 1);
}

TEST_F(SessionTest, TechnicianLeavingReleasesHeldInputBeforeStoppingCapture) {
  mount();
  reachCapturing();
  journal->clear();
  deliver(relay_event::TechnicianDisconnected{});
  EXPECT_THAT(*journal, ElementsAre("host.releaseInput", "host.stopCapture"));
}

TEST_F(SessionTest, CaptureRecoveryDropsQueuedInputAndReleasesHeldKeys) {
  mount();
  reachCapturing();
  host->script("injectInput").hold();
  deliver(relay_event::InputReceived{engine::ValueMap{{"action", "keyDown"}, {"keyCode", 0}}});
  deliver(relay_event::InputReceived{engine::ValueMap{{"action", "keyDown"}, {"keyCode", 1}}});
  ASSERT_EQ(host->script("injectInput").held(), 1u);
  journal->clear();
  host->script("startCapture").hold();
  host->pushCaptureStop("capture_stopped", "ScreenCaptureKit stopped delivering capture samples.");
  settle();
  ASSERT_TRUE(Access::recoveringCapture(state()));
  // The key-up comes while capture is paused and is dropped.
  deliver(relay_event::InputReceived{engine::ValueMap{{"action", "keyUp"}, {"keyCode", 1}}});
  host->script("injectInput").releaseAll();
  settle();
  host->script("startCapture").releaseAll();
  settle();
  ASSERT_TRUE(Access::capturing(state())) << status();
  ASSERT_EQ(host->injectedInput.size(), 1u) << "a key-down queued before recovery reached the host";
  const auto inputCalls = journalOf("host.releaseInput");
  EXPECT_EQ(inputCalls.size(), 1u) << "keys held before recovery are released";
}

TEST_F(SessionTest, AStreamSettingsFailureShowsOnTheStatusLine) {
  mount();
  reachCapturing();
  host->script("configureStream").fail(engine::PlatformError("bad_stream_settings", "Invalid picture settings."));
  deliver(relay_event::StreamSettingsReceived{engine::ValueMap{{"fps", 30}}});
  EXPECT_EQ(status(), "Invalid picture settings.");
}

}  // namespace
}  // namespace session_test

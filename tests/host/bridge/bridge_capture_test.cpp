// Starting and stopping capture through the dispatcher: the authorization
// gate, the permission order, generations, stale reports, keep-awake and
// the frames channel.

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

const tolmira::os::Error kGone{"X11ScreenCaptureErrorDomain", 3, "The shared monitor is no longer connected."};

TEST_F(BridgeFixture, StartNeedsLocalConsentOrTheAuthorizedUnattendedAgent) {
  struct Case {
    const char* name;
    Value arguments;
    bool authorizedRun;
    bool accepted;
  };
  const std::vector<Case> cases = {
      {"null argument", Value(), true, false},
      {"empty map", ValueMap{}, true, false},
      {"not a map", Value(ValueList{true}), true, false},
      {"locally authorized", ValueMap{{"locallyAuthorized", true}}, false, true},
      {"local consent as a string", ValueMap{{"locallyAuthorized", "true"}}, false, false},
      {"local consent as a number", ValueMap{{"locallyAuthorized", 1}}, false, false},
      {"local consent false", ValueMap{{"locallyAuthorized", false}, {"unattended", false}}, true, false},
      {"unattended outside the agent", ValueMap{{"locallyAuthorized", false}, {"unattended", true}}, false, false},
      {"unattended in the agent", ValueMap{{"locallyAuthorized", false}, {"unattended", true}}, true, true},
      {"unattended alone in the agent", ValueMap{{"unattended", true}}, true, true},
  };
  for (const Case& c : cases) {
    authorizedRun = c.authorizedRun;
    Answer a = call("startCapture", c.arguments);
    if (c.accepted) {
      EXPECT_TRUE(isNull(a)) << c.name;
    } else {
      EXPECT_EQ(a.code, "consent_required") << c.name;
      EXPECT_EQ(a.message, "Local customer authorization is required.") << c.name;
    }
    call("stopCapture");
  }
}

TEST_F(BridgeFixture, ScreenRecordingIsCheckedBeforeAccessibilityAndNothingStarts) {
  desktop.permissions->screenCapture = false;
  desktop.permissions->input = false;
  Answer a = start();
  EXPECT_EQ(a.code, "screen_recording_required");
  EXPECT_EQ(a.message, "Allow Screen Recording in System Settings.");
  desktop.permissions->screenCapture = true;
  a = start();
  EXPECT_EQ(a.code, "accessibility_required");
  EXPECT_EQ(a.message, "Allow Accessibility in System Settings.");
  EXPECT_TRUE(desktop.capturer->streams.empty());
  EXPECT_EQ(desktop.keepAwake->begun, 0);
}

TEST_F(BridgeFixture, AnAcceptedStartKeepsTheDesktopAwakeUntilStop) {
  ASSERT_TRUE(isNull(start()));
  EXPECT_EQ(desktop.keepAwake->active(), 1);
  EXPECT_EQ(desktop.keepAwake->reasons, std::vector<std::string>{"An authorized Tolmira support session is active."});
  ASSERT_TRUE(isNull(call("stopCapture")));
  EXPECT_EQ(desktop.keepAwake->active(), 0);
  EXPECT_EQ(stream().stopCalls, 1);
  EXPECT_TRUE(isNull(call("stopCapture"))) << "stopping twice is fine";
}

TEST_F(BridgeFixture, ASecondStartKeepsTheActivityAndStopsTheCaptureItReplaces) {
  ASSERT_TRUE(isNull(start()));
  auto first = desktop.capturer->streams.back();
  ASSERT_TRUE(isNull(start()));
  EXPECT_EQ(desktop.keepAwake->begun, 1) << "no second activity";
  EXPECT_EQ(desktop.keepAwake->active(), 1);
  EXPECT_EQ(first->stopCalls, 1) << "the replaced capture no longer reads the screen";
}

TEST_F(BridgeFixture, AFailedStartEndsTheActivityAndAnswersTheReason) {
  desktop.capturer->displays = std::vector<tolmira::os::DisplayInfo>{};
  Answer a = start();
  EXPECT_EQ(a.code, "capture_failed");
  EXPECT_EQ(a.message, "No display is available to share.");
  EXPECT_TRUE(a.details.isNull());
  EXPECT_EQ(desktop.keepAwake->active(), 0);
  EXPECT_EQ(call("configureStream", validSettings()).code, "bad_stream_settings") << "no capture is left";
}

TEST_F(BridgeFixture, StopWhileStartingCancelsTheStartAndNoPictureArrives) {
  listen();
  desktop.capturer->streamsAnswerAtOnce = false;
  auto pending = send("startCapture", locally());
  auto starting = desktop.capturer->streams.back();
  ASSERT_TRUE(isNull(call("stopCapture")));
  EXPECT_FALSE(pending->answer().done);
  starting->deliverPicture(64, 40);
  starting->finishStart();
  settle();
  Answer a = pending->answer();
  EXPECT_EQ(a.code, "capture_cancelled");
  EXPECT_EQ(a.message, "Support was stopped.");
  EXPECT_GE(starting->stopCalls, 1);
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(desktop.keepAwake->active(), 0);
}

TEST_F(BridgeFixture, ANewerStartCancelsTheOneStillStarting) {
  desktop.capturer->streamsAnswerAtOnce = false;
  auto first = send("startCapture", locally());
  auto firstStream = desktop.capturer->streams.back();
  auto second = send("startCapture", locally());
  auto secondStream = desktop.capturer->streams.back();
  secondStream->finishStart();
  firstStream->finishStart();
  settle();
  EXPECT_TRUE(isNull(second->answer()));
  EXPECT_EQ(first->answer().code, "capture_cancelled");
  EXPECT_EQ(secondStream->stopCalls, 0);
  EXPECT_EQ(desktop.keepAwake->begun, 1);
}

TEST_F(BridgeFixture, PicturesReachTheListenerAsByteArraysOnlyFromTheCurrentCapture) {
  ASSERT_TRUE(isNull(start()));
  deliverPicture();
  EXPECT_TRUE(events.empty()) << "nobody listens yet";
  listen();
  deliverPicture(0x21);
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(events[0].picture);
  EXPECT_EQ(events[0].picture->front(), 0xFF);
  EXPECT_EQ(events[0].picture->back(), 0x21);

  auto old = desktop.capturer->streams.back();
  ASSERT_TRUE(isNull(start()));
  old->deliverPicture(64, 40);
  settle();
  EXPECT_EQ(events.size(), 1u) << "the replaced capture's pictures are dropped";
  deliverPicture(0x22);
  EXPECT_EQ(events.size(), 2u);

  cancel();
  deliverPicture();
  EXPECT_EQ(events.size(), 2u);
}

TEST_F(BridgeFixture, PicturesAboveSixteenMebibytesAreNeverSent) {
  listen();
  ASSERT_TRUE(isNull(start()));
  desktop.jpeg->padTo = 16777217;
  deliverPicture();
  EXPECT_TRUE(events.empty());
  desktop.jpeg->padTo = 16777216;
  deliverPicture();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].picture->size(), 16777216u);
}

TEST_F(BridgeFixture, AStopReportBecomesAnErrorEventAndReleasesHeldInput) {
  listen();
  ASSERT_TRUE(isNull(start()));
  ASSERT_TRUE(isNull(call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 56}})));
  stream().systemStop(kGone);
  settle();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, "capture_stopped");
  EXPECT_EQ(events[0].message, "The shared monitor is no longer connected.");
  EXPECT_EQ(events[0].details, Value(ValueMap{{"domain", "X11ScreenCaptureErrorDomain"}, {"code", 3}}));
  ASSERT_FALSE(desktop.input->events.empty());
  EXPECT_EQ(desktop.input->events.back().type, tolmira::os::input_type::kKeyUp);
  EXPECT_EQ(desktop.keepAwake->active(), 0);
  EXPECT_EQ(call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 1}}).code, "input_not_authorized");
}

TEST_F(BridgeFixture, TheUserStoppedReasonHasItsOwnCode) {
  listen();
  ASSERT_TRUE(isNull(start()));
  stream().systemStop({"SCStreamErrorDomain", -3817, "The user stopped the stream."});
  settle();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, "capture_user_stopped");
  EXPECT_EQ(events[0].details, Value(ValueMap{{"domain", "SCStreamErrorDomain"}, {"code", -3817}}));
}

TEST_F(BridgeFixture, AStallIsReportedWithItsOwnError) {
  listen();
  ASSERT_TRUE(isNull(start()));
  desktop.captureQueue->advance(std::chrono::seconds(6));
  settle();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].code, "capture_stopped");
  EXPECT_EQ(events[0].message, "ScreenCaptureKit stopped delivering capture samples.");
  EXPECT_EQ(events[0].details, Value(ValueMap{{"domain", "com.tolmira.support.capture"}, {"code", 3}}));
}

// The old capture reports its stop before the new start replaces it, and the
// report reaches the bridge after: only the generation it carries tells it apart.
TEST_F(BridgeFixture, AStaleStopReportChangesNothing) {
  listen();
  ASSERT_TRUE(isNull(start()));
  auto old = desktop.capturer->streams.back();
  old->systemStop(kGone);
  ASSERT_TRUE(desktop.mainQueue->runOne());  // the capture takes the stop and reports it
  ASSERT_EQ(desktop.mainQueue->pendingWork(), 1u) << "the report waits for the main queue";
  ASSERT_TRUE(isNull(start()));
  EXPECT_TRUE(events.empty());
  EXPECT_EQ(desktop.keepAwake->active(), 1);
  deliverPicture();
  EXPECT_EQ(events.size(), 1u) << "the current capture still runs";
}

TEST_F(BridgeFixture, WithoutAListenerAStopReportStillEndsTheCapture) {
  ASSERT_TRUE(isNull(start()));
  stream().systemStop(kGone);
  settle();
  EXPECT_EQ(desktop.keepAwake->active(), 0);
  EXPECT_EQ(call("configureStream", validSettings()).code, "bad_stream_settings");
  listen();
  EXPECT_TRUE(events.empty());
}

TEST_F(BridgeFixture, ListenAgainReplacesTheSink) {
  listen();
  listen();
  ASSERT_TRUE(isNull(start()));
  deliverPicture();
  EXPECT_EQ(events.size(), 1u);
}

// A technician leaving stops capture and keeps the grant for the next one;
// support ending drops the pictures and gives the grant back, which ends a
// desktop's sharing indicator.
TEST_F(BridgeFixture, OnlyTheEndOfSupportGivesTheDesktopsGrantBack) {
  listen();
  ASSERT_TRUE(isNull(start()));
  ASSERT_TRUE(isNull(call("stopCapture")));
  EXPECT_EQ(desktop.permissions->givenBack, 0) << "a technician who left is not the end of support";
  cancel();
  EXPECT_EQ(desktop.permissions->givenBack, 1);
}

}  // namespace
}  // namespace bridge_test

// Capture control: starting and stopping with the technician, stream
// settings, generations, and recovery with its growing delays.

#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

engine::ValueMap settings(int fps) {
  return engine::ValueMap{{"profile", "balanced"}, {"show_cursor", true}, {"codec", "jpeg"},
                          {"max_width", 1920},     {"max_height", 1200},  {"fps", fps},
                          {"bitrate_mbps", 7},     {"jpeg_quality", 80},  {"queue_depth", 3}};
}

int fpsOf(const engine::ValueMap& map) { return static_cast<int>(map.find("fps")->asInt()); }

TEST_F(SessionTest, CaptureStartsWithTheCustomersAuthorization) {
  mount();
  reachCapturing();
  EXPECT_THAT(host->startCaptureCalls, ElementsAre(Pair(true, false)));
  EXPECT_EQ(status(), "A Tolmira technician is connected.");
}

TEST_F(SessionTest, SettingsReceivedBeforeCaptureAreAppliedOnceRightAfterItStarts) {
  mount();
  reachWaiting();
  host->script("startCapture").hold();
  deliver(relay_event::TechnicianConnected{});
  deliver(relay_event::StreamSettingsReceived{settings(24)});
  EXPECT_TRUE(host->configureStreamCalls.empty());
  host->script("startCapture").release();
  settle();
  ASSERT_EQ(host->configureStreamCalls.size(), 1u);
  EXPECT_EQ(fpsOf(host->configureStreamCalls[0]), 24);
  EXPECT_TRUE(Access::capturing(state()));
  // Live settings go straight to the running capture.
  deliver(relay_event::StreamSettingsReceived{settings(60)});
  ASSERT_EQ(host->configureStreamCalls.size(), 2u);
  EXPECT_EQ(fpsOf(host->configureStreamCalls[1]), 60);
}

std::vector<int> fpsOfCalls(const std::vector<engine::ValueMap>& calls) {
  std::vector<int> fps;
  for (const auto& call : calls) fps.push_back(fpsOf(call));
  return fps;
}

// Settings that arrive while the host applies earlier ones are not lost, and
// of several only the newest is applied once the running call ends.
TEST_F(SessionTest, SettingsArrivingWhileTheFirstApplyAtCaptureStartFollowNewestOnly) {
  mount();
  reachWaiting();
  host->script("startCapture").hold();
  deliver(relay_event::TechnicianConnected{});
  deliver(relay_event::StreamSettingsReceived{settings(24)});
  host->script("configureStream").hold();
  host->script("startCapture").release();
  settle();
  ASSERT_EQ(host->script("configureStream").held(), 1u);
  deliver(relay_event::StreamSettingsReceived{settings(30)});
  deliver(relay_event::StreamSettingsReceived{settings(45)});
  host->script("configureStream").releaseAll();
  settle();
  EXPECT_TRUE(Access::capturing(state()));
  EXPECT_THAT(fpsOfCalls(host->configureStreamCalls), ElementsAre(24, 45));
}

TEST_F(SessionTest, LiveSettingsFasterThanTheHostAreCoalescedToTheNewest) {
  mount();
  reachCapturing();
  host->script("configureStream").hold();
  deliver(relay_event::StreamSettingsReceived{settings(15)});
  for (int fps : {20, 25, 30}) deliver(relay_event::StreamSettingsReceived{settings(fps)});
  EXPECT_EQ(host->script("configureStream").held(), 1u) << "one host call at a time";
  host->script("configureStream").release();
  settle();
  host->script("configureStream").releaseAll();
  settle();
  EXPECT_THAT(fpsOfCalls(host->configureStreamCalls), ElementsAre(15, 30));
}

TEST_F(SessionTest, SettingsOfATechnicianWhoLeftAreNotAppliedToTheNext) {
  mount();
  reachCapturing();
  deliver(relay_event::StreamSettingsReceived{settings(15)});
  deliver(relay_event::TechnicianDisconnected{});
  EXPECT_FALSE(Access::streamSettings(state()));
  host->configureStreamCalls.clear();
  deliver(relay_event::TechnicianConnected{});
  EXPECT_TRUE(Access::capturing(state()));
  EXPECT_TRUE(host->configureStreamCalls.empty());
}

TEST_F(SessionTest, TheTechnicianLeavingWhileCaptureStartsUndoesTheStart) {
  mount();
  reachWaiting();
  host->script("startCapture").hold();
  deliver(relay_event::TechnicianConnected{});
  deliver(relay_event::TechnicianDisconnected{});
  journal->clear();
  host->script("startCapture").release();
  settle();
  EXPECT_FALSE(Access::capturing(state()));
  EXPECT_THAT(*journal, ::testing::Contains("host.stopCapture"));
  EXPECT_EQ(status(), kWaitingText);
}

TEST_F(SessionTest, ATechnicianJoiningWhileTheLastStopRunsStartsCaptureOnceAfterIt) {
  mount();
  reachCapturing();
  host->script("stopCapture").hold();
  deliver(relay_event::TechnicianDisconnected{});
  deliver(relay_event::TechnicianConnected{});
  EXPECT_EQ(host->startCaptureCalls.size(), 1u) << "the new start waits for the stop";
  journal->clear();
  host->script("stopCapture").release();
  settle();
  EXPECT_THAT(*journal, ElementsAre("host.startCapture"));
  EXPECT_TRUE(Access::capturing(state()));
}

TEST_F(SessionTest, AFailedStopWhenTheTechnicianLeavesLeavesConsistentFields) {
  mount();
  reachCapturing();
  host->script("stopCapture").fail(engine::PlatformError("stop_failed", "Could not stop."));
  deliver(relay_event::TechnicianDisconnected{});
  EXPECT_EQ(phase(), SupportPhase::waiting);
  EXPECT_FALSE(Access::capturing(state()));
  host->script("stopCapture").answer();
  deliver(relay_event::TechnicianConnected{});
  EXPECT_TRUE(Access::capturing(state()));
}

TEST_F(SessionTest, ACaptureStartThatFailsRecoversWithGrowingDelays) {
  mount();
  reachWaiting();
  host->script("startCapture").fail(engine::PlatformError("capture_failed", "No display is available to share."));
  deliver(relay_event::TechnicianConnected{});
  EXPECT_EQ(status(), "Screen sharing paused. Reconnecting…");
  EXPECT_TRUE(Access::recoveringCapture(state()));
  const std::int64_t failedAt = host->startCaptureTimes.at(0);
  advance(3250ms);  // 0 + 0.25 + 1 + 2 seconds: four recovery attempts
  advance(10s);     // then every 5 seconds
  std::vector<std::int64_t> waits;
  for (std::size_t i = 1; i < host->startCaptureTimes.size(); ++i)
    waits.push_back((host->startCaptureTimes[i] - (i == 1 ? failedAt : host->startCaptureTimes[i - 1])) / 1000);
  EXPECT_THAT(waits, ElementsAre(0, 250, 1000, 2000, 5000, 5000));

  host->script("startCapture").answer();
  advance(5s);
  EXPECT_TRUE(Access::capturing(state()));
  EXPECT_FALSE(Access::recoveringCapture(state()));
  EXPECT_EQ(status(), "A Tolmira technician is connected.");
  EXPECT_EQ(diagnostics.front(),
            "Tolmira Support capture diagnostic: recovery started: PlatformException(capture_failed, No display is "
            "available to share., null)\n");
  EXPECT_EQ(diagnostics[1],
            "Tolmira Support capture diagnostic: recovery attempt failed: PlatformException(capture_failed, No "
            "display is available to share., null)\n");
  EXPECT_EQ(diagnostics.back(), "Tolmira Support capture diagnostic: recovery succeeded.\n");
  EXPECT_EQ(timersBeyondRepaintGuard(), 0u);
}

TEST_F(SessionTest, ACaptureThatStopsOnItsOwnIsRecoveredWithItsSettings) {
  mount();
  reachCapturing();
  deliver(relay_event::StreamSettingsReceived{settings(20)});
  host->configureStreamCalls.clear();
  host->pushCaptureStop("capture_stopped", "ScreenCaptureKit stopped delivering capture samples.");
  settle();
  EXPECT_TRUE(Access::capturing(state())) << "the first attempt runs at once";
  EXPECT_EQ(host->startCaptureCalls.size(), 2u);
  ASSERT_EQ(host->configureStreamCalls.size(), 1u);
  EXPECT_EQ(fpsOf(host->configureStreamCalls[0]), 20);
}

TEST_F(SessionTest, RecoveryStopsQuietlyWhenTheTechnicianLeaves) {
  mount();
  reachCapturing();
  host->script("startCapture").fail(engine::PlatformError("capture_failed", "No display is available to share."));
  host->pushCaptureStop("capture_stopped", "stopped");
  settle();
  ASSERT_TRUE(Access::recoveringCapture(state()));
  deliver(relay_event::TechnicianDisconnected{});
  const auto attempts = host->startCaptureCalls.size();
  advance(30s);
  EXPECT_EQ(host->startCaptureCalls.size(), attempts);
  EXPECT_EQ(status(), kWaitingText);
  EXPECT_EQ(timersBeyondRepaintGuard(), 0u);
}

TEST_F(SessionTest, TheTechnicianLeavingWhileRecoveredSettingsApplyLeavesCaptureStopped) {
  mount();
  reachCapturing();
  deliver(relay_event::StreamSettingsReceived{settings(20)});
  host->script("configureStream").hold();
  host->pushCaptureStop("capture_stopped", "stopped");
  settle();
  deliver(relay_event::TechnicianDisconnected{});
  host->script("configureStream").release();
  settle();
  EXPECT_FALSE(Access::capturing(state()));
  EXPECT_EQ(status(), kWaitingText);
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

TEST_F(SessionTest, TheCustomerStoppingSharingEndsTheSession) {
  mount();
  reachCapturing();
  host->pushCaptureStop("capture_user_stopped", "The user stopped the stream.");
  settle();
  EXPECT_EQ(phase(), SupportPhase::error);
  EXPECT_EQ(status(), "Screen sharing was stopped on this Mac.");
  EXPECT_FALSE(relay->connected);
}

}  // namespace
}  // namespace session_test

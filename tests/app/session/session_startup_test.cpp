// Start-up: the stored name and the computer's details, each within 3 seconds.

#include "session_fixture.h"

namespace session_test {
namespace {

TEST_F(SessionTest, LoadsTheStoredNameAndTheComputerDetails) {
  store->stored = "Grace Hopper";
  mount();
  EXPECT_EQ(Access::name(state()), "Grace Hopper");
  EXPECT_TRUE(Access::customerNameLoaded(state()));
  ASSERT_TRUE(Access::capabilities(state()));
  EXPECT_EQ(Access::capabilities(state())->deviceName, "Reception PC");
  EXPECT_FALSE(Access::loadingCapabilities(state()));
  EXPECT_EQ(phase(), SupportPhase::idle);
  EXPECT_EQ(status(), "Disconnected. Your desktop is not being shared.");
  EXPECT_EQ(timersBeyondRepaintGuard(), 0u) << "the 3-second limits end with their reads";
}

TEST_F(SessionTest, ANameTypedBeforeTheStoreAnsweredStays) {
  store->stored = "Stored Name";
  store->loadScript().hold();
  mount();
  Access::setName(state(), "Typed Name");
  store->loadScript().release();
  settle();
  EXPECT_EQ(Access::name(state()), "Typed Name");
  EXPECT_TRUE(Access::customerNameLoaded(state()));
}

TEST_F(SessionTest, AStoreThatNeverAnswersCountsAsReadAfterThreeSeconds) {
  store->loadScript().hold();
  mount();
  advance(2999ms);
  EXPECT_FALSE(Access::customerNameLoaded(state()));
  advance(1ms);
  EXPECT_TRUE(Access::customerNameLoaded(state()));
  EXPECT_EQ(Access::name(state()), "");
}

TEST_F(SessionTest, AFailingStoreCountsAsRead) {
  store->loadScript().fail(std::runtime_error("Error: preferences unavailable"));
  mount();
  EXPECT_TRUE(Access::customerNameLoaded(state()));
  EXPECT_EQ(status(), "Disconnected. Your desktop is not being shared.");
}

TEST_F(SessionTest, ComputerDetailsThatFailShowTheUnavailableText) {
  host->script("capabilities").fail(engine::PlatformError("boom", "Host broke."));
  mount();
  EXPECT_EQ(status(), "Computer details are unavailable. Start support to try again.");
  EXPECT_FALSE(Access::capabilities(state()));
  EXPECT_FALSE(Access::loadingCapabilities(state()));
}

TEST_F(SessionTest, AHostThatNeverAnswersIsGivenUpOnAfterThreeSeconds) {
  host->script("capabilities").hold();
  mount();
  advance(2999ms);
  EXPECT_TRUE(Access::loadingCapabilities(state()));
  advance(1ms);
  EXPECT_FALSE(Access::loadingCapabilities(state()));
  EXPECT_EQ(status(), "Computer details are unavailable. Start support to try again.");
}

TEST_F(SessionTest, AWronglyTypedHostReplyCountsAsUnavailable) {
  host->script("capabilities").fail(tolmira::HostReplyTypeError("capabilities deviceName must be a string"));
  mount();
  EXPECT_EQ(status(), "Computer details are unavailable. Start support to try again.");
}

TEST_F(SessionTest, TheUnavailableTextDoesNotOverwriteAStartUnderWay) {
  host->script("capabilities").hold();
  mount();
  startAttended();
  settle();
  EXPECT_EQ(phase(), SupportPhase::requestingPermission);
  EXPECT_EQ(host->script("capabilities").calls(), 1) << "Start support shares the start-up request";
  host->script("capabilities").releaseWith(engine::PlatformError("boom", "Computer details broke."));
  settle();
  EXPECT_EQ(phase(), SupportPhase::error);
  EXPECT_EQ(status(), "Computer details broke.");
}

TEST_F(SessionTest, StartAsksAgainWhenStartUpHadNoDetails) {
  host->script("capabilities").fail(engine::PlatformError("boom", "Host broke."));
  mount();
  host->script("capabilities").answer();
  startAttended();
  settle();
  EXPECT_EQ(host->script("capabilities").calls(), 2);
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

TEST_F(SessionTest, ATimedOutCapabilityReadAtStartShowsItsOwnText) {
  host->script("capabilities").hold();
  mount();
  advance(3s);  // start-up gives up
  startAttended();
  settle();
  EXPECT_EQ(host->script("capabilities").calls(), 2);
  advance(2999ms);
  EXPECT_EQ(phase(), SupportPhase::requestingPermission);
  advance(1ms);
  EXPECT_EQ(phase(), SupportPhase::error);
  EXPECT_EQ(status(), "Computer details did not respond. Please try Start support again.");
  EXPECT_TRUE(relay->enrollCalls.empty());
}

}  // namespace
}  // namespace session_test

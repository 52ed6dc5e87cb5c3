// Unattended mode: the automatic start and reconnection with growing delays.

#include "app/services/relay_client/network_errors.h"
#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;
using ::testing::Pair;

class UnattendedTest : public SessionTest {
 public:
  UnattendedTest() {
    host->capabilitiesValue.unattended = true;
    host->capabilitiesValue.unattendedName = "  Front\tDesk ";
  }
};

TEST_F(UnattendedTest, StartsByItselfUnderTheDeviceName) {
  mount(false);
  scheduler.runPostedWork();
  EXPECT_TRUE(Access::unattended(state()));
  EXPECT_TRUE(Access::authorized(state()));
  EXPECT_TRUE(Access::customerNameLoaded(state()));
  EXPECT_EQ(Access::name(state()), "Front Desk");
  EXPECT_EQ(status(), "Unattended access is starting…");
  advance(0us);
  EXPECT_EQ(phase(), SupportPhase::waiting);
  EXPECT_EQ(relay->enrollCalls.at(0).customerName, "Front Desk");
  EXPECT_THAT(journalOf("host.").at(1), "host.permissions") << "nobody is there to answer a prompt";
  EXPECT_EQ(Access::unattendedRetrySeconds(state()), 5);
  deliver(relay_event::TechnicianConnected{});
  EXPECT_THAT(host->startCaptureCalls, ElementsAre(Pair(false, true)));
}

TEST_F(UnattendedTest, ABlankDeviceNameKeepsTheScreenAttended) {
  host->capabilitiesValue.unattendedName = " \t ";
  mount();
  advance(60s);
  EXPECT_FALSE(Access::unattended(state()));
  EXPECT_TRUE(relay->enrollCalls.empty());
}

TEST_F(UnattendedTest, FailedStartsRetryAfterFiveTenTwentyFortyAndSixtySeconds) {
  relay->script("enroll").fail(tolmira::SocketError("Network is unreachable"));
  mount();
  std::vector<std::int64_t> times;
  auto enrolls = [&] { return relay->enrollCalls.size(); };
  advance(0us);
  times.push_back(scheduler.monotonicMicros());
  while (times.size() < 7) {
    const auto before = enrolls();
    advance(1s);
    if (enrolls() > before) times.push_back(scheduler.monotonicMicros());
  }
  std::vector<std::int64_t> gaps;
  for (std::size_t i = 1; i < times.size(); ++i) gaps.push_back((times[i] - times[i - 1]) / 1000000);
  EXPECT_THAT(gaps, ElementsAre(5, 10, 20, 40, 60, 60));
  EXPECT_EQ(phase(), SupportPhase::error);
  EXPECT_EQ(status(), "Could not reach the secure support gateway. Check your Internet connection and try again.");
}

TEST_F(UnattendedTest, AConnectionResetsTheDelayToFiveSeconds) {
  relay->script("enroll").fail(tolmira::SocketError("Network is unreachable"));
  mount();
  advance(0us);
  advance(5s);
  advance(10s);  // three failures: the next wait would be 20 seconds
  relay->script("enroll").answer();
  advance(20s);
  ASSERT_EQ(phase(), SupportPhase::waiting);
  EXPECT_EQ(Access::unattendedRetrySeconds(state()), 5);
  relay->script("enroll").fail(tolmira::SocketError("Network is unreachable"));
  deliver(relay_event::RelayDisconnected{});
  const auto before = relay->enrollCalls.size();
  advance(4999ms);
  EXPECT_EQ(relay->enrollCalls.size(), before);
  advance(1ms);
  EXPECT_EQ(relay->enrollCalls.size(), before + 1);
}

// A teardown whose host step fails still ends in the usual retry.
struct FailedTeardown {
  const char* what;
  std::function<void(UnattendedTest&)> end;
};

void PrintTo(const FailedTeardown& teardown, std::ostream* out) { *out << teardown.what; }

class FailedTeardownTest : public UnattendedTest, public ::testing::WithParamInterface<FailedTeardown> {};

TEST_P(FailedTeardownTest, StillReconnectsAfterFiveSeconds) {
  GetParam().end(*this);
  ASSERT_EQ(phase(), SupportPhase::error) << status();
  ASSERT_GE(host->script("stopCapture").calls(), 1);
  host->script("stopCapture").answer();
  relay->script("connect").answer();
  const auto before = relay->enrollCalls.size();
  advance(4999ms);
  EXPECT_EQ(relay->enrollCalls.size(), before);
  advance(1ms);
  EXPECT_EQ(relay->enrollCalls.size(), before + 1) << "unattended access stopped reconnecting";
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

INSTANTIATE_TEST_SUITE_P(
    LossAndFailedStart, FailedTeardownTest,
    ::testing::Values(
        FailedTeardown{
            "relay lost",
            [](UnattendedTest& session) {
              session.mount();
              session.host->script("stopCapture").fail(engine::PlatformError("stop_failed", "Capture could not stop."));
              session.deliver(relay_event::RelayDisconnected{});
            }},
        FailedTeardown{
            "start failed after enrolling", [](UnattendedTest& session) {
              session.relay->script("connect").fail(tolmira::SocketError("Connection refused"));
              session.host->script("stopCapture").fail(engine::PlatformError("stop_failed", "Capture could not stop."));
              session.mount();
            }}));

// The timer fires while a session runs (waiting or connected) or while a
// start is under way: it starts nothing and sets no timer of its own.
struct BusyWhenTheTimerFires {
  const char* what;
  std::function<void(UnattendedTest&)> reach;
};

void PrintTo(const BusyWhenTheTimerFires& busy, std::ostream* out) { *out << busy.what; }

class TimerFiringTest : public UnattendedTest, public ::testing::WithParamInterface<BusyWhenTheTimerFires> {};

TEST_P(TimerFiringTest, StartsNothingAndSetsNoNewTimer) {
  mount();
  advance(0us);
  ASSERT_EQ(phase(), SupportPhase::waiting);
  EXPECT_FALSE(Access::hasUnattendedTimer(state())) << "a connection cancels the pending start";
  GetParam().reach(*this);
  const auto enrolls = relay->enrollCalls.size();
  const auto phaseBefore = phase();
  Access::scheduleUnattendedReconnect(state(), 5s);
  ASSERT_TRUE(Access::hasUnattendedTimer(state()));
  advance(5s);
  EXPECT_EQ(relay->enrollCalls.size(), enrolls) << "the timer started a second session";
  EXPECT_EQ(phase(), phaseBefore);
  EXPECT_FALSE(Access::hasUnattendedTimer(state()));
  EXPECT_EQ(timersBeyondRepaintGuard(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Busy, TimerFiringTest,
                         ::testing::Values(BusyWhenTheTimerFires{"waiting", [](UnattendedTest&) {}},
                                           BusyWhenTheTimerFires{"connected",
                                                                 [](UnattendedTest& session) {
                                                                   session.deliver(relay_event::TechnicianConnected{});
                                                                 }},
                                           BusyWhenTheTimerFires{"starting", [](UnattendedTest& session) {
                                                                   session.relay->script("connect").hold();
                                                                   session.deliver(relay_event::RelayDisconnected{});
                                                                   session.advance(5s);  // the reconnect after the loss
                                                                   ASSERT_EQ(session.phase(), SupportPhase::connecting);
                                                                 }}));

TEST_F(UnattendedTest, StopCancelsThePendingStartAndStaysUnattended) {
  relay->script("enroll").fail(tolmira::SocketError("Network is unreachable"));
  mount();
  advance(0us);
  ASSERT_TRUE(Access::hasUnattendedTimer(state()));
  Access::stop(state());
  settle();
  EXPECT_FALSE(Access::hasUnattendedTimer(state()));
  EXPECT_TRUE(Access::unattended(state()));
  const auto before = relay->enrollCalls.size();
  advance(120s);
  EXPECT_EQ(relay->enrollCalls.size(), before);
}

TEST_F(UnattendedTest, TheCustomerStoppingSharingDoesNotBringTheSessionBack) {
  mount();
  advance(0us);
  deliver(relay_event::TechnicianConnected{});
  ASSERT_TRUE(Access::capturing(state()));
  host->pushCaptureStop("capture_user_stopped", "The user stopped the stream.");
  settle();
  EXPECT_EQ(status(), "Screen sharing was stopped on this Mac.");
  EXPECT_FALSE(Access::hasUnattendedTimer(state()));
  const auto before = relay->enrollCalls.size();
  advance(300s);
  EXPECT_EQ(relay->enrollCalls.size(), before);
}

}  // namespace
}  // namespace session_test

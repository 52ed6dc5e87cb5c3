// Stop support, and closing the app in every phase.

#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;

TEST_F(SessionTest, StopWhileWaitingEndsEverythingInOrder) {
  mount();
  reachWaiting();
  deliver(relay_event::ChatReceived{"Hello from the technician"});
  deliver(relay_event::FileNotice{"Receiving notes.txt…"});
  journal->clear();
  Access::stop(state());
  EXPECT_EQ(phase(), SupportPhase::idle) << "the phase changes before any wait";
  settle();
  EXPECT_EQ(status(), "Disconnected. Your desktop is not being shared.");
  EXPECT_FALSE(Access::authorized(state())) << "the customer ticks the box again next time";
  EXPECT_TRUE(Access::messages(state()).empty());
  EXPECT_FALSE(Access::transferStatus(state()));
  EXPECT_THAT(*journal, ElementsAre("host.releaseInput", "host.stopCapture", "relay.disconnect"));
  EXPECT_FALSE(host->framesListened());
  EXPECT_FALSE(relay->connected);
}

TEST_F(SessionTest, StopWhileConnectedStopsCaptureAndOverridesWorkInFlight) {
  mount();
  reachCapturing();
  const auto generation = Access::captureGeneration(state());
  Access::stop(state());
  settle();
  EXPECT_GT(Access::captureGeneration(state()), generation);
  EXPECT_FALSE(Access::capturing(state()));
  EXPECT_FALSE(Access::technicianConnected(state()));
  EXPECT_EQ(phase(), SupportPhase::idle);
  EXPECT_FALSE(relay->connected);
  // The technician's leave, arriving late, changes nothing.
  deliver(relay_event::TechnicianDisconnected{});
  EXPECT_EQ(phase(), SupportPhase::idle);
  EXPECT_EQ(status(), "Disconnected. Your desktop is not being shared.");
}

TEST_F(SessionTest, StopClosesTheRelayEvenWhenTheHostFailsToStopCapture) {
  mount();
  reachCapturing();
  host->script("stopCapture").fail(engine::PlatformError("stop_failed", "Capture could not stop."));
  Access::stop(state());
  settle();
  EXPECT_FALSE(relay->connected);
  EXPECT_FALSE(host->framesListened());
  EXPECT_EQ(status(), "Disconnected. Your desktop is not being shared.") << "a teardown failure is not shown";
}

TEST_F(SessionTest, StopClosesTheRelayEvenWhenTheHostNeverAnswers) {
  mount();
  reachCapturing();
  host->script("releaseInput").hold();
  host->script("stopCapture").hold();
  Access::stop(state());
  advance(2999ms);
  EXPECT_TRUE(relay->connected);
  advance(3001ms);
  EXPECT_FALSE(relay->connected);
}

// A session ended while the host is slow to stop capture: a new start waits
// for that teardown, so its disconnect cannot close the new connection.
struct SlowTeardown {
  const char* what;
  std::function<void(SessionTest&)> end;
};

void PrintTo(const SlowTeardown& teardown, std::ostream* out) { *out << teardown.what; }

class SlowTeardownTest : public SessionTest, public ::testing::WithParamInterface<SlowTeardown> {};

TEST_P(SlowTeardownTest, ANewStartWaitsAndKeepsItsConnection) {
  mount();
  reachCapturing();
  host->script("stopCapture").hold();
  GetParam().end(*this);
  settle();
  ASSERT_EQ(host->script("stopCapture").held(), 1u);
  journal->clear();
  startAttended();
  settle();
  EXPECT_EQ(relay->enrollCalls.size(), 1u) << "nothing is enrolled before the old teardown has ended";
  host->script("stopCapture").release();
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting) << status();
  EXPECT_TRUE(relay->connected) << "the old teardown closed the new session's relay";
  EXPECT_THAT(journalOf("relay."), ElementsAre("relay.disconnect", "relay.enroll", "relay.connect"));
}

INSTANTIATE_TEST_SUITE_P(StopAndRelayLoss, SlowTeardownTest,
                         ::testing::Values(SlowTeardown{"Stop support",
                                                        [](SessionTest& s) { Access::stop(s.state()); }},
                                           SlowTeardown{"relay lost", [](SessionTest& s) {
                                                          s.relay->emitEvent(relay_event::RelayDisconnected{});
                                                        }}));

// ---- closing the app --------------------------------------------------------------------

struct ClosePhase {
  const char* what;
  std::function<void(SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient&)> reach;
};

void PrintTo(const ClosePhase& phase, std::ostream* out) { *out << phase.what; }

class CloseTest : public SessionTest, public ::testing::WithParamInterface<ClosePhase> {
 protected:
  void reachPhase() { GetParam().reach(*this, *host, *relay); }
};

TEST_P(CloseTest, EndsQuietlyWithNothingLeftRunning) {
  mount();
  reachPhase();
  const auto journalBefore = journal->size();
  unmount();
  // Whatever was held answers now, late.
  host->releaseAll();
  relay->releaseAll();
  store->saveScript().releaseAll();
  settle();
  EXPECT_EQ(scheduler.pendingTimerCount(), 0u) << GetParam().what << ": a timer outlived the screen";
  EXPECT_FALSE(relay->connected) << GetParam().what << ": a relay connection outlived the screen";
  EXPECT_FALSE(host->framesListened()) << GetParam().what;
  const std::vector<std::string> after(journal->begin() + static_cast<long>(journalBefore), journal->end());
  EXPECT_THAT(after, ::testing::Contains("host.stopCapture")) << GetParam().what;
  EXPECT_THAT(after, ::testing::Contains("relay.disconnect")) << GetParam().what;
  EXPECT_EQ(std::count(after.begin(), after.end(), "relay.enroll"), 0) << "nothing starts again";
  EXPECT_EQ(std::count(after.begin(), after.end(), "relay.connect"), 0) << "nothing reconnects";
  scheduler.runAllTimers();
  EXPECT_EQ(std::count(journal->begin(), journal->end(), "relay.connect"),
            std::count(journal->begin(), journal->begin() + static_cast<long>(journalBefore), "relay.connect"));
}

INSTANTIATE_TEST_SUITE_P(
    EveryPhase, CloseTest,
    ::testing::Values(
        ClosePhase{"idle", [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient&) {}},
        ClosePhase{"start-up reads under way", [](SessionTest&, fakes::FakeHostBridge& h,
                                                  fakes::FakeRelayClient&) { h.script("capabilities").hold(); }},
        ClosePhase{"requesting permission",
                   [](SessionTest& session, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                     h.script("requestPermissions").hold();
                     session.startAttended();
                     session.settle();
                   }},
        ClosePhase{"connecting, enrolling",
                   [](SessionTest& session, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                     r.script("enroll").hold();
                     session.startAttended();
                     session.settle();
                   }},
        ClosePhase{"connecting, opening the relay",
                   [](SessionTest& session, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                     r.script("connect").hold();
                     session.startAttended();
                     session.settle();
                   }},
        ClosePhase{"connecting, with a relay that opens after all",
                   [](SessionTest& session, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                     r.script("connect").hold();
                     r.connectIgnoresDisconnect = true;
                     session.startAttended();
                     session.settle();
                   }},
        ClosePhase{"waiting", [](SessionTest& session, fakes::FakeHostBridge&,
                                 fakes::FakeRelayClient&) { session.reachWaiting(); }},
        ClosePhase{"connected, capture starting",
                   [](SessionTest& session, fakes::FakeHostBridge& h, fakes::FakeRelayClient& r) {
                     session.reachWaiting();
                     h.script("startCapture").hold();
                     r.emitEvent(relay_event::TechnicianConnected{});
                     session.settle();
                   }},
        ClosePhase{"connected, capturing", [](SessionTest& session, fakes::FakeHostBridge&,
                                              fakes::FakeRelayClient&) { session.reachCapturing(); }},
        ClosePhase{"connected, recovering capture",
                   [](SessionTest& session, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                     session.reachCapturing();
                     h.script("startCapture").fail(engine::PlatformError("capture_failed", "No display."));
                     h.pushCaptureStop("capture_stopped", "ScreenCaptureKit stopped delivering capture samples.");
                     session.settle();
                   }},
        ClosePhase{"error after a lost relay",
                   [](SessionTest& session, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                     session.reachWaiting();
                     r.emitEvent(relay_event::RelayDisconnected{});
                     session.settle();
                   }}));

TEST_F(SessionTest, ClosingWhileConnectingShowsNoErrorAndSchedulesNothing) {
  host->capabilitiesValue.unattended = true;
  host->capabilitiesValue.unattendedName = "Front Desk";
  relay->script("connect").hold();
  mount();
  advance(0us);  // the unattended start runs at once
  ASSERT_EQ(phase(), SupportPhase::connecting);
  unmount();
  relay->releaseAll();
  settle();
  EXPECT_EQ(scheduler.pendingTimerCount(), 0u) << "no reconnect is scheduled";
  EXPECT_FALSE(relay->connected);
}

}  // namespace
}  // namespace session_test

// Start support: name, consent, permissions, enrollment, pictures, connection.

#include "app/protocol/protocol_exception.h"
#include "app/services/relay_client/network_errors.h"
#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;

TEST_F(SessionTest, StartsAnAttendedSessionAndWaitsForATechnician) {
  mount();
  startAttended("  Ada\tLove\r\nlace ");
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting);
  EXPECT_EQ(status(), kWaitingText);
  EXPECT_EQ(Access::name(state()), "Ada Love lace") << "the field shows the name as sent";
  EXPECT_THAT(store->saved, ElementsAre("Ada Love lace"));
  ASSERT_EQ(relay->enrollCalls.size(), 1u);
  EXPECT_EQ(relay->enrollCalls[0].customerName, "Ada Love lace");
  EXPECT_EQ(relay->enrollCalls[0].computerName, "Reception PC");
  EXPECT_EQ(relay->enrollCalls[0].platform, "macos");
  EXPECT_TRUE(relay->connected);
  EXPECT_TRUE(host->framesListened());
  EXPECT_THAT(journalOf("host."), ElementsAre("host.capabilities", "host.requestPermissions", "host.frames"))
      << "an attended start prompts for permissions; pictures are subscribed before connecting";
  EXPECT_THAT(journalOf("relay."), ElementsAre("relay.enroll", "relay.connect"));
  EXPECT_FALSE(Access::starting(state()));
}

TEST_F(SessionTest, AnAttendedStartWaitsForTheCustomerToAnswerTheDesktopsDialog) {
  host->script("requestPermissions").hold();
  mount();
  startAttended();
  settle();
  // A person reads the desktop's share dialog: a minute is no failure.
  advance(60s);
  EXPECT_EQ(phase(), SupportPhase::requestingPermission);
  host->script("requestPermissions").release();
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

TEST_F(SessionTest, PicturesFromTheHostGoToTheRelay) {
  mount();
  reachWaiting();
  host->pushPicture(engine::Bytes{0xFF, 0xD8, 1, 2});
  host->pushPicture(engine::Bytes{0xFF, 0xD8, 3});
  settle();
  EXPECT_EQ(relay->framesSent, 2);
}

TEST_F(SessionTest, WithoutScreenSharingNoPermissionIsAskedAndNoPictureSubscribed) {
  tolmira::HostCapabilities chatOnly;
  chatOnly.deviceName = "Kiosk";
  host->capabilitiesValue = chatOnly;
  mount();
  startAttended();
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting);
  EXPECT_THAT(journalOf("host."), ElementsAre("host.capabilities"));
  EXPECT_FALSE(Access::hasFrameSubscription(state()));
  EXPECT_EQ(relay->enrollCalls.at(0).platform, "unknown");
}

TEST_F(SessionTest, AHundredLetterNameIsCutToEightyBeforeItIsSavedAndSent) {
  mount();
  startAttended(std::string(100, 'x').c_str());
  settle();
  EXPECT_EQ(store->saved.at(0), std::string(80, 'x'));
  EXPECT_EQ(relay->enrollCalls.at(0).customerName, std::string(80, 'x'));
}

TEST_F(SessionTest, ABlankNameIsRefusedWithoutChangingThePhase) {
  mount();
  startAttended(" \t \x01 ");
  settle();
  EXPECT_EQ(phase(), SupportPhase::idle);
  EXPECT_EQ(status(), "Enter your name before starting support.");
  EXPECT_FALSE(Access::starting(state()));
  EXPECT_TRUE(store->saved.empty());
}

TEST_F(SessionTest, WithoutConsentStartSupportDoesNothing) {
  mount();
  Access::setName(state(), "Ada");
  Access::start(state());
  settle();
  EXPECT_EQ(phase(), SupportPhase::idle);
  EXPECT_TRUE(store->saved.empty());
}

TEST_F(SessionTest, StartSupportTwiceOrWhileActiveRunsOnce) {
  mount();
  relay->script("enroll").hold();
  startAttended();
  Access::start(state());
  settle();
  Access::start(state());
  relay->script("enroll").release();
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting);
  Access::start(state());
  deliver(relay_event::TechnicianConnected{});
  Access::start(state());
  settle();
  EXPECT_EQ(relay->enrollCalls.size(), 1u);
  EXPECT_EQ(store->saved.size(), 1u);
}

TEST_F(SessionTest, ANameStoreThatNeverAnswersDelaysStartByThreeSecondsAtMost) {
  mount();
  store->saveScript().hold();
  startAttended();
  advance(2999ms);
  EXPECT_EQ(phase(), SupportPhase::requestingPermission);
  advance(1ms);
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

TEST_F(SessionTest, AFailingNameStoreDoesNotStopSupport) {
  mount();
  store->saveScript().fail(tolmira::ArgumentError("Enter your name before starting support."));
  startAttended();
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

TEST_F(SessionTest, ATechnicianJoiningDuringTheConnectKeepsThePhaseConnected) {
  mount();
  relay->script("connect").hold();
  startAttended();
  settle();
  EXPECT_EQ(phase(), SupportPhase::connecting);
  deliver(relay_event::TechnicianConnected{});
  EXPECT_EQ(phase(), SupportPhase::connected);
  relay->script("connect").release();
  settle();
  EXPECT_EQ(phase(), SupportPhase::connected);
  EXPECT_NE(status(), kWaitingText);
}

// ---- failures ------------------------------------------------------------------------

struct StartFailure {
  const char* what;
  std::function<void(SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient&)> arrange;
  std::string status;
  bool enrolled;
  engine::Micros wait{0};  // how long the start is given
};

void PrintTo(const StartFailure& failure, std::ostream* out) { *out << failure.what; }

class StartFailureTest : public SessionTest, public ::testing::WithParamInterface<StartFailure> {};

TEST_P(StartFailureTest, EndsInTheErrorPhaseWithOneLineAndNothingLeftRunning) {
  mount();
  GetParam().arrange(*this, *host, *relay);
  startAttended();
  settle();
  if (GetParam().wait.count() > 0) advance(GetParam().wait);
  EXPECT_EQ(phase(), SupportPhase::error) << GetParam().what;
  EXPECT_EQ(status(), GetParam().status) << GetParam().what;
  EXPECT_EQ(relay->script("connect").calls() > 0, GetParam().enrolled) << GetParam().what;
  EXPECT_TRUE(Access::authorized(state())) << "a failed start keeps the consent box as it was";
  EXPECT_FALSE(Access::starting(state()));
  EXPECT_FALSE(relay->connected);
  EXPECT_FALSE(host->framesListened()) << "no picture subscription survives a failed start";
  if (GetParam().enrolled) {
    EXPECT_THAT(journalOf("relay.").back(), "relay.disconnect");
    EXPECT_EQ(host->script("stopCapture").calls(), 1);
  }
  EXPECT_EQ(timersBeyondRepaintGuard(), 0u) << "an attended start schedules nothing";
}

std::string ofLength(std::size_t characters) { return std::string(characters, 'e'); }

INSTANTIATE_TEST_SUITE_P(
    Cases, StartFailureTest,
    ::testing::Values(
        StartFailure{"Screen Recording refused",
                     [](SessionTest&, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                       h.permissionsValue = {false, true};
                     },
                     "Allow Screen Recording in System Settings, then try again.", false},
        StartFailure{"Accessibility refused on a host offering control",
                     [](SessionTest&, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                       h.permissionsValue = {true, false};
                     },
                     "Allow Accessibility in System Settings, then try again.", false},
        StartFailure{"sharing declined in the desktop's own dialog",
                     [](SessionTest&, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                       h.permissionsValue = {false, false, true};
                     },
                     "Screen sharing was not allowed in the desktop's sharing dialog. Press Start support and "
                     "choose Share to try again.",
                     false},
        StartFailure{"remote control left off in the desktop's own dialog",
                     [](SessionTest&, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                       h.permissionsValue = {true, false, true};
                     },
                     "Remote control was not allowed in the desktop's sharing dialog. Press Start support and "
                     "allow remote interaction there to try again.",
                     false},
        StartFailure{"permissions that never come",
                     [](SessionTest&, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                       h.script("requestPermissions").hold();
                     },
                     "The permission check did not respond. Please try Start support again.", false, 150s},
        StartFailure{"permissions read with the wrong types",
                     [](SessionTest&, fakes::FakeHostBridge& h, fakes::FakeRelayClient&) {
                       h.script("requestPermissions")
                           .fail(tolmira::HostReplyTypeError("requestPermissions screenRecording must be a bool"));
                     },
                     "requestPermissions screenRecording must be a bool", false},
        StartFailure{"enrollment answered 404",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("enroll").fail(
                           tolmira::HttpError("Gateway enrollment failed (404)", "https://gw:4052/v2/enroll"));
                     },
                     "The support gateway needs its Mac relay route enabled.", false},
        StartFailure{"enrollment answered 503",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("enroll").fail(
                           tolmira::HttpError("Gateway enrollment failed (503)", "https://gw:4052/v2/enroll"));
                     },
                     "Gateway enrollment failed (503), uri = https://gw:4052/v2/enroll", false},
        StartFailure{"gateway unreachable",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("enroll").fail(tolmira::SocketError("Connection refused"));
                     },
                     "Could not reach the secure support gateway. Check your Internet connection and try again.",
                     false},
        StartFailure{"untrusted certificate",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("enroll").fail(tolmira::TlsHandshakeError("certificate verify failed"));
                     },
                     "Could not reach the secure support gateway. Check your Internet connection and try again.",
                     false},
        StartFailure{"an enrollment the gateway got wrong",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("enroll").fail(
                           tolmira::protocol::ProtocolException("support_id must contain exactly nine digits"));
                     },
                     "support_id must contain exactly nine digits", false},
        StartFailure{"the relay socket failing after enrollment",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("connect").fail(tolmira::SocketError("Connection reset by peer"));
                     },
                     "Could not reach the secure support gateway. Check your Internet connection and try again.", true},
        StartFailure{"an expired ticket",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("connect").fail(tolmira::protocol::ProtocolException("enrollment ticket has expired"));
                     },
                     "enrollment ticket has expired", true},
        StartFailure{"a refused upgrade with an exactly 180-character text",
                     [](SessionTest&, fakes::FakeHostBridge&, fakes::FakeRelayClient& r) {
                       r.script("connect").fail(tolmira::WebSocketError(ofLength(180)));
                     },
                     ofLength(180), true},
        StartFailure{
            "a 181-character text",
            [](SessionTest&, fakes::FakeHostBridge&,
               fakes::FakeRelayClient& r) { r.script("connect").fail(tolmira::WebSocketError(ofLength(181))); },
            "Support could not start. Please try again.", true}));

TEST_F(SessionTest, RefusedPermissionsStopBeforeEnrollment) {
  host->permissionsValue = {false, false};
  mount();
  startAttended();
  settle();
  EXPECT_EQ(status(), "Allow Screen Recording in System Settings, then try again.");
  EXPECT_TRUE(relay->enrollCalls.empty());
}

TEST_F(SessionTest, AccessibilityIsNotRequiredOfAHostWithoutRemoteControl) {
  auto viewOnly = fullHost();
  viewOnly.remoteControl = false;
  host->capabilitiesValue = viewOnly;
  host->permissionsValue = {true, false};
  mount();
  startAttended();
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

TEST_F(SessionTest, AFailedStartCanBeRetriedFromTheErrorPhase) {
  mount();
  relay->script("enroll").fail(tolmira::SocketError("Connection refused"));
  startAttended();
  settle();
  ASSERT_EQ(phase(), SupportPhase::error);
  relay->script("enroll").answer();
  Access::start(state());
  settle();
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

TEST_F(SessionTest, ATeardownThatFailsAfterAFailedStartStillEndsInTheErrorPhase) {
  mount();
  relay->script("connect").fail(tolmira::SocketError("Connection reset by peer"));
  host->script("stopCapture").fail(engine::PlatformError("stop_failed", "Could not stop."));
  startAttended();
  settle();
  EXPECT_EQ(phase(), SupportPhase::error) << "never stuck in a busy phase";
  EXPECT_EQ(status(), "Could not reach the secure support gateway. Check your Internet connection and try again.");
  EXPECT_THAT(journalOf("relay.").back(), "relay.disconnect") << "the relay closes even so";
  EXPECT_FALSE(Access::starting(state()));
}

TEST_F(SessionTest, AHostThatNeverStopsCaptureDoesNotKeepAFailedStartBusy) {
  mount();
  relay->script("connect").fail(tolmira::SocketError("Connection reset by peer"));
  host->script("stopCapture").hold();
  startAttended();
  settle();
  EXPECT_EQ(phase(), SupportPhase::connecting);
  advance(3s);
  EXPECT_EQ(phase(), SupportPhase::error);
  EXPECT_THAT(journalOf("relay.").back(), "relay.disconnect");
}

}  // namespace
}  // namespace session_test

// Relay events: technicians coming and going, chat, status and file lines,
// offers, clipboard requests, and a lost relay in attended and unattended mode.

#include "session_fixture.h"

namespace session_test {
namespace {

using ::testing::ElementsAre;

TEST_F(SessionTest, ATechnicianJoinsAndLeaves) {
  mount();
  reachWaiting();
  host->script("startCapture").hold();
  deliver(relay_event::TechnicianConnected{});
  EXPECT_EQ(phase(), SupportPhase::connected);
  EXPECT_EQ(status(), "A Tolmira technician is connected. Starting screen sharing…");
  host->script("startCapture").release();
  settle();
  EXPECT_EQ(status(), "A Tolmira technician is connected.");
  deliver(relay_event::TechnicianDisconnected{});
  EXPECT_EQ(phase(), SupportPhase::waiting);
  EXPECT_EQ(status(), kWaitingText);
  EXPECT_FALSE(Access::technicianConnected(state()));
}

TEST_F(SessionTest, WithoutScreenSharingATechnicianIsSimplyConnected) {
  host->capabilitiesValue = tolmira::HostCapabilities{};
  mount();
  reachWaiting();
  deliver(relay_event::TechnicianConnected{});
  EXPECT_EQ(status(), "A Tolmira technician is connected.");
  EXPECT_TRUE(host->startCaptureCalls.empty());
}

TEST_F(SessionTest, ChatStatusAndFileLines) {
  mount();
  reachWaiting();
  deliver(relay_event::ChatReceived{"Hi, I am here to help."});
  ASSERT_EQ(Access::messages(state()).size(), 1u);
  EXPECT_FALSE(Access::messages(state())[0].local);
  EXPECT_EQ(Access::messages(state())[0].text, "Hi, I am here to help.");

  deliver(relay_event::TechnicianStatus{"Gateway maintenance at noon."});
  EXPECT_EQ(Access::technicianNote(state()), "Gateway maintenance at noon.");
  EXPECT_EQ(status(), kWaitingText) << "the status line stays the agent's own";
  deliver(relay_event::TechnicianStatus{""});
  EXPECT_EQ(Access::technicianNote(state()), "Gateway maintenance at noon.") << "an empty status changes nothing";

  deliver(relay_event::FileNotice{"Sending notes.txt…"});
  EXPECT_EQ(Access::transferStatus(state()), "Sending notes.txt…");
}

TEST_F(SessionTest, TheTechniciansStatusCannotPoseAsTheAgentsOwnState) {
  mount();
  reachCapturing();
  deliver(relay_event::TechnicianStatus{"Disconnected. Your desktop is not being shared."});
  EXPECT_EQ(status(), "A Tolmira technician is connected.") << "sharing goes on and the status line says so";
  EXPECT_EQ(Access::technicianNote(state()), "Disconnected. Your desktop is not being shared.");
  Access::stop(state());
  settle();
  EXPECT_FALSE(Access::technicianNote(state())) << "the technician's words end with the session";
}

struct NoteCase {
  const char* what;
  std::string sent;
  std::string shown;
};

void PrintTo(const NoteCase& c, std::ostream* out) { *out << c.what; }

class TechnicianNoteTest : public SessionTest, public ::testing::WithParamInterface<NoteCase> {};

TEST_P(TechnicianNoteTest, IsOneShortLine) {
  mount();
  reachWaiting();
  deliver(relay_event::TechnicianStatus{GetParam().sent});
  EXPECT_EQ(Access::technicianNote(state()).value_or("(none)"), GetParam().shown);
}

std::string repeated(const std::string& part, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i) text += part;
  return text;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TechnicianNoteTest,
    ::testing::Values(NoteCase{"line breaks and tabs", "Restarting\r\nthe\tprinter  now ",
                               "Restarting the printer now"},
                      NoteCase{"exactly 300 characters", std::string(300, 'a'), std::string(300, 'a')},
                      NoteCase{"301 characters", std::string(301, 'a'), std::string(299, 'a') + "\u2026"},
                      NoteCase{"300 two-byte characters", repeated("\u00e9", 300), repeated("\u00e9", 300)},
                      NoteCase{"16 MiB", std::string(16 << 20, 'z'), std::string(299, 'z') + "\u2026"},
                      NoteCase{"only blanks", " \t\n ", "(none)"}));

TEST_F(SessionTest, TheChatHistoryKeepsItsLastFiveHundredLines) {
  mount();
  reachWaiting();
  for (int i = 0; i < 620; ++i) relay->emitEvent(relay_event::ChatReceived{"line " + std::to_string(i)});
  settle();
  const auto& lines = Access::messages(state());
  ASSERT_EQ(lines.size(), 500u);
  EXPECT_EQ(lines.front().text, "line 120");
  EXPECT_EQ(lines.back().text, "line 619");
}

TEST_F(SessionTest, AnOfferedFileIsAnsweredAndItsLineShown) {
  mount();
  reachWaiting();
  deliver(fileOffer("AbCdEfGhIjKlMnOpQrStUvWxYz012345", "report.pdf"));
  EXPECT_THAT(relay->rejectedFiles, ElementsAre("AbCdEfGhIjKlMnOpQrStUvWxYz012345"));
  // The save dialog was cancelled (the fake answers nothing), which says so on the line.
  EXPECT_EQ(Access::transferStatus(state()), "report.pdf was declined.");
}

TEST_F(SessionTest, UnattendedOffersAreRejectedWithoutAnyDialog) {
  host->capabilitiesValue.unattended = true;
  host->capabilitiesValue.unattendedName = "Front Desk";
  mount();
  advance(0us);
  ASSERT_EQ(phase(), SupportPhase::waiting);
  deliver(fileOffer("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ", "report.pdf"));
  EXPECT_THAT(relay->rejectedFiles, ElementsAre("ZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZZ"));
  EXPECT_EQ(Access::transferStatus(state()), "Your technician wants to send report.pdf.");
}

TEST_F(SessionTest, EveryClipboardRequestGetsAnAnswer) {
  mount();
  reachCapturing();
  deliver(relay_event::ClipboardReadRequest{"r1r1r1r1r1r1r1r1r1r1r1r1r1r1r1r1", false});
  ASSERT_EQ(relay->clipboardResults.size(), 1u);
  EXPECT_EQ(std::get<0>(relay->clipboardResults[0]), "r1r1r1r1r1r1r1r1r1r1r1r1r1r1r1r1");
  EXPECT_FALSE(std::get<1>(relay->clipboardResults[0]));
}

TEST_F(SessionTest, EventsInAnyOrderOrAfterStopNeverLeaveTheScreenBusy) {
  mount();
  // Before any session.
  deliver(relay_event::TechnicianDisconnected{});
  deliver(relay_event::RelayDisconnected{"The secure connection ended. Please start support again."});
  deliver(relay_event::InputReceived{engine::ValueMap{{"action", "keyDown"}, {"keyCode", 1}}});
  deliver(relay_event::StreamSettingsReceived{engine::ValueMap{{"fps", 30}}});
  EXPECT_EQ(phase(), SupportPhase::idle);
  EXPECT_TRUE(host->injectedInput.empty());

  reachWaiting();
  Access::stop(state());
  settle();
  deliver(relay_event::TechnicianConnected{});  // a stale join
  ASSERT_EQ(phase(), SupportPhase::connected);
  EXPECT_TRUE(host->startCaptureCalls.empty()) << "no pictures without a session";
  Access::stop(state());  // Stop is offered and works
  settle();
  EXPECT_EQ(phase(), SupportPhase::idle);
}

// ---- a lost relay ------------------------------------------------------------------------

TEST_F(SessionTest, ALostRelayInAttendedModeEndsTheSessionAndAsksForConsentAgain) {
  mount();
  reachCapturing();
  deliver(relay_event::ChatReceived{"Let me check."});
  deliver(relay_event::FileNotice{"Sending notes.txt…"});
  journal->clear();
  deliver(relay_event::RelayDisconnected{"  The secure connection ended (code 4001). Please start support again. "});
  EXPECT_EQ(phase(), SupportPhase::error);
  EXPECT_EQ(status(), "The secure connection ended (code 4001). Please start support again.");
  EXPECT_FALSE(Access::authorized(state()));
  EXPECT_FALSE(Access::transferStatus(state()));
  EXPECT_EQ(Access::messages(state()).size(), 1u) << "the chat history stays";
  EXPECT_THAT(*journal, ElementsAre("host.releaseInput", "host.stopCapture", "relay.disconnect"));
  EXPECT_FALSE(Access::capturing(state()));
  EXPECT_EQ(timersBeyondRepaintGuard(), 0u) << "an attended session does not come back by itself";
}

TEST_F(SessionTest, ALostRelayWithoutUsableTextShowsTheDefault) {
  for (const std::optional<std::string>& text : {std::optional<std::string>(), std::optional<std::string>(" \t ")}) {
    mount();
    reachWaiting();
    deliver(relay_event::RelayDisconnected{text});
    EXPECT_EQ(status(), "The secure connection ended. Please start support again.");
    unmount();
  }
}

TEST_F(SessionTest, ASecondLossDuringTeardownIsIgnored) {
  mount();
  reachWaiting();
  relay->script("disconnect").hold();
  deliver(relay_event::RelayDisconnected{"The secure connection failed. Please start support again."});
  deliver(relay_event::RelayDisconnected{"The secure connection stopped responding. Please start support again."});
  relay->script("disconnect").releaseAll();
  settle();
  EXPECT_EQ(status(), "The secure connection failed. Please start support again.");
  EXPECT_EQ(relay->script("disconnect").calls(), 1);
}

TEST_F(SessionTest, ALostRelayInUnattendedModeKeepsConsentAndReconnects) {
  host->capabilitiesValue.unattended = true;
  host->capabilitiesValue.unattendedName = "Front Desk";
  mount();
  advance(0us);
  ASSERT_EQ(phase(), SupportPhase::waiting);
  deliver(relay_event::RelayDisconnected{"The secure connection failed. Please start support again."});
  EXPECT_EQ(phase(), SupportPhase::error);
  EXPECT_TRUE(Access::authorized(state()));
  EXPECT_TRUE(Access::hasUnattendedTimer(state()));
  advance(4999ms);
  EXPECT_EQ(relay->enrollCalls.size(), 1u);
  advance(1ms);
  EXPECT_EQ(relay->enrollCalls.size(), 2u);
  EXPECT_EQ(phase(), SupportPhase::waiting);
}

}  // namespace
}  // namespace session_test

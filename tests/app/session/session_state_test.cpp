// What the session publishes: one state at the frame after changes, the
// drafts it keeps for the screen, and the intents it refuses.

#include "session_fixture.h"

namespace session_test {
namespace {

using tolmira::FileProgress;
using tolmira::FileProgressStage;
using tolmira::SessionState;

class SessionStateTest : public SessionTest {
 public:
  SessionStateTest() { frames.produceFramesOnPost = false; }  // frames come when the test says
  void listen() {
    state().setStateListener([this](const SessionState& published) { states.push_back(published); });
  }
  std::vector<SessionState> states;
};

TEST_F(SessionStateTest, PublishesAtOnceAndThenOnceAtTheFrameAfterChanges) {
  mount();
  listen();
  ASSERT_EQ(states.size(), 1u) << "the listener is told the state it starts from";
  EXPECT_FALSE(states.back().canStart);
  state().setName(QStringLiteral("Ada Lovelace"));
  state().setConsent(true);
  EXPECT_EQ(states.size(), 1u) << "nothing is published between frames";
  frames.produceFrame();
  ASSERT_EQ(states.size(), 2u);
  EXPECT_EQ(states.back().name, "Ada Lovelace");
  EXPECT_TRUE(states.back().authorized);
  EXPECT_TRUE(states.back().canStart);
  EXPECT_FALSE(states.back().canStop);
}

TEST_F(SessionStateTest, TheNamesHalfCharacterIsDroppedAndTheFieldPutRight) {
  mount();
  const QString half = QStringLiteral("Ada") + QChar(0xD83D);  // the first half of an emoji
  state().setName(QStringLiteral("Ada"));
  frames.produceFrame();
  const int before = frames.scheduleRequests;
  state().setName(half);
  EXPECT_EQ(Access::name(state()), "Ada");
  EXPECT_GT(frames.scheduleRequests, before) << "a field showing half a character is drawn again";
  state().setChatDraft(half);
  EXPECT_EQ(Access::chatText(state()), "Ada");
}

TEST_F(SessionStateTest, StartWithoutANameAsksForTheNameField) {
  mount();
  Access::setAuthorized(state(), true);
  Access::start(state());
  settle();
  EXPECT_EQ(status(), "Enter your name before starting support.");
  EXPECT_EQ(phase(), SupportPhase::idle);
  EXPECT_EQ(state().state().nameFocusRequests, 1);
  EXPECT_TRUE(relay->enrollCalls.empty());
}

TEST_F(SessionStateTest, ConsentCannotChangeWhileTheSessionIsBusy) {
  mount();
  reachWaiting();
  state().setConsent(false);
  EXPECT_TRUE(Access::authorized(state()));
}

TEST_F(SessionStateTest, OnlyASendingFileOrADigestCanBeCancelled) {
  mount();
  reachWaiting();
  deliver(relay_event::TechnicianConnected{});
  relay->reportProgress(FileProgress{"1out", "big.iso", FileProgressStage::sending, 256, 1024, false});
  relay->reportProgress(FileProgress{"2in", "log.txt", FileProgressStage::receiving, 10, 40, false});
  settle();
  const std::vector<tolmira::TransferView> shown = state().state().transfers;
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].label, "Sending big.iso\u2026");
  EXPECT_TRUE(shown[0].cancellable);
  EXPECT_EQ(shown[1].label, "Receiving log.txt\u2026");
  EXPECT_FALSE(shown[1].cancellable);
  state().cancelTransfer("2in");
  state().cancelTransfer("no-such-file");
  settle();
  EXPECT_TRUE(relay->cancelledFiles.empty()) << "nothing on the wire stops a file being received";
  state().cancelTransfer("1out");
  settle();
  EXPECT_THAT(relay->cancelledFiles, ::testing::ElementsAre("1out"));
}

}  // namespace
}  // namespace session_test

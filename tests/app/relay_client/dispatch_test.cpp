#include <gmock/gmock.h>

#include <algorithm>

#include "app/services/relay_client/dispatch/handling_queue.h"
#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

const std::string kValidFileId = "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA";
const std::string kRequestId = "req_0123456789-abcdefghijklmnopq";

class DispatchTest : public RelayClientTest {
 protected:
  // The connection survived: a later chat still arrives.
  bool stillHandlesMessages() {
    const auto before = log->of<relay_event::ChatReceived>().size();
    receive("chat", {{"text", "still there?"}});
    return log->of<relay_event::ChatReceived>().size() == before + 1;
  }
  // `count` messages that the socket delivers before anything is handled.
  void arriveAtOnce(const std::string& type, const Json& payload, int count) {
    for (int i = 0; i < count; ++i) {
      connector_->latest().receiveText(Json{
          {"v", 2},
          {"type", type},
          {"session_id", kSessionId},
          {"sequence", nextIncomingSequence()},
          {"payload", payload}}.dump());
    }
    scheduler.runUntilIdle();
  }
};

TEST_F(DispatchTest, RoutesEachMessageToItsEvent) {
  connect();
  receive("technician.connected");
  receive("chat", {{"text", "  hello there \n"}});
  receive("status", {{"text", ""}});
  receive("clipboard.read", {{"id", kRequestId}, {"copy_selection", true}});
  receive("clipboard.write", {{"id", kRequestId}, {"text", "pasted"}, {"paste", false}});
  receive("input", {{"action", "keyDown"}, {"keyCode", 12}, {"timestamp", 99}});
  receive("technician.disconnected");

  EXPECT_THAT(log->events, ElementsAre(RelayEvent{relay_event::TechnicianConnected{}},
                                       // chat arrives untrimmed
                                       RelayEvent{relay_event::ChatReceived{"  hello there \n"}},
                                       RelayEvent{relay_event::TechnicianStatus{""}},
                                       RelayEvent{relay_event::ClipboardReadRequest{kRequestId, true}},
                                       RelayEvent{relay_event::ClipboardWriteRequest{kRequestId, "pasted", false}},
                                       // a record's other members go on
                                       RelayEvent{relay_event::InputReceived{engine::ValueMap{
                                           {"action", "keyDown"}, {"keyCode", 12}, {"timestamp", 99}}}},
                                       RelayEvent{relay_event::TechnicianDisconnected{}}));
}

TEST_F(DispatchTest, EventsReachListenersOnlyAfterTheHandlingStep) {
  connect();
  receive("technician.connected");
  log->events.clear();
  connector_->latest().receiveText(
      Json{{"v", 2}, {"type", "chat"}, {"session_id", kSessionId}, {"sequence", 50}, {"payload", {{"text", "x"}}}}
          .dump());
  EXPECT_THAT(log->events, IsEmpty());
  scheduler.runUntilIdle();
  EXPECT_EQ(log->events.size(), 1u);
}

// Input and picture settings are copied on towards the host, input by the
// hundred: a message far larger than any of them ends the connection before
// it goes further, and what goes on holds only the members the host reads.
TEST_F(DispatchTest, InputAndPictureSettingsMessagesAreSmall) {
  const std::string padding(7000, 'p');
  const std::string tooMuch(9000, 'p');
  struct Case {
    std::string type;
    Json payload;
    std::string diagnostic;  // "" when accepted
  } cases[] = {
      {"input", {{"action", "scroll"}, {"dx", 1}, {"dy", -2}, {"pad", padding}}, ""},
      {"input", {{"action", "scroll"}, {"dx", 1}, {"dy", -2}, {"pad", tooMuch}}, "input message is too large"},
      {"stream.configure", {{"profile", "fast"}, {"show_cursor", true}, {"pad", padding}}, ""},
      {"stream.configure",
       {{"profile", "fast"}, {"show_cursor", true}, {"pad", tooMuch}},
       "picture settings message is too large"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type + " " + std::to_string(c.payload.dump().size()));
    connect();
    log->events.clear();
    diagnostics.clear();
    receive(c.type, c.payload);
    if (c.diagnostic.empty()) {
      ASSERT_EQ(log->events.size(), 1u);
      const auto* input = std::get_if<relay_event::InputReceived>(&log->events[0]);
      const auto* settings = std::get_if<relay_event::StreamSettingsReceived>(&log->events[0]);
      ASSERT_TRUE(c.type == "input" ? input != nullptr : settings != nullptr);
      const engine::ValueMap& data = input ? input->record : settings->settings;
      // An input record keeps its other members; picture settings are the
      // nine the host reads, completed.
      EXPECT_EQ(data.find("pad") != nullptr, c.type == "input");
      EXPECT_EQ(data.size(), c.type == "input" ? 4u : 9u);
      EXPECT_TRUE(stillHandlesMessages());
    } else {
      EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidSessionData));
      EXPECT_THAT(diagnostics, ElementsAre(std::string(kDiagnosticPrefix) + "ProtocolException: " + c.diagnostic));
    }
  }
}

// The socket keeps reading while a frame is handled (a received file being
// verified, say): what waits is bounded, and a peer that passes the bound
// ends the connection like any other broken rule.
TEST_F(DispatchTest, FramesPilingUpPastTheBoundEndTheConnection) {
  connect();
  const std::string big(8 << 20, 's');         // a status text may be of any length
  arriveAtOnce("status", {{"text", big}}, 2);  // 16 MiB waiting at most
  EXPECT_EQ(log->of<relay_event::TechnicianStatus>().size(), 2u);
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), IsEmpty());

  arriveAtOnce("status", {{"text", big}}, 9);
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidSessionData));
  EXPECT_THAT(diagnostics, ElementsAre(std::string(kDiagnosticPrefix) +
                                       "received messages waiting to be handled exceed 67108864 bytes"));
  EXPECT_EQ(log->of<relay_event::TechnicianStatus>().size(), 2u) << "nothing of the flood is handled";
}

// Each waiting frame holds more than its text, so a flood of small frames
// meets the bound before its texts alone would: here they add up to 62 MiB.
TEST_F(DispatchTest, SmallFramesCountWhatTheyHoldTowardTheBound) {
  connect();
  const std::string line(1000, 'c');
  arriveAtOnce("chat", {{"text", line}}, 60000);
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidSessionData));
  EXPECT_THAT(log->of<relay_event::ChatReceived>(), IsEmpty());
}

// A flood that arrived at once is handled a few frames at a time, each turn
// after the events of the one before: the events wait for their listeners a
// turn's worth at most, and never as a second, unbounded copy of the flood.
TEST_F(DispatchTest, AFloodIsHandledInTurnsBehindItsOwnEvents) {
  connect();
  std::size_t mostWaiting = 0;
  const engine::Subscription watching = client->events().listen(
      [&](const RelayEvent&) { mostWaiting = std::max(mostWaiting, scheduler.pendingTaskCount()); });
  arriveAtOnce("chat", {{"text", "hi"}}, 1000);
  EXPECT_EQ(log->of<relay_event::ChatReceived>().size(), 1000u);
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), IsEmpty());
  EXPECT_LE(mostWaiting, 2 * HandlingQueue::kFramesPerTurn);
}

TEST_F(DispatchTest, SequencesMustRiseButMayJump) {
  connect();
  receiveEnvelope("chat", {{"text", "zero"}}, 0);
  receiveEnvelope("chat", {{"text", "three"}}, 3);
  receiveEnvelope("chat", {{"text", "nine"}}, 9);
  EXPECT_THAT(log->textsOf<relay_event::ChatReceived>(), ElementsAre("zero", "three", "nine"));

  receiveEnvelope("chat", {{"text", "nine again"}}, 9);
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidSessionData));
  EXPECT_THAT(diagnostics,
              ElementsAre(std::string(kDiagnosticPrefix) + "ProtocolException: message sequence regressed"));
}

TEST_F(DispatchTest, MessagesThatAreHarmlessAreIgnoredAndTheConnectionStays) {
  connect();
  receive("chat", {{"text", std::string(16384, 'a')}});
  receive("chat", {{"text", std::string(16385, 'a')}});
  receive("chat", {{"text", 5}});
  receive("status", {{"text", nullptr}});
  receive("Chat", {{"text", "capital"}});
  receive("screen.share", {{"anything", true}});
  receive("video.ack", {{"sequence", 12345}});
  receive("file.accept", {{"id", kValidFileId}});
  receive("file.reject", {{"id", kValidFileId}});
  receive("file.cancel", {{"id", kValidFileId}});

  ASSERT_EQ(log->of<relay_event::ChatReceived>().size(), 1u);
  EXPECT_EQ(log->of<relay_event::ChatReceived>()[0].text.size(), 16384u);
  EXPECT_TRUE(log->of<relay_event::RelayDisconnected>().empty());
  EXPECT_TRUE(stillHandlesMessages());
  EXPECT_THAT(diagnostics, IsEmpty());
}

TEST_F(DispatchTest, HalfAnEmojiInAChatLineArrivesAsAReplacementCharacter) {
  connect();
  receiveText(std::string(R"({"v":2,"type":"chat","session_id":")") + kSessionId +
              R"(","sequence":0,"payload":{"text":"see you \ud83d"}})");

  EXPECT_THAT(log->textsOf<relay_event::ChatReceived>(), ElementsAre("see you \xEF\xBF\xBD"));
  EXPECT_TRUE(log->of<relay_event::RelayDisconnected>().empty());
}

TEST_F(DispatchTest, AnOversizedMessageEndsTheConnectionLikeAnyBrokenRule) {
  FakeRelaySocket& socket = connect();
  socket.refuseOversized();
  scheduler.runUntilIdle();

  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidSessionData));
  EXPECT_THAT(diagnostics, ElementsAre(std::string(kDiagnosticPrefix) + "incoming message exceeds 16777216 bytes"));
  EXPECT_THAT(socket.closeCodes, ElementsAre(1000));
}

struct ViolationCase {
  std::string name;
  std::string type;
  Json payload;
  std::string diagnostic;  // after the prefix
};

class ViolationTest : public DispatchTest, public ::testing::WithParamInterface<ViolationCase> {};

TEST_P(ViolationTest, EndsTheConnectionWithOneEventAndOneDiagnosticLine) {
  const ViolationCase& c = GetParam();
  FakeRelaySocket& socket = connect();
  receive(c.type, c.payload);
  receive("chat", {{"text", "after the violation"}});
  scheduler.runUntilIdle();

  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidSessionData));
  EXPECT_THAT(log->of<relay_event::ChatReceived>(), IsEmpty()) << "nothing after a violation is handled";
  EXPECT_THAT(diagnostics, ElementsAre(std::string(kDiagnosticPrefix) + c.diagnostic));
  EXPECT_THAT(socket.closeCodes, ElementsAre(1000));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ViolationTest,
    ::testing::Values(
        ViolationCase{
            "StreamSettings", "stream.configure", {{"profile", "fast"}}, "ProtocolException: invalid picture settings"},
        ViolationCase{"Input",
                      "input",
                      {{"action", "mouseMove"}, {"x", 2}, {"y", 0}},
                      "ProtocolException: invalid pointer coordinates"},
        ViolationCase{"ClipboardRead",
                      "clipboard.read",
                      {{"id", kRequestId}, {"copy_selection", "true"}},
                      "ProtocolException: invalid clipboard read request"},
        ViolationCase{"ClipboardReadWithoutStringId",
                      "clipboard.read",
                      {{"id", 7}, {"copy_selection", false}},
                      "ProtocolException: invalid clipboard read request"},
        ViolationCase{"ClipboardWrite",
                      "clipboard.write",
                      {{"id", kRequestId}, {"text", std::string(65537, 'x')}, {"paste", true}},
                      "ProtocolException: invalid clipboard write request"},
        ViolationCase{"ClipboardWriteWithoutText",
                      "clipboard.write",
                      {{"id", kRequestId}, {"paste", false}},
                      "ProtocolException: invalid clipboard write request"},
        ViolationCase{"ClipboardWriteWithoutId",
                      "clipboard.write",
                      {{"text", "x"}, {"paste", false}},
                      "ProtocolException: invalid clipboard write request"},
        ViolationCase{"FileOffer",
                      "file.offer",
                      {{"id", kValidFileId}, {"name", ".."}, {"size", 3}, {"sha256", std::string(64, 'a')}},
                      "ProtocolException: invalid incoming file offer"},
        ViolationCase{"FileComplete", "file.complete", {{"id", 7}}, "ProtocolException: invalid file completion"},
        ViolationCase{"FileCancel", "file.cancel", {{"id", nullptr}}, "ProtocolException: invalid file cancellation"}),
    [](const auto& row) { return row.param.name; });

TEST_F(DispatchTest, BrokenEnvelopesEndTheConnection) {
  struct Case {
    std::string text;
    std::string diagnostic;
  };
  const std::string session = kSessionId;
  for (const Case& c : {
           Case{"{\"v\":2,", "[json.exception.parse_error.101]"},
           Case{"[1,2]", "ProtocolException: control message must be a JSON object"},
           Case{"{\"v\":2,\"type\":\"chat\",\"session_id\":\"other\",\"sequence\":0,\"payload\":{}}",
                "ProtocolException: session identifier does not match"},
           Case{"{\"v\":3,\"type\":\"chat\",\"session_id\":\"" + session + "\",\"sequence\":0,\"payload\":[]}",
                "ProtocolException: unsupported protocol version"},
       }) {
    diagnostics.clear();
    log->events.clear();
    FakeRelaySocket& socket = connect();
    receiveText(c.text);
    EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidSessionData)) << c.text;
    ASSERT_EQ(diagnostics.size(), 1u) << c.text;
    EXPECT_THAT(diagnostics[0], StartsWith(std::string(kDiagnosticPrefix) + c.diagnostic));
    EXPECT_THAT(socket.closeCodes, ElementsAre(1000));
  }
}

TEST_F(DispatchTest, BrokenBinaryFramesEndTheConnectionAsInvalidFileData) {
  struct Case {
    std::string name;
    std::vector<std::uint8_t> frame;
    std::string diagnostic;
  };
  const auto chunk = [](std::int64_t sequence) {
    const std::vector<std::uint8_t> data{1, 2, 3};
    return protocol::encodeFileChunkPacket(kValidFileId, 0, data, sequence);
  };
  auto videoKind = chunk(5);
  videoKind[5] = 1;
  auto tooShort = chunk(5);
  tooShort.resize(56);
  for (const Case& c : {
           Case{"too short", tooShort, "ProtocolException: invalid incoming file packet"},
           Case{"video kind", videoKind, "ProtocolException: invalid incoming file packet"},
           Case{"same sequence as the last message", chunk(1), "ProtocolException: binary sequence regressed"},
           Case{"never accepted", chunk(5), "ProtocolException: file packet was not accepted"},
       }) {
    diagnostics.clear();
    log->events.clear();
    FakeRelaySocket& socket = connect();
    receiveEnvelope("chat", {{"text", "one"}}, 1);
    socket.receiveBinary(c.frame);
    scheduler.runUntilIdle();
    EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(), ElementsAre(kInvalidFileData)) << c.name;
    EXPECT_THAT(diagnostics, ElementsAre(std::string(kDiagnosticPrefix) + c.diagnostic)) << c.name;
    EXPECT_THAT(socket.closeCodes, ElementsAre(1000)) << c.name;
  }
}

TEST_F(DispatchTest, FramesQueuedWhenTheConnectionEndsAreDropped) {
  FakeRelaySocket& socket = connect();
  for (int i = 0; i < 3; ++i)
    socket.receiveText(
        Json{{"v", 2}, {"type", "chat"}, {"session_id", kSessionId}, {"sequence", i}, {"payload", {{"text", "queued"}}}}
            .dump());
  TaskProbe<void> closing(client->disconnect());
  scheduler.runUntilIdle();
  EXPECT_THAT(log->events, IsEmpty());
}

// ---- sending ----

TEST_F(DispatchTest, EverythingSentSharesOneSequenceSeries) {
  FakeRelaySocket& socket = connect();
  receive("technician.connected");
  engine::testing::runTask(scheduler, client->sendChat("first"));
  engine::testing::runTask(scheduler, client->sendFrame(engine::Bytes{0xFF, 0xD8, 0xFF}));
  settle();
  engine::testing::runTask(scheduler, client->sendChat("second"));

  const auto messages = socket.sentMessages();
  ASSERT_EQ(messages.size(), 3u);
  EXPECT_EQ(messages[0]["sequence"], 0);
  EXPECT_EQ(messages[1]["sequence"], 1);
  ASSERT_EQ(socket.sentBinaries.size(), 1u);
  EXPECT_EQ(socket.sentBinaries[0][15], 2) << "the video packet takes number 2";
  EXPECT_EQ(messages[2]["sequence"], 3);
}

TEST_F(DispatchTest, ChatIsTrimmedCheckedAndNeverNumberedWhenItFails) {
  FakeRelaySocket& socket = connect();
  engine::testing::runTask(scheduler, client->sendChat(" \n\t\u00A0\u3000 "));
  EXPECT_EQ(socket.sentTexts.size(), 1u) << "blank chat sends nothing";

  TaskProbe<void> tooLong(client->sendChat("  " + std::string(16385, 'x') + "\n"));
  EXPECT_EQ(tooLong.errorText(), "ProtocolException: chat message is too long");

  socket.dropSilently();
  TaskProbe<void> closed(client->sendChat("anyone?"));
  EXPECT_EQ(closed.errorText(), "Bad state: relay is not connected");

  engine::testing::runTask(scheduler, client->disconnect());
  FakeRelaySocket& next = connect();
  engine::testing::runTask(scheduler, client->sendChat(" \u00A0" + std::string(16384, 'y') + "\r\n"));
  const auto sent = next.sentMessages();
  EXPECT_EQ(sent[1]["sequence"], 1);
  EXPECT_EQ(sent[1]["payload"]["text"], std::string(16384, 'y'));
}

TEST_F(DispatchTest, AFailedSendLeavesTheCounterWhereItWas) {
  FakeRelaySocket& socket = connect();
  TaskProbe<void> invalid(client->sendClipboardData("short", "text"));
  EXPECT_EQ(invalid.errorText(), "ProtocolException: clipboard request ID is invalid");
  TaskProbe<void> notUtf8(client->sendChat("\xC3\x28"));
  EXPECT_TRUE(notUtf8.failed());
  engine::testing::runTask(scheduler, client->sendChat("next"));
  EXPECT_EQ(socket.sentMessages().back()["sequence"], 1);
}

}  // namespace
}  // namespace tolmira::testing

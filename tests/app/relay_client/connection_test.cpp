#include <gmock/gmock.h>

#include "app/services/relay_client/network_errors.h"
#include "relay_client_fixture.h"

namespace tolmira::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

constexpr const char* kEnded = "The secure connection ended. Please start support again.";
constexpr const char* kFailed = "The secure connection failed. Please start support again.";

class ConnectionTest : public RelayClientTest {};

TEST_F(ConnectionTest, ConnectOpensTheRelayWithTheOriginAndSendsHelloAsSequenceZero) {
  FakeRelaySocket& socket = connect();

  EXPECT_THAT(connector_->urls, ElementsAre(kRelayUrl));
  EXPECT_THAT(connector_->origins, ElementsAre(kOrigin));
  ASSERT_EQ(socket.sentTexts.size(), 1u);
  EXPECT_EQ(socket.sentTexts[0], std::string("{\"v\":2,\"type\":\"hello\",\"session_id\":\"") + kSessionId +
                                     "\",\"sequence\":0,\"payload\":{\"protocol\":\"Tolmira.Support/2\","
                                     "\"role\":\"client\",\"ticket\":\"" +
                                     kTicket + "\"}}");
}

TEST_F(ConnectionTest, AnExpiredTicketFailsAndLeavesTheRunningConnectionAlone) {
  FakeRelaySocket& running = connect();
  Json response = enrollmentResponse();
  response["expires_at"] = isoUtc(scheduler.utcNow());
  const Enrollment expiresNow = Enrollment::fromJson(response);

  scheduler.advance(1s);
  TaskProbe<void> late(client->connect(expiresNow));
  scheduler.runUntilIdle();
  EXPECT_EQ(late.errorText(), "ProtocolException: enrollment ticket has expired");
  EXPECT_TRUE(running.closeCodes.empty());
  EXPECT_EQ(connector_->sockets.size(), 1u);
  EXPECT_TRUE(running.listening());
}

TEST_F(ConnectionTest, ConnectExactlyAtExpiryProceeds) {
  Json response = enrollmentResponse();
  response["expires_at"] = isoUtc(scheduler.utcNow());
  TaskProbe<void> probe(client->connect(Enrollment::fromJson(response)));
  scheduler.runUntilIdle();
  EXPECT_FALSE(probe.failed()) << probe.errorText();
}

TEST_F(ConnectionTest, ASecondConnectClosesTheFirstSocketBeforeOpeningAndNumbersFromZero) {
  FakeRelaySocket& first = connect();
  engine::testing::runTask(scheduler, client->sendChat("one"));
  std::vector<int> closedBeforeOpening;
  connector_->onOpen = [&] { closedBeforeOpening = first.closeCodes; };
  FakeRelaySocket& second = connect();

  EXPECT_THAT(closedBeforeOpening, ElementsAre(1000));
  ASSERT_EQ(connector_->sockets.size(), 2u);
  EXPECT_EQ(second.sentMessages().at(0)["type"], "hello");
  EXPECT_EQ(second.sentMessages().at(0)["sequence"], 0);
  EXPECT_THAT(log->events, IsEmpty()) << "closing by request reports nothing";
}

TEST_F(ConnectionTest, AHandshakeFailureIsRaisedAndLeavesNoConnection) {
  connector_->failure = std::make_exception_ptr(TlsHandshakeError("unable to get local issuer certificate"));
  TaskProbe<void> probe(client->connect(enrollment()));
  scheduler.runUntilIdle();

  EXPECT_EQ(probe.errorText(), "HandshakeException: unable to get local issuer certificate");
  TaskProbe<void> chat(client->sendChat("hello?"));
  EXPECT_EQ(chat.errorText(), "Bad state: relay is not connected");
}

// Stop support while the handshake runs: the stop wins, quietly. An error
// here would be shown to the customer who just pressed Stop, and would make
// unattended access reconnect after a stop.
TEST_F(ConnectionTest, StopDuringTheHandshakeEndsConnectQuietlyWithNoSocketLive) {
  connector_->holdHandshake = true;
  TaskProbe<void> connecting(client->connect(enrollment()));
  scheduler.runUntilIdle();
  engine::testing::runTask(scheduler, client->disconnect());
  connector_->finishHandshakes();
  scheduler.runUntilIdle();

  ASSERT_TRUE(connecting.done());
  EXPECT_FALSE(connecting.failed()) << connecting.errorText();
  EXPECT_THAT(connector_->latest().closeCodes, ElementsAre(1000));
  EXPECT_TRUE(connector_->latest().sentTexts.empty()) << "no hello on a socket nobody wants";
  EXPECT_THAT(log->events, IsEmpty());
  TaskProbe<void> chat(client->sendChat("anyone?"));
  EXPECT_EQ(chat.errorText(), "Bad state: relay is not connected");
}

TEST_F(ConnectionTest, StopWhileConnectClosesThePreviousConnectionOpensNothing) {
  FakeRelaySocket& previous = connect();
  previous.holdClose = true;
  TaskProbe<void> connecting(client->connect(enrollment()));
  scheduler.runUntilIdle();
  engine::testing::runTask(scheduler, client->disconnect());
  previous.finishClose();
  scheduler.runUntilIdle();

  ASSERT_TRUE(connecting.done());
  EXPECT_FALSE(connecting.failed()) << connecting.errorText();
  EXPECT_EQ(connector_->sockets.size(), 1u) << "no socket opened after the stop";
  EXPECT_THAT(log->events, IsEmpty());
}

TEST_F(ConnectionTest, OnlyANewerConnectMakesAConnectInProgressFail) {
  connector_->holdHandshake = true;
  TaskProbe<void> older(client->connect(enrollment()));
  scheduler.runUntilIdle();
  TaskProbe<void> newer(client->connect(enrollment()));
  scheduler.runUntilIdle();
  connector_->finishHandshakes();
  scheduler.runUntilIdle();

  EXPECT_EQ(older.errorText(), "Bad state: relay is not connected");
  ASSERT_TRUE(newer.done());
  EXPECT_FALSE(newer.failed()) << newer.errorText();
  ASSERT_EQ(connector_->sockets.size(), 2u);
  EXPECT_THAT(connector_->sockets[0]->closeCodes, ElementsAre(1000));
  EXPECT_TRUE(connector_->sockets[0]->sentTexts.empty());
  EXPECT_EQ(connector_->sockets[1]->sentMessages().at(0)["type"], "hello");
}

struct LossCase {
  std::string name;
  std::function<void(FakeRelaySocket&)> happen;
  std::vector<std::string> events;
  std::vector<std::string> diagnostics;
};

class LossReportTest : public ConnectionTest, public ::testing::WithParamInterface<LossCase> {};

TEST_P(LossReportTest, ReportsTheLossOnceWithItsCause) {
  const LossCase& c = GetParam();
  FakeRelaySocket& socket = connect();
  c.happen(socket);
  scheduler.runUntilIdle();

  EXPECT_EQ(log->textsOf<relay_event::RelayDisconnected>(), c.events);
  EXPECT_EQ(log->events.size(), c.events.size());
  EXPECT_EQ(diagnostics, c.diagnostics);
  EXPECT_TRUE(socket.closeCodes.empty()) << "a loss report leaves closing to the session";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LossReportTest,
    ::testing::Values(LossCase{"GatewayClosesWithCodeAndReason",
                               [](FakeRelaySocket& s) {
                                 s.endWith({4001, "ticket rejected"});
                               },
                               {"The secure connection ended (code 4001). Please start support again."},
                               {std::string(kDiagnosticPrefix) + "ticket rejected"}},
                      LossCase{"EndWithoutCloseFrame",
                               [](FakeRelaySocket& s) {
                                 s.endWith({std::nullopt, ""});
                               },
                               {kEnded},
                               {}},
                      LossCase{"ErrorThenEnd",
                               [](FakeRelaySocket& s) {
                                 s.fail("SocketException: Connection reset by peer");
                                 s.endWith({std::nullopt, ""});
                               },
                               {kFailed},
                               {std::string(kDiagnosticPrefix) + "SocketException: Connection reset by peer"}},
                      LossCase{"TwoErrors",
                               [](FakeRelaySocket& s) {
                                 s.fail("SocketException: first");
                                 s.fail("SocketException: second");
                               },
                               {kFailed},
                               {std::string(kDiagnosticPrefix) + "SocketException: first"}},
                      LossCase{"ReasonWithLineBreaks",
                               [](FakeRelaySocket& s) {
                                 s.endWith({4002, "bad\nTolmira Support connection diagnostic: forged"});
                               },
                               {"The secure connection ended (code 4002). Please start support again."},
                               {std::string(kDiagnosticPrefix) + "bad Tolmira Support connection diagnostic: forged"}}),
    [](const auto& row) { return row.param.name; });

TEST_F(ConnectionTest, AfterDisconnectTheOldSocketIsSilent) {
  FakeRelaySocket& socket = connect();
  engine::testing::runTask(scheduler, client->disconnect());
  socket.fail("SocketException: late");
  socket.endWith({4001, "late"});
  scheduler.runUntilIdle();

  EXPECT_THAT(socket.closeCodes, ElementsAre(1000));
  EXPECT_THAT(log->events, IsEmpty());
  EXPECT_THAT(diagnostics, IsEmpty());
}

TEST_F(ConnectionTest, PingsEveryTwentySecondsWhileThePeerAnswers) {
  FakeRelaySocket& socket = connect();
  scheduler.advance(19999ms);
  EXPECT_EQ(socket.pings, 0);
  scheduler.advance(1ms);
  EXPECT_EQ(socket.pings, 1);
  scheduler.advance(10min);

  EXPECT_EQ(socket.pings, 31);
  EXPECT_TRUE(socket.closeCodes.empty());
  EXPECT_THAT(log->events, IsEmpty());
}

TEST_F(ConnectionTest, AnUnansweredPingClosesWith1001AndReportsThatEnding) {
  FakeRelaySocket& socket = connect();
  scheduler.advance(15s);
  socket.pong();  // unsolicited: answers nothing
  socket.answerPings = false;
  scheduler.advance(5s);
  ASSERT_EQ(socket.pings, 1);
  scheduler.advance(19999ms);
  EXPECT_TRUE(socket.closeCodes.empty());
  scheduler.advance(1ms);

  EXPECT_THAT(socket.closeCodes, ElementsAre(1001));
  EXPECT_THAT(log->textsOf<relay_event::RelayDisconnected>(),
              ElementsAre("The secure connection ended (code 1001). Please start support again."));
}

// The ticket is a credential: whatever the gateway echoes back, and whatever
// goes wrong, no diagnostic or error text carries it.
TEST_F(ConnectionTest, TheTicketNeverAppearsInDiagnostics) {
  connect();
  // The parser quotes the text it stopped at.
  receiveText(std::string("{\"v\":2,\"type\":\"hello\",\"session_id\":\"") + kTicket);
  FakeRelaySocket& again = connect();
  again.endWith({4001, std::string("ticket ") + kTicket + " rejected"});
  scheduler.runUntilIdle();

  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_THAT(diagnostics[0], HasSubstr("parse_error"));
  EXPECT_THAT(diagnostics[1], HasSubstr("ticket [redacted] rejected"));
  for (const auto& line : diagnostics) EXPECT_THAT(line, Not(HasSubstr(kTicket))) << line;
}

}  // namespace
}  // namespace tolmira::testing

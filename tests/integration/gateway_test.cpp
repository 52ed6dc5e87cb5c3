// The relay client against the development gateway and its scripted
// technician, over real TLS on loopback.

#include <gmock/gmock.h>

#include <fstream>

#include "app/services/relay_client/relay_client_factory.h"
#include "app/services/sha256.h"
#include "gateway_fixture.h"

namespace tolmira::integration {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

bool isEvent(const Json& e, const char* name) { return e.value("event", "") == name; }
bool isMessage(const Json& e, const char* type) { return isEvent(e, "message") && e.value("type", "") == type; }

std::string writeFile(const QTemporaryDir& directory, const std::string& name, std::size_t size) {
  std::string path = directory.filePath(QString::fromStdString(name)).toStdString();
  std::ofstream out(path, std::ios::binary);
  for (std::size_t i = 0; i < size; ++i) out.put(static_cast<char>((i * 131 + 17) % 251));
  return path;
}

TEST_F(GatewayTest, EnrollsSaysHelloAndChatsBothWays) {
  const Enrollment enrollment = enrollAndConnect();
  EXPECT_EQ(enrollment.relayUrl().rfind("wss://localhost:", 0), 0u);
  technicianJoins();

  technician->send({{"cmd", "chat"}, {"text", "Hello from the technician"}});
  EXPECT_TRUE(waitForEvent<relay_event::ChatReceived>("Hello from the technician"));

  awaitTask(client->sendChat("  Hello from the customer \n"));
  const auto chat = technician->waitFor([](const Json& e) { return isMessage(e, "chat"); }, 20s);
  ASSERT_TRUE(chat);
  EXPECT_EQ((*chat)["payload"]["text"], "Hello from the customer");
  EXPECT_EQ((*chat)["sequence"], 1) << "hello took 0";
  EXPECT_TRUE(eventsOf<relay_event::RelayDisconnected>().empty());
}

TEST_F(GatewayTest, AVideoFrameIsAcknowledgedAndTheAcknowledgementReleasesTheNext) {
  enrollAndConnect();
  technicianJoins();

  const engine::Bytes first(300000, 0x11);
  awaitTask(client->sendFrame(first));
  const auto seen = technician->waitFor([](const Json& e) { return isEvent(e, "frame"); }, 20s);
  ASSERT_TRUE(seen);
  EXPECT_EQ((*seen)["bytes"], first.size());
  Sha256Hasher hasher;
  hasher.update(first);
  EXPECT_EQ((*seen)["sha256"], hasher.finishHex());

  // With acknowledgements granted the next frame leaves only once the
  // technician's acknowledgement has come back through the gateway.
  awaitTask(client->sendFrame(engine::Bytes(1000, 0x22)));
  const auto next =
      technician->waitFor([](const Json& e) { return isEvent(e, "frame") && e.value("bytes", 0) == 1000; }, 20s);
  ASSERT_TRUE(next);
  EXPECT_GT((*next)["sequence"].get<int>(), (*seen)["sequence"].get<int>());
  EXPECT_TRUE(eventsOf<relay_event::RelayDisconnected>().empty());
}

TEST_F(GatewayTest, FilesTravelBothWaysAndArriveIntact) {
  enrollAndConnect();
  technicianJoins();

  // Customer to technician: several chunks and a short last one.
  const std::string upload = writeFile(files, "upload.bin", 3 * 65536 + 123);
  const std::string uploadDigest = sha256HexOfFile(upload);
  awaitTask(client->offerFile("upload.bin", upload, uploadDigest, 3 * 65536 + 123));
  const auto offer = technician->waitFor([](const Json& e) { return isMessage(e, "file.offer"); }, 20s);
  ASSERT_TRUE(offer);
  const std::string savedByTechnician = files.filePath("technician-copy.bin").toStdString();
  technician->send({{"cmd", "acceptFile"}, {"id", (*offer)["payload"]["id"]}, {"saveTo", savedByTechnician}});
  const auto saved = technician->waitFor([](const Json& e) { return isEvent(e, "file.saved"); }, 30s);
  ASSERT_TRUE(saved);
  EXPECT_TRUE((*saved)["verified"].get<bool>());
  EXPECT_EQ(sha256HexOfFile(savedByTechnician), uploadDigest);
  EXPECT_TRUE(waitForEvent<relay_event::FileNotice>("upload.bin was sent."));

  // Technician to customer.
  const std::string download = writeFile(files, "download.bin", 2 * 65536 + 5);
  technician->send({{"cmd", "sendFile"}, {"path", download}, {"name", "download.bin"}});
  ASSERT_TRUE(waitForEvent<relay_event::FileOffer>("Your technician wants to send download.bin."));
  const auto announced = eventsOf<relay_event::FileOffer>();
  std::string id;
  for (const auto& announcement : announced) id = announcement.id;
  ASSERT_FALSE(id.empty());
  const std::string destination = files.filePath("customer-copy.bin").toStdString();
  awaitTask(client->acceptFile(id, destination));
  ASSERT_TRUE(waitForEvent<relay_event::FileNotice>("download.bin was saved.", 30s));
  EXPECT_EQ(sha256HexOfFile(destination), sha256HexOfFile(download));
  EXPECT_FALSE(QFile::exists(QString::fromStdString(destination + ".tolmira-download")));
}

TEST_F(GatewayTest, AGatewayCloseWithCodeAndReasonIsReportedOnce) {
  enrollAndConnect();
  technicianJoins();
  technician->send({{"cmd", "control"}, {"op", "close"}, {"code", 4001}, {"reason", "closed by the test"}});

  ASSERT_TRUE(waitForEvent<relay_event::RelayDisconnected>());
  waitUntil([] { return false; }, 300ms);  // nothing more may follow
  const auto lost = eventsOf<relay_event::RelayDisconnected>();
  ASSERT_EQ(lost.size(), 1u);
  EXPECT_EQ(lost[0].message, "The secure connection ended (code 4001). Please start support again.");
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_EQ(diagnostics[0], "Tolmira Support connection diagnostic: closed by the test");
}

TEST_F(GatewayTest, ADroppedConnectionIsReportedAsEndedNeitherFailedNorClosedNormally) {
  enrollAndConnect();
  technicianJoins();
  technician->send({{"cmd", "control"}, {"op", "drop"}});

  ASSERT_TRUE(waitForEvent<relay_event::RelayDisconnected>());
  waitUntil([] { return false; }, 300ms);
  const auto lost = eventsOf<relay_event::RelayDisconnected>();
  ASSERT_EQ(lost.size(), 1u);
  // No close code (there was no close frame), and no failure: the peer ended it.
  EXPECT_EQ(lost[0].message, "The secure connection ended. Please start support again.");
}

TEST_F(GatewayTest, ABrokenMessageEndsTheConnectionWithoutQuotingTheTicket) {
  const Enrollment enrollment = enrollAndConnect();
  technicianJoins();
  technician->send({{"cmd", "control"},
                    {"op", "sendRaw"},
                    {"text", "{\"v\":2,\"type\":\"chat\",\"session_id\":\"" + enrollment.ticket()}});

  ASSERT_TRUE(waitForEvent<relay_event::RelayDisconnected>(
      "The gateway sent invalid session data. Please start support again."));
  ASSERT_EQ(diagnostics.size(), 1u);
  EXPECT_THAT(diagnostics[0], HasSubstr("parse_error"));
  EXPECT_THAT(diagnostics[0], Not(HasSubstr(enrollment.ticket())));
}

TEST_F(GatewayTest, ARefusedHandshakeFailsConnectWithoutTheTicket) {
  const Enrollment enrollment = awaitTask(client->enroll("Integration Customer", "Test Machine", "macos"));
  auto wrongOrigin = makeClient(RelaySettings{gateway_->enrollUrl, "https://elsewhere.example"});
  std::string error;
  try {
    awaitTask(wrongOrigin->connect(enrollment));
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "WebSocketException: Unhandled http status code: 403 (Forbidden).")
      << "the gateway refuses a foreign Origin, and that is no network failure";
  EXPECT_THAT(error, Not(HasSubstr(enrollment.ticket())));
  EXPECT_TRUE(diagnostics.empty());
  awaitTask(wrongOrigin->disconnect());
}

TEST_F(GatewayTest, AnEnrollmentRefusedByTheGatewayIsAnHttpError) {
  std::string endpoint = gateway_->enrollUrl;
  endpoint.replace(endpoint.find("/v2/enroll"), 10, "/v1/enroll");
  auto misrouted = makeClient(RelaySettings{endpoint, gateway_->origin});
  std::string error;
  try {
    awaitTask(misrouted->enroll("Integration Customer", "Test Machine", "macos"));
  } catch (const std::exception& e) {
    error = e.what();
  }
  EXPECT_THAT(error, HasSubstr("HttpException: Gateway enrollment failed (404)"));
}

TEST_F(GatewayTest, TheProductionClientReadsItsSettingsAndTrustFromTheEnvironment) {
  const auto production = makeRelayClient(scheduler);
  std::vector<RelayEvent> productionEvents;
  const auto subscription =
      production->events().listen([&](const RelayEvent& event) { productionEvents.push_back(event); });
  const Enrollment enrollment = awaitTask(production->enroll("Factory Customer", "Test Machine", "linux"));
  EXPECT_TRUE(enrollment.videoAck());
  EXPECT_FALSE(enrollment.cursorChannel()) << "only asked for on macOS";
  awaitTask(production->connect(enrollment));

  technician = std::make_unique<NodeProcess>();
  ASSERT_TRUE(
      technician->start(QStringLiteral("bin/technician.js"),
                        {QStringLiteral("--url"), QString::fromStdString(gateway_->origin), QStringLiteral("--ca"),
                         QString::fromStdString(gateway_->ca), QStringLiteral("--wait-session")}));
  EXPECT_TRUE(waitUntil(
      [&] {
        return !productionEvents.empty() &&
               std::holds_alternative<relay_event::TechnicianConnected>(productionEvents.back());
      },
      30s));
  awaitTask(production->disconnect());
}

}  // namespace
}  // namespace tolmira::integration

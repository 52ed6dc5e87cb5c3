// The Qt relay socket against a local TLS WebSocket server whose throwaway
// certificate is made at test time: trust, framing and how endings are told
// apart.

#include "app/services/relay_client/connection/qt_relay_socket.h"

#include <gmock/gmock.h>

#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

#include "app/services/relay_client/connection/certificate_trust.h"
#include "app/services/relay_client/network_errors.h"
#include "engine/qt_scheduler.h"
#include "event_loop_wait.h"
#include "required_peers.h"
#include "scripted_tls_server.h"
#include "test_certificates.h"

namespace tolmira::integration {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

const char* const kOrigin = "https://support.example.test";

class QtRelaySocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = std::make_unique<QTemporaryDir>();
    trusted_ = makeTestCertificate(*directory_, QStringLiteral("trusted"));
    untrusted_ = makeTestCertificate(*directory_, QStringLiteral("untrusted"));
    if (trusted_) trustCertificatesFrom(trusted_->certificatePath.toStdString());
  }
  static void TearDownTestSuite() { directory_.reset(); }

  void SetUp() override {
    TOLMIRA_REQUIRE_PEER(trusted_ && untrusted_, "the openssl command line is needed to make test certificates");
    serve(*trusted_);
  }

  void serve(const TestCertificate& certificate) {
    server = std::make_unique<QWebSocketServer>(QStringLiteral("test"), QWebSocketServer::SecureMode);
    server->setSslConfiguration(serverConfiguration(certificate));
    ASSERT_TRUE(server->listen(QHostAddress::LocalHost, 0));
    QObject::connect(server.get(), &QWebSocketServer::newConnection, [this] {
      peer.reset(server->nextPendingConnection());
      QObject::connect(peer.get(), &QWebSocket::binaryFrameReceived, [this](const QByteArray& frame, bool last) {
        frames.push_back({frame.size(), last});
      });
    });
  }
  QString url() const { return QStringLiteral("wss://localhost:%1/relay").arg(server->serverPort()); }

  std::shared_ptr<RelaySocket> open() {
    auto socket = awaitTask(connector.open(url().toStdString(), kOrigin));
    ended.reset();
    RelaySocket::Listener listener;
    listener.onBinary = [this](const std::vector<std::uint8_t>& bytes) { received.push_back(bytes.size()); };
    listener.onError = [this](std::string text) { errors.push_back(std::move(text)); };
    listener.onEnd = [this](const RelaySocketEnd& end) { ended = end; };
    listener.onOversizedMessage = [this](std::string diagnostic) { refused.push_back(std::move(diagnostic)); };
    subscription = socket->listen(std::move(listener));
    waitUntil([this] { return peer != nullptr; }, 10s);
    return socket;
  }

  static std::unique_ptr<QTemporaryDir> directory_;
  static std::optional<TestCertificate> trusted_;
  static std::optional<TestCertificate> untrusted_;

  engine::QtScheduler scheduler;
  QtRelaySocketConnector connector{scheduler};
  std::unique_ptr<QWebSocketServer> server;
  std::unique_ptr<QWebSocket> peer;
  std::vector<std::pair<qsizetype, bool>> frames;
  std::optional<RelaySocketEnd> ended;
  std::vector<std::size_t> received;  // sizes of the binary messages delivered
  std::vector<std::string> errors;
  std::vector<std::string> refused;
  engine::Subscription subscription;
};

std::unique_ptr<QTemporaryDir> QtRelaySocketTest::directory_;
std::optional<TestCertificate> QtRelaySocketTest::trusted_;
std::optional<TestCertificate> QtRelaySocketTest::untrusted_;

TEST_F(QtRelaySocketTest, ALargePacketLeavesAsOneFrame) {
  const auto socket = open();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->origin(), kOrigin);
  const std::vector<std::uint8_t> packet(4 * 1024 * 1024 + 16, 0x5A);
  socket->sendBinary(packet);
  ASSERT_TRUE(waitUntil([this] { return !frames.empty() && frames.back().second; }, 20s));
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].first, static_cast<qsizetype>(packet.size()));
  awaitTask(socket->close(1000));
}

TEST_F(QtRelaySocketTest, APeersCloseFrameGivesItsCodeAndReason) {
  const auto socket = open();
  ASSERT_TRUE(peer);
  peer->close(static_cast<QWebSocketProtocol::CloseCode>(4001), QStringLiteral("ticket rejected"));
  ASSERT_TRUE(waitUntil([this] { return ended.has_value(); }, 10s));
  EXPECT_EQ(ended->closeCode, 4001);
  EXPECT_EQ(ended->closeReason, "ticket rejected");
  EXPECT_FALSE(socket->isOpen());
}

TEST_F(QtRelaySocketTest, AConnectionDroppedWithoutACloseFrameHasNoCode) {
  const auto socket = open();
  ASSERT_TRUE(peer);
  peer->abort();
  ASSERT_TRUE(waitUntil([this] { return ended.has_value(); }, 10s));
  EXPECT_EQ(ended->closeCode, std::nullopt) << "Qt itself would say 1000 here";
  EXPECT_TRUE(errors.empty()) << "Qt reports the remote close as an error first; it is an ending, not a failure";
}

TEST_F(QtRelaySocketTest, AMessageBeyondTheCapIsRefusedUnread) {
  const auto socket = open();
  ASSERT_TRUE(peer);
  peer->sendBinaryMessage(QByteArray(16777216, 'a'));
  ASSERT_TRUE(waitUntil([this] { return !received.empty(); }, 20s)) << "exactly at the cap is still accepted";
  peer->sendBinaryMessage(QByteArray(16777217, 'b'));
  ASSERT_TRUE(waitUntil([this] { return ended.has_value(); }, 20s));

  EXPECT_EQ(received, (std::vector<std::size_t>{16777216}));
  EXPECT_EQ(refused, (std::vector<std::string>{"incoming message exceeds 16777216 bytes"}));
  EXPECT_FALSE(socket->isOpen());
}

TEST_F(QtRelaySocketTest, AHandshakeThatIsNeverAnsweredFailsAfterTheTimeLimit) {
  ScriptedTlsServer silent(*trusted_, [](QSslSocket&, const QByteArray&) { return true; });
  QtRelaySocketConnector impatient(scheduler, 300ms);
  std::string error;
  try {
    awaitTask(impatient.open(QStringLiteral("wss://localhost:%1/relay").arg(silent.port()).toStdString(), kOrigin));
  } catch (const SocketError& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "SocketException: no answer within 300 milliseconds");
  EXPECT_EQ(silent.connections(), 1);
}

TEST_F(QtRelaySocketTest, OurOwnCloseEndsWithOurCode) {
  const auto socket = open();
  awaitTask(socket->close(1001));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->closeCode, 1001);
}

// QWebSocket's own count leaves out the TLS records waiting for the kernel,
// which is exactly where a backlog piles up; the relay socket must see it, or
// nothing could hold uploads back on a slow uplink.
TEST_F(QtRelaySocketTest, DataThePeerDoesNotTakeShowsInBytesToWrite) {
  ScriptedTlsServer stalled(*trusted_, [](QSslSocket& connection, const QByteArray& request) {
    if (!request.contains("\r\n\r\n")) return true;
    connection.write(ScriptedTlsServer::webSocketUpgradeAnswer(request));
    return false;  // and never read again
  });
  const auto socket =
      awaitTask(connector.open(QStringLiteral("wss://localhost:%1/relay").arg(stalled.port()).toStdString(), kOrigin));
  const std::vector<std::uint8_t> megabyte(1 << 20, 0x42);
  for (int i = 0; i < 48; ++i) socket->sendBinary(megabyte);
  waitUntil([] { return false; }, 1s);  // whatever the kernel takes, it takes by now

  EXPECT_GT(socket->bytesToWrite(), std::int64_t{24} << 20) << "48 MiB sent, the kernel's buffers hold a few";
}

TEST_F(QtRelaySocketTest, AnUntrustedCertificateFailsTheHandshake) {
  serve(*untrusted_);
  std::string error;
  try {
    awaitTask(connector.open(url().toStdString(), kOrigin));
  } catch (const TlsHandshakeError& e) {
    error = e.what();
  }
  EXPECT_THAT(error, StartsWith("HandshakeException: "));
}

// A second Origin header makes servers refuse the handshake, so the raw
// request is read and its Origin lines counted.
TEST(QtRelaySocketHandshakeTest, SendsExactlyOneOriginHeader) {
  QTemporaryDir directory;
  const auto certificate = makeTestCertificate(directory, QStringLiteral("raw"));
  TOLMIRA_REQUIRE_PEER(certificate, "the openssl command line is needed to make test certificates");
  trustCertificatesFrom(certificate->certificatePath.toStdString());

  QSslServer server;
  server.setSslConfiguration(serverConfiguration(*certificate));
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  QByteArray request;
  QObject::connect(&server, &QSslServer::pendingConnectionAvailable, [&] {
    auto* connection = server.nextPendingConnection();
    QObject::connect(connection, &QIODevice::readyRead, [&, connection] {
      request += connection->readAll();
      if (request.contains("\r\n\r\n")) connection->abort();
    });
  });

  engine::QtScheduler scheduler;
  QtRelaySocketConnector connector(scheduler);
  engine::testing::TaskProbe<std::shared_ptr<RelaySocket>> opening(
      connector.open(QStringLiteral("wss://localhost:%1/relay").arg(server.serverPort()).toStdString(), kOrigin));
  ASSERT_TRUE(waitUntil([&] { return opening.done(); }, 20s));

  int origins = 0;
  for (const QByteArray& line : request.split('\n'))
    if (line.trimmed().toLower().startsWith("origin:")) {
      ++origins;
      EXPECT_EQ(line.trimmed().mid(7).trimmed(), kOrigin);
    }
  EXPECT_EQ(origins, 1) << request.toStdString();
}

}  // namespace
}  // namespace tolmira::integration

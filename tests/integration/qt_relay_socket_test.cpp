// The Qt relay socket against a local TLS WebSocket server whose throwaway
// certificate is made at test time: trust, framing and how endings are told
// apart.

#include "app/services/relay_client/connection/qt_relay_socket.h"

#include <gmock/gmock.h>

#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QWebSocket>
#include <QWebSocketServer>
#include <memory>

#include "app/services/relay_client/connection/certificate_trust.h"
#include "app/services/relay_client/network_errors.h"
#include "engine/qt_scheduler.h"
#include "event_loop_wait.h"

namespace tolmira::integration {
namespace {

using namespace std::chrono_literals;
using ::testing::StartsWith;

const char* const kOrigin = "https://support.example.test";

// A self-signed certificate for localhost, made with the openssl command line.
struct Certificate {
  QString certificatePath;
  QString keyPath;
};

std::optional<Certificate> makeCertificate(const QTemporaryDir& directory, const QString& name) {
  const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
  if (openssl.isEmpty()) return std::nullopt;
  Certificate made{directory.filePath(name + ".pem"), directory.filePath(name + ".key")};
  QProcess process;
  process.start(openssl, {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:P-256", "-nodes", "-keyout",
                          made.keyPath, "-out", made.certificatePath, "-days", "1", "-subj", "/CN=localhost", "-addext",
                          "subjectAltName=DNS:localhost,IP:127.0.0.1"});
  if (!process.waitForFinished(30000) || process.exitCode() != 0) return std::nullopt;
  return made;
}

QSslConfiguration serverConfiguration(const Certificate& certificate) {
  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.setLocalCertificate(QSslCertificate::fromPath(certificate.certificatePath).value(0));
  QFile key(certificate.keyPath);
  key.open(QIODevice::ReadOnly);
  configuration.setPrivateKey(QSslKey(&key, QSsl::Ec));
  configuration.setPeerVerifyMode(QSslSocket::VerifyNone);  // the server does not ask for client certificates
  return configuration;
}

class QtRelaySocketTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    directory_ = std::make_unique<QTemporaryDir>();
    trusted_ = makeCertificate(*directory_, QStringLiteral("trusted"));
    untrusted_ = makeCertificate(*directory_, QStringLiteral("untrusted"));
    if (trusted_) trustCertificatesFrom(trusted_->certificatePath.toStdString());
  }
  static void TearDownTestSuite() { directory_.reset(); }

  void SetUp() override {
    if (!trusted_ || !untrusted_) GTEST_SKIP() << "the openssl command line is needed to make test certificates";
    serve(*trusted_);
  }

  void serve(const Certificate& certificate) {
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
    subscription = socket->listen(RelaySocket::Listener{{}, {}, {}, [this](RelaySocketEnd end) { ended = end; }, {}});
    waitUntil([this] { return peer != nullptr; }, 10s);
    return socket;
  }

  static std::unique_ptr<QTemporaryDir> directory_;
  static std::optional<Certificate> trusted_;
  static std::optional<Certificate> untrusted_;

  engine::QtScheduler scheduler;
  QtRelaySocketConnector connector{scheduler};
  std::unique_ptr<QWebSocketServer> server;
  std::unique_ptr<QWebSocket> peer;
  std::vector<std::pair<qsizetype, bool>> frames;
  std::optional<RelaySocketEnd> ended;
  engine::Subscription subscription;
};

std::unique_ptr<QTemporaryDir> QtRelaySocketTest::directory_;
std::optional<Certificate> QtRelaySocketTest::trusted_;
std::optional<Certificate> QtRelaySocketTest::untrusted_;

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
}

TEST_F(QtRelaySocketTest, OurOwnCloseEndsWithOurCode) {
  const auto socket = open();
  awaitTask(socket->close(1001));
  ASSERT_TRUE(ended.has_value());
  EXPECT_EQ(ended->closeCode, 1001);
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
  const auto certificate = makeCertificate(directory, QStringLiteral("raw"));
  if (!certificate) GTEST_SKIP() << "the openssl command line is needed to make test certificates";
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

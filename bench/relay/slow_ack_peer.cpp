#include "slow_ack_peer.h"

#include <QCoreApplication>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTimer>
#include <QWebSocket>
#include <QWebSocketServer>
#include <cstdio>

#include "app/protocol/control_envelope.h"

namespace tolmira::bench {
namespace {

QString envelope(const char* type, std::int64_t sequence, protocol::Json payload) {
  const protocol::ControlEnvelope message(type, kPeerSessionId, sequence, std::move(payload));
  return QString::fromStdString(message.encode());
}

}  // namespace

int runSlowAckPeer(const QString& certificatePath, const QString& keyPath, int ackDelayMs) {
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificate(QSslCertificate::fromPath(certificatePath).value(0));
  QFile key(keyPath);
  key.open(QIODevice::ReadOnly);
  tls.setPrivateKey(QSslKey(&key, QSsl::Ec));
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);

  QWebSocketServer server(QStringLiteral("slow-ack-peer"), QWebSocketServer::SecureMode);
  server.setSslConfiguration(tls);
  if (!server.listen(QHostAddress::LocalHost, 0)) return 1;
  std::printf("%d\n", server.serverPort());
  std::fflush(stdout);

  std::int64_t nextSequence = 0;
  std::int64_t frames = 0;
  QObject::connect(&server, &QWebSocketServer::newConnection, [&] {
    QWebSocket* client = server.nextPendingConnection();
    QObject::connect(client, &QWebSocket::textMessageReceived, client, [&, client](const QString&) {
      client->sendTextMessage(envelope("technician.connected", nextSequence++, protocol::Json::object()));
    });
    QObject::connect(client, &QWebSocket::binaryMessageReceived, client, [&, client](const QByteArray& packet) {
      ++frames;
      std::int64_t acknowledged = 0;
      for (int i = 8; i < 16; ++i) acknowledged = (acknowledged << 8) | static_cast<std::uint8_t>(packet[i]);
      QTimer::singleShot(ackDelayMs, client, [&, client, acknowledged] {
        protocol::Json payload = protocol::Json::object();
        payload["sequence"] = acknowledged;
        client->sendTextMessage(envelope("video.ack", nextSequence++, std::move(payload)));
      });
    });
    QObject::connect(client, &QWebSocket::disconnected, [&] {
      std::printf("%lld\n", static_cast<long long>(frames));
      std::fflush(stdout);
      QCoreApplication::quit();
    });
  });
  return QCoreApplication::exec();
}

}  // namespace tolmira::bench

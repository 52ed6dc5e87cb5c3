#include "scripted_tls_server.h"

#include <QCryptographicHash>

namespace tolmira::integration {
namespace {

constexpr qint64 kStalledBufferBytes = 4096;

}  // namespace

ScriptedTlsServer::ScriptedTlsServer(const TestCertificate& certificate, Answer answer) : answer_(std::move(answer)) {
  server_.setSslConfiguration(serverConfiguration(certificate));
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QSslServer::pendingConnectionAvailable, [this] {
    auto* connection = qobject_cast<QSslSocket*>(server_.nextPendingConnection());
    if (connection == nullptr) return;
    ++connections_;
    auto* received = new QByteArray;
    QObject::connect(connection, &QObject::destroyed, [received] { delete received; });
    QObject::connect(connection, &QIODevice::readyRead, connection, [this, connection, received] {
      if (connection->readBufferSize() == kStalledBufferBytes) return;
      *received += connection->readAll();
      // With a small read buffer left full, Qt stops taking data from the
      // kernel, and TCP flow control pushes back on the client.
      if (!answer_(*connection, *received)) connection->setReadBufferSize(kStalledBufferBytes);
    });
  });
}

QByteArray ScriptedTlsServer::webSocketUpgradeAnswer(const QByteArray& request) {
  QByteArray key;
  for (const QByteArray& line : request.split('\n')) {
    if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(18).trimmed();
  }
  const QByteArray accept =
      QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
  return "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Accept: " +
         accept + "\r\n\r\n";
}

}  // namespace tolmira::integration

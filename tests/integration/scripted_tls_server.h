#pragma once
// A TLS server on loopback whose answers a test writes by hand: for HTTP
// peers that misbehave in ways a real server would not (never answering,
// redirecting, dropping the connection mid-body, never reading).

#include <QByteArray>
#include <QSslServer>
#include <QSslSocket>
#include <functional>

#include "test_certificates.h"

namespace tolmira::integration {

class ScriptedTlsServer {
 public:
  // Called for each connection with all it has sent so far, every time more
  // arrives (after the TLS handshake). Returning false stops reading that
  // connection for good: what its client sends then piles up on the client's
  // side, as behind a stalled uplink.
  using Answer = std::function<bool(QSslSocket& connection, const QByteArray& received)>;

  ScriptedTlsServer(const TestCertificate& certificate, Answer answer);
  quint16 port() const { return server_.serverPort(); }
  int connections() const { return connections_; }

  // The answer to a WebSocket upgrade request that accepts it.
  static QByteArray webSocketUpgradeAnswer(const QByteArray& request);

 private:
  QSslServer server_;
  Answer answer_;
  int connections_ = 0;
};

}  // namespace tolmira::integration

#include "app/services/relay_client/connection/qt_relay_socket.h"

#include <QPointer>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QUrl>
#include <QWebSocket>
#include <algorithm>
#include <array>
#include <deque>
#include <utility>

#include "app/protocol/protocol_constants.h"
#include "app/services/relay_client/network_errors.h"
#include "engine/async/completer.h"

namespace tolmira {
namespace {

// Every packet leaves as a single WebSocket frame; Qt would otherwise split
// messages into 512 KiB frames. Qt divides by this value as an int.
constexpr quint64 kOutgoingFrameBytes = 2 * protocol::kMaxVideoFrameBytes;
// A close we start must end the socket even when the peer never answers it.
constexpr engine::Micros kCloseGrace = std::chrono::seconds(5);
// Qt closes the socket itself, with code 1009 and one of these reasons, when
// a message or frame passes the limits set on it.
constexpr int kMessageTooBig = 1009;
const std::array<QString, 2> kQtTooBigReasons{QStringLiteral("Received message is too big."),
                                              QStringLiteral("Maximum framesize exceeded.")};

// Qt prefixes some messages with the internal function that raised them.
std::string withoutQtFunctionName(const QString& text) {
  static const QString kInternal = QStringLiteral("QWebSocketPrivate::");
  const qsizetype colon = text.indexOf(QStringLiteral(": "));
  if (text.startsWith(kInternal) && colon > 0) return text.mid(colon + 2).toStdString();
  return text.toStdString();
}

// `reachedServer`: TLS was established, so a failure now is the server
// refusing the upgrade rather than the network.
std::exception_ptr openError(QAbstractSocket::SocketError code, const QString& text, bool tlsFailed,
                             bool reachedServer) {
  const std::string message = withoutQtFunctionName(text);
  if (tlsFailed || code == QAbstractSocket::SslHandshakeFailedError || code == QAbstractSocket::SslInternalError ||
      code == QAbstractSocket::SslInvalidUserDataError)
    return std::make_exception_ptr(TlsHandshakeError(message));
  if (reachedServer) return std::make_exception_ptr(WebSocketError(message));
  switch (code) {
    case QAbstractSocket::ConnectionRefusedError:
    case QAbstractSocket::RemoteHostClosedError:
    case QAbstractSocket::HostNotFoundError:
    case QAbstractSocket::SocketTimeoutError:
    case QAbstractSocket::NetworkError:
    case QAbstractSocket::TemporaryError:
    case QAbstractSocket::SocketAccessError:
    case QAbstractSocket::SocketResourceError:
    case QAbstractSocket::ProxyConnectionRefusedError:
    case QAbstractSocket::ProxyConnectionClosedError:
    case QAbstractSocket::ProxyConnectionTimeoutError:
    case QAbstractSocket::ProxyNotFoundError:
      return std::make_exception_ptr(SocketError(message));
    default:
      return std::make_exception_ptr(WebSocketError(message));
  }
}

class QtRelaySocket final : public RelaySocket {
 public:
  QtRelaySocket(engine::Scheduler& scheduler, const QString& origin)
      : scheduler_(scheduler),
        socket_(new QWebSocket(origin)),
        opened_(scheduler),
        ended_(scheduler),
        listening_(std::make_shared<Listening>()) {
    socket_->setOutgoingFrameSize(kOutgoingFrameBytes);
    // Qt would otherwise take messages of up to 2 GiB into memory.
    socket_->setMaxAllowedIncomingMessageSize(protocol::kMaxIncomingMessageBytes);
    socket_->setMaxAllowedIncomingFrameSize(protocol::kMaxIncomingMessageBytes);
    QObject::connect(socket_.get(), &QWebSocket::connected, &context_, [this] { onConnected(); });
    QObject::connect(socket_.get(), &QWebSocket::disconnected, &context_, [this] { onDisconnected(); });
    QObject::connect(socket_.get(), qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &context_,
                     [this](QAbstractSocket::SocketError code) { onError(code); });
    QObject::connect(socket_.get(), &QWebSocket::sslErrors, &context_,
                     [this](const QList<QSslError>&) { tlsFailed_ = true; });
    QObject::connect(socket_.get(), &QWebSocket::aboutToClose, &context_, [this] { onAboutToClose(); });
    QObject::connect(socket_.get(), &QWebSocket::textMessageReceived, &context_, [this](const QString& text) {
      deliver([text = text.toStdString()](Listener& l) mutable {
        if (l.onText) l.onText(std::move(text));
      });
    });
    QObject::connect(socket_.get(), &QWebSocket::binaryMessageReceived, &context_, [this](const QByteArray& bytes) {
      deliver([bytes = std::vector<std::uint8_t>(bytes.begin(), bytes.end())](Listener& l) mutable {
        if (l.onBinary) l.onBinary(std::move(bytes));
      });
    });
    QObject::connect(socket_.get(), &QWebSocket::pong, &context_, [this] {
      deliver([](Listener& l) {
        if (l.onPong) l.onPong();
      });
    });
  }

  ~QtRelaySocket() override {
    // context_ goes first (declared last), so nothing below reaches back here.
    if (phase_ == Phase::connecting)
      opened_.completeError(std::make_exception_ptr(SocketError("connection abandoned")));
    ended_.complete();
  }

  engine::Task<void> open(const QUrl& url, engine::Micros timeLimit) {
    openLimit_ = scheduler_.startTimer(timeLimit, [this, timeLimit] {
      if (phase_ != Phase::connecting) return;
      opened_.completeError(std::make_exception_ptr(SocketError(noAnswerWithin(timeLimit))));
      socket_->abort();
    });
    socket_->open(url);
    co_await opened_;
  }

  engine::Subscription listen(Listener listener) override {
    listening_->listener = std::move(listener);
    listening_->active = true;
    if (!listening_->pending.empty()) scheduleFlush();
    return engine::Subscription([weak = std::weak_ptr<Listening>(listening_)] {
      if (auto listening = weak.lock()) {
        listening->active = false;
        listening->listener = {};
        listening->pending.clear();
      }
    });
  }

  bool isOpen() const override { return phase_ == Phase::open && socket_->state() == QAbstractSocket::ConnectedState; }

  void sendText(std::string_view text) override {
    socket_->sendTextMessage(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
  }

  void sendBinary(std::span<const std::uint8_t> bytes) override {
    // Qt copies the payload to mask it, so a view of the caller's bytes is enough.
    socket_->sendBinaryMessage(
        QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())));
  }

  void ping() override { socket_->ping(); }

  std::int64_t bytesToWrite() const override {
    // QWebSocket counts only what its TLS socket has yet to encrypt; the
    // encrypted records waiting for the kernel are where a backlog builds.
    if (tls_) return tls_->bytesToWrite() + tls_->encryptedBytesToWrite();
    return socket_->bytesToWrite();
  }

  engine::Task<void> close(int code) override {
    if (phase_ != Phase::ended && !localCloseCode_) {
      localCloseCode_ = code;
      socket_->close(static_cast<QWebSocketProtocol::CloseCode>(code));
      if (phase_ != Phase::ended) graceTimer_ = scheduler_.startTimer(kCloseGrace, [this] { socket_->abort(); });
    }
    co_await ended_;
  }

 private:
  enum class Phase { connecting, open, ended };
  using Delivery = std::function<void(Listener&)>;
  struct Listening {
    Listener listener;
    bool active = false;
    std::deque<Delivery> pending;
    bool flushScheduled = false;
  };
  struct LaterDeleter {
    void operator()(QWebSocket* socket) const {
      socket->abort();
      socket->deleteLater();
    }
  };

  void onConnected() {
    phase_ = Phase::open;
    openLimit_.reset();
    tls_ = socket_->findChild<QSslSocket*>();
    opened_.complete();
  }

  void onError(QAbstractSocket::SocketError code) {
    if (phase_ == Phase::connecting) {
      const bool reachedServer = !socket_->sslConfiguration().peerCertificate().isNull();
      opened_.completeError(openError(code, socket_->errorString(), tlsFailed_, reachedServer));
      return;
    }
    // A peer that drops the connection without a close frame ends it rather
    // than failing it; disconnected() follows and reports that ending.
    if (phase_ != Phase::open || code == QAbstractSocket::RemoteHostClosedError) return;
    const std::string text = SocketError(withoutQtFunctionName(socket_->errorString())).what();
    deliver([text](Listener& l) {
      if (l.onError) l.onError(text);
    });
  }

  void onAboutToClose() {
    if (localCloseCode_ || peerClose_ || refusedOversized_) return;
    const int code = static_cast<int>(socket_->closeCode());
    const QString reason = socket_->closeReason();
    if (code == kMessageTooBig &&
        std::find(kQtTooBigReasons.begin(), kQtTooBigReasons.end(), reason) != kQtTooBigReasons.end()) {
      refusedOversized_ = true;
      const std::string diagnostic =
          "incoming message exceeds " + std::to_string(protocol::kMaxIncomingMessageBytes) + " bytes";
      deliver([diagnostic](Listener& l) {
        if (l.onOversizedMessage) l.onOversizedMessage(diagnostic);
      });
      return;
    }
    // Otherwise only a close frame from the peer gets here without a close of ours.
    peerClose_ = RelaySocketEnd{code, reason.toStdString()};
  }

  void onDisconnected() {
    const Phase was = std::exchange(phase_, Phase::ended);
    graceTimer_.reset();
    openLimit_.reset();
    if (was == Phase::connecting) {
      opened_.completeError(std::make_exception_ptr(SocketError("the connection closed during the handshake")));
    } else if (was == Phase::open) {
      // Qt reports close code 1000 after any ending, so the code comes from
      // what actually happened: the peer's close frame, our close, or none.
      RelaySocketEnd end = peerClose_ ? *peerClose_ : RelaySocketEnd{localCloseCode_, {}};
      deliver([end](Listener& l) {
        if (l.onEnd) l.onEnd(end);
      });
    }
    ended_.complete();
  }

  void deliver(Delivery delivery) {
    if (listening_->active && listening_->pending.empty()) {
      Listener listener = listening_->listener;  // a handler may cancel the subscription
      delivery(listener);
      return;
    }
    listening_->pending.push_back(std::move(delivery));
    if (listening_->active) scheduleFlush();
  }

  void scheduleFlush() {
    if (listening_->flushScheduled) return;
    listening_->flushScheduled = true;
    scheduler_.post([weak = std::weak_ptr<Listening>(listening_)] {
      auto listening = weak.lock();
      if (!listening) return;
      listening->flushScheduled = false;
      while (listening->active && !listening->pending.empty()) {
        Delivery delivery = std::move(listening->pending.front());
        listening->pending.pop_front();
        Listener listener = listening->listener;
        delivery(listener);
      }
    });
  }

  engine::Scheduler& scheduler_;
  std::unique_ptr<QWebSocket, LaterDeleter> socket_;
  engine::Completer<void> opened_;
  engine::Completer<void> ended_;
  std::shared_ptr<Listening> listening_;
  Phase phase_ = Phase::connecting;
  bool tlsFailed_ = false;
  std::optional<int> localCloseCode_;
  std::optional<RelaySocketEnd> peerClose_;
  bool refusedOversized_ = false;
  engine::TimerPtr graceTimer_;
  engine::TimerPtr openLimit_;
  QPointer<QSslSocket> tls_;  // QWebSocket's own, found once open
  QObject context_;           // receiver of the socket's signals; destroyed first
};

}  // namespace

engine::Task<std::shared_ptr<RelaySocket>> QtRelaySocketConnector::open(std::string url, std::string origin) {
  auto socket = std::make_shared<QtRelaySocket>(scheduler_, QString::fromStdString(origin));
  auto opening = socket->open(QUrl(QString::fromStdString(url)), timeLimit_);
  co_await std::move(opening);
  co_return socket;
}

}  // namespace tolmira

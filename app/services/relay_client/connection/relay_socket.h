#pragma once
// The relay WebSocket as the client needs it. Production wraps QWebSocket;
// unit tests use an in-memory socket they can drive frame by frame.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/async/broadcast_stream.h"
#include "engine/async/task.h"

namespace tolmira {

// Bulk data (file chunks, and video frames when nothing acknowledges them)
// waits while the socket holds more than this many bytes not yet written to
// the network. Enough to keep a fast link busy between two looks 2 ms apart,
// small enough that a slow one drains it in well under a second, so pings,
// input answers and "sent" messages never wait long behind a backlog.
inline constexpr std::int64_t kMaxQueuedBytes = std::int64_t{512} * 1024;

// How a socket ended. A close frame from the peer gives its code and reason,
// a close we started gives our own code; a failure or a dropped connection
// without a close frame gives no code at all.
struct RelaySocketEnd {
  std::optional<int> closeCode;
  std::string closeReason;
};

class RelaySocket {
 public:
  struct Listener {
    std::function<void(std::string text)> onText;
    std::function<void(std::vector<std::uint8_t> bytes)> onBinary;
    std::function<void(std::string errorText)> onError;  // the error's text form; more may follow
    std::function<void(RelaySocketEnd end)> onEnd;       // once, last
    std::function<void()> onPong;
    // The peer sent a message larger than kMaxIncomingMessageBytes; the
    // socket refused it unread and is closing.
    std::function<void(std::string diagnostic)> onOversizedMessage;
  };

  virtual ~RelaySocket() = default;

  // One listener at a time. Whatever arrived before anyone listened is handed
  // over, in order, after the current step.
  virtual engine::Subscription listen(Listener listener) = 0;

  virtual bool isOpen() const = 0;
  // Each call sends exactly one WebSocket frame.
  virtual void sendText(std::string_view text) = 0;
  virtual void sendBinary(std::span<const std::uint8_t> bytes) = 0;
  virtual void ping() = 0;
  // Bytes handed to the socket but not yet written to the network, TLS
  // records waiting for the kernel included.
  virtual std::int64_t bytesToWrite() const = 0;

  // Sends a close frame with `code` and completes once the socket has ended.
  // Never fails; a socket that has ended already completes at once.
  virtual engine::Task<void> close(int code) = 0;
};

class RelaySocketConnector {
 public:
  virtual ~RelaySocketConnector() = default;
  // Opens a TLS WebSocket to `url` with `origin` as its one Origin header.
  // Raises the handshake's error (SocketError, TlsHandshakeError or
  // WebSocketError) when the socket cannot be opened, SocketError when it is
  // not open within the connector's time limit.
  virtual engine::Task<std::shared_ptr<RelaySocket>> open(std::string url, std::string origin) = 0;
};

}  // namespace tolmira

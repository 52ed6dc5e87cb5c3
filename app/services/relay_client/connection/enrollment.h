#pragma once
// What the gateway hands out at enrollment: the session, the one-time ticket
// and where the relay is. The ticket is a credential: it leaves the client
// only inside "hello" and is never written anywhere else.

#include <string>

#include "app/protocol/json.h"
#include "engine/scheduler.h"

namespace tolmira {

class Enrollment {
 public:
  // Reads a decoded enrollment response. Fails with ProtocolException naming
  // the first broken rule, or FormatError for a relay URL that is not a URL.
  static Enrollment fromJson(const protocol::Json& response);

  const std::string& sessionId() const { return sessionId_; }
  const std::string& ticket() const { return ticket_; }
  const std::string& relayUrl() const { return relayUrl_; }  // always wss
  engine::UtcTime expiresAt() const { return expiresAt_; }
  bool videoAck() const { return videoAck_; }
  bool cursorChannel() const { return cursorChannel_; }

 private:
  Enrollment() = default;

  std::string sessionId_;
  std::string ticket_;
  std::string relayUrl_;
  engine::UtcTime expiresAt_{};
  bool videoAck_ = false;
  bool cursorChannel_ = false;
};

}  // namespace tolmira

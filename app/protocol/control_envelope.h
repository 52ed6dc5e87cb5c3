#pragma once
// One JSON control message exchanged with the gateway over the relay socket.

#include <cstdint>
#include <string>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira::protocol {

struct ControlEnvelope {
  std::string type;
  std::string sessionId;
  std::int64_t sequence;
  Json payload;  // an object; members keep their insertion order

  // Validates nothing: outgoing envelopes are built only from the client's
  // own counter and enrollment.
  ControlEnvelope(std::string type, std::string sessionId, std::int64_t sequence, Json payload);

  // {"v", "type", "session_id", "sequence", "payload"} in this order.
  Json toJson() const;

  // Compact JSON text of toJson(). A string that is not valid UTF-8 cannot be
  // sent in a text frame: ProtocolException "control message is not valid UTF-8".
  std::string encode() const;

  // Parses and validates one received text. Fails with the parser's syntax
  // error (nlohmann::json::parse_error) for text that is not JSON, otherwise
  // with ProtocolException naming the first broken rule.
  static ControlEnvelope decode(std::string_view text);
};

}  // namespace tolmira::protocol

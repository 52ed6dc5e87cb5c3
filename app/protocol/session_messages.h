#pragma once
// The small messages of a session: chat both ways, the gateway's status
// lines and video acknowledgements.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira::protocol {

// A received "chat": its text, untrimmed, when it is a string of at most
// kMaxChatBytes; nothing otherwise (an over-long line is dropped, never an
// error).
std::optional<std::string> readChatText(const Json& payload);

// A received "status": its text when it is a string of any length.
std::optional<std::string> readStatusText(const Json& payload);

// A received "video.ack": the acknowledged sequence, compared by value, so
// 7 and 7.0 name the same packet; nothing when it names no possible packet.
std::optional<std::int64_t> readAcknowledgedSequence(const Json& payload);

// The customer's chat line as sent: trimmed of Unicode white space; empty
// when nothing is left to send. ProtocolException "chat message is too long"
// beyond kMaxChatBytes after trimming.
std::string outgoingChatText(std::string_view text);

}  // namespace tolmira::protocol

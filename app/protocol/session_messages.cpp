#include "app/protocol/session_messages.h"

#include <cmath>

#include "app/protocol/json_members.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"
#include "app/protocol/unicode_text.h"

namespace tolmira::protocol {

std::optional<std::string> readChatText(const Json& payload) {
  const std::string* text = stringMember(payload, "text");
  if (text == nullptr || text->size() > kMaxChatBytes) return std::nullopt;
  return *text;
}

std::optional<std::string> readStatusText(const Json& payload) {
  const std::string* text = stringMember(payload, "text");
  if (text == nullptr) return std::nullopt;
  return *text;
}

std::optional<std::int64_t> readAcknowledgedSequence(const Json& payload) {
  const Json* sequence = member(payload, "sequence");
  if (sequence == nullptr) return std::nullopt;
  if (sequence->is_number_float()) {
    // Below 2^63 and whole: exactly representable as a 64-bit integer.
    const double value = sequence->get<double>();
    if (value >= 0 && value < 9223372036854775808.0 && value == std::floor(value))
      return static_cast<std::int64_t>(value);
    return std::nullopt;
  }
  return int64Value(*sequence);
}

std::string outgoingChatText(std::string_view text) {
  std::string trimmed = trimUnicodeWhitespace(text);
  if (trimmed.size() > kMaxChatBytes) throw ProtocolException("chat message is too long");
  return trimmed;
}

}  // namespace tolmira::protocol

#include "app/protocol/control_envelope.h"

#include <optional>
#include <utility>

#include "app/protocol/json_members.h"
#include "app/protocol/json_text.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"

namespace tolmira::protocol {
namespace {

// The version is compared as a number, so 2 and 2.0 pass while "2" and true
// do not.
bool isSupportedVersion(const Json* version) {
  if (version == nullptr) return false;
  if (version->is_number_unsigned()) return version->get<std::uint64_t>() == std::uint64_t{kEnvelopeVersion};
  if (version->is_number_integer()) return version->get<std::int64_t>() == std::int64_t{kEnvelopeVersion};
  if (version->is_number_float()) return version->get<double>() == double{kEnvelopeVersion};
  return false;
}

// A real (3.0) or an integer beyond 64 bits is never a sequence.
std::optional<std::int64_t> nonNegativeInteger(const Json* value) {
  if (value == nullptr) return std::nullopt;
  const auto number = int64Value(*value);
  if (!number || *number < 0) return std::nullopt;
  return number;
}

}  // namespace

ControlEnvelope::ControlEnvelope(std::string type, std::string sessionId, std::int64_t sequence, Json payload)
    : type(std::move(type)), sessionId(std::move(sessionId)), sequence(sequence), payload(std::move(payload)) {}

Json ControlEnvelope::toJson() const {
  Json wire = Json::object();
  wire["v"] = kEnvelopeVersion;
  wire["type"] = type;
  wire["session_id"] = sessionId;
  wire["sequence"] = sequence;
  wire["payload"] = payload;
  return wire;
}

std::string ControlEnvelope::encode() const {
  try {
    return toJson().dump();
  } catch (const nlohmann::json::type_error&) {
    // The writer's only refusal: a string holding bytes that are not UTF-8.
    throw ProtocolException("control message is not valid UTF-8");
  }
}

ControlEnvelope ControlEnvelope::decode(std::string_view text) {
  Json root = parseJsonText(text);
  if (!root.is_object()) throw ProtocolException("control message must be a JSON object");
  if (!isSupportedVersion(member(root, "v"))) throw ProtocolException("unsupported protocol version");

  const auto payload = root.find("payload");
  if (payload == root.end() || !payload->is_object()) throw ProtocolException("payload must be an object");

  const auto sequence = nonNegativeInteger(member(root, "sequence"));
  if (!sequence) throw ProtocolException("sequence must be a non-negative integer");

  std::string type = _boundedString(root, "type", kMaxMessageTypeBytes);
  std::string sessionId = _boundedString(root, "session_id", kMaxSessionIdBytes);
  // The parsed document is ours alone, so the payload can be moved out of it.
  return ControlEnvelope(std::move(type), std::move(sessionId), *sequence, std::move(*payload));
}

}  // namespace tolmira::protocol

// Feeds arbitrary text to the control envelope decoder. Only its two kinds
// of failure (ProtocolException and the parser's syntax error) may come out;
// anything else escapes and is reported as a crash. An accepted envelope
// must survive being written and read again, and the document builder must
// agree with the JSON library's own parser.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/protocol/control_envelope.h"
#include "app/protocol/json_text.h"
#include "app/protocol/protocol_exception.h"

namespace {

using tolmira::protocol::ControlEnvelope;
using tolmira::protocol::Json;
using tolmira::protocol::ProtocolException;

void checkRoundTrip(const ControlEnvelope& envelope) {
  const ControlEnvelope again = ControlEnvelope::decode(envelope.encode());
  if (again.type != envelope.type || again.sessionId != envelope.sessionId || again.sequence != envelope.sequence ||
      again.payload != envelope.payload) {
    __builtin_trap();
  }
}

void checkAgainstLibraryParser(std::string_view text) {
  std::optional<Json> ours;
  try {
    ours = tolmira::protocol::parseJsonText(text);
  } catch (const nlohmann::json::parse_error&) {
    return;  // the library may accept nesting we refuse, so nothing to compare
  }
  Json library;
  try {
    library = Json::parse(text);  // bounded nesting: safe to build
  } catch (const nlohmann::json::parse_error&) {
    return;  // half a surrogate pair, which we read as U+FFFD and the library refuses
  }
  if (library != *ours || library.dump() != ours->dump()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  std::optional<ControlEnvelope> envelope;
  try {
    envelope.emplace(ControlEnvelope::decode(text));
  } catch (const ProtocolException&) {
  } catch (const nlohmann::json::parse_error&) {
  }
  if (envelope) checkRoundTrip(*envelope);

  checkAgainstLibraryParser(text);
  return 0;
}

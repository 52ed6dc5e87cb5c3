// Feeds arbitrary payloads to the checks of remote input and of the clipboard
// requests. An accepted input record passes through unchanged.

#include "app/protocol/clipboard_messages.h"
#include "app/protocol/input_record.h"
#include "payload_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolmira;
  const auto payload = fuzzing::parsedPayload(data, size);
  if (!payload) return 0;
  fuzzing::accepts([&] {
    if (protocol::validatedInput(*payload) != *payload) __builtin_trap();
  });
  fuzzing::accepts([&] {
    if (!protocol::isValidRequestId(protocol::readClipboardRead(*payload).id)) __builtin_trap();
  });
  fuzzing::accepts([&] {
    const auto request = protocol::readClipboardWrite(*payload);
    if (!protocol::isValidRequestId(request.id) || request.text.size() > 65536) __builtin_trap();
  });
  return 0;
}

// Feeds arbitrary payloads to the picture settings reader. Accepted settings
// hold every tunable member, each within its range.

#include "app/protocol/stream_settings.h"
#include "contract/stream_settings_keys.h"
#include "payload_fuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolmira;
  namespace keys = contract::stream_settings;
  const auto payload = fuzzing::parsedPayload(data, size);
  if (!payload) return 0;
  fuzzing::accepts([&] {
    const protocol::StreamSettings settings = protocol::readStreamSettings(*payload);
    for (const keys::IntegerRange& range : keys::kIntegerRanges) {
      const auto& value = settings.effective.at(range.key);
      if (!value.is_number_integer() || !range.contains(value.get<std::int64_t>())) __builtin_trap();
    }
    if (settings.frameIntervalMicros < 16667 || settings.frameIntervalMicros > 200000) __builtin_trap();
  });
  return 0;
}

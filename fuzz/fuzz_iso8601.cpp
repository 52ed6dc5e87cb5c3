// Feeds arbitrary text to the reader of expiry times from the enrollment
// response. It must never crash, and an accepted time reads the same in the
// other zone notation: "Z" and "+00:00" name the same instant.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/protocol/iso8601.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using tolmira::protocol::parseIso8601DateTime;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto when = parseIso8601DateTime(text);
  if (when && text.ends_with('Z')) {
    const bool extended = text.size() > 4 && text[4] == '-';
    std::string other(text.substr(0, text.size() - 1));
    other += extended ? "+00:00" : "+0000";
    if (parseIso8601DateTime(other) != when) __builtin_trap();
  }
  return 0;
}

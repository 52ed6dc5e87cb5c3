// Feeds arbitrary bytes to the UTF-8 checks, the trimming of chat lines and
// the cleaning of file names the customer sends. What they produce is valid
// UTF-8 within its byte limit, and a trimmed text is a piece of its input.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "app/protocol/file_messages.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/unicode_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolmira::protocol;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const bool valid = isValidUtf8(text);

  const std::string trimmed = trimUnicodeWhitespace(text);
  if (text.find(trimmed) == std::string_view::npos) __builtin_trap();
  if (valid && !isValidUtf8(trimmed)) __builtin_trap();

  if (const auto cleaned = cleanOutgoingFileName(text)) {
    if (!valid || !isValidUtf8(*cleaned) || cleaned->empty() || cleaned->size() > kMaxFileNameBytes) __builtin_trap();
  }
  return 0;
}

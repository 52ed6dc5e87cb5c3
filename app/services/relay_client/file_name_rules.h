#pragma once
// The rules for file names on the relay: the name the customer's file goes
// out under, and the names a technician's offer may carry.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tolmira {

inline constexpr std::size_t kMaxFileNameBytes = 240;

// The customer's file name as announced: characters that are unsafe in a
// file name (path and drive separators, wildcards, quotes, angle brackets,
// the vertical bar, control characters) become "_", then white space is
// trimmed from both ends. Empty if nothing usable is left, the result would
// exceed kMaxFileNameBytes, or the name is not valid UTF-8 (it could not be
// put on the wire).
std::optional<std::string> cleanOutgoingFileName(std::string_view name);

// Whether a name offered by the technician may be shown and used as offered:
// non-empty, not "." or "..", none of the characters cleaned above, at most
// kMaxFileNameBytes. The name is never altered.
bool isAcceptableIncomingFileName(std::string_view name);

}  // namespace tolmira

#pragma once
// The file messages of both directions: the checks of an offer the customer
// makes, and the readers of the technician's "file.offer", "file.complete",
// "file.cancel", "file.accept" and "file.reject".

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira::protocol {

// Exactly 64 lower-case hexadecimal digits: a SHA-256 digest as it travels.
bool isSha256Hex(std::string_view text);

// The customer's file name as announced: characters that are unsafe in a
// file name (path and drive separators, wildcards, quotes, angle brackets,
// the vertical bar, control characters) become "_", then Unicode white space
// is trimmed from both ends. Nothing if nothing usable is left, the result
// would exceed kMaxFileNameBytes, or the name is not valid UTF-8 (it could
// not be put on the wire).
std::optional<std::string> cleanOutgoingFileName(std::string_view name);

// Whether a name offered by the technician may be shown and used as offered:
// non-empty, not "." or "..", none of the characters cleaned above, at most
// kMaxFileNameBytes. The name is never altered.
bool isAcceptableIncomingFileName(std::string_view name);

// Checks an offer the customer makes and returns the cleaned name. Fails with
// ProtocolException, checked in this order: "file must be between 1 byte and
// 1 GiB", "file SHA-256 is invalid", "file name is invalid".
std::string checkOutgoingOffer(std::string_view name, std::string_view sha256, std::int64_t size);

struct IncomingFileOffer {
  std::string id;
  std::string name;
  std::int64_t size;
  std::string sha256;
};
// "file.offer"; ProtocolException "invalid incoming file offer".
IncomingFileOffer readFileOffer(const Json& payload);

struct FileCompletion {
  std::string id;
  std::optional<std::int64_t> size;  // nothing for an integer beyond 64 bits, which no offer announces
  std::string sha256;
};
// "file.complete"; ProtocolException "invalid file completion".
FileCompletion readFileCompletion(const Json& payload);

// "file.cancel": the id; ProtocolException "invalid file cancellation".
std::string readFileCancellation(const Json& payload);

// "file.accept" and "file.reject": the id when it is a string. An answer
// without one names no file and is ignored, never an error.
const std::string* fileAnswerId(const Json& payload);

}  // namespace tolmira::protocol

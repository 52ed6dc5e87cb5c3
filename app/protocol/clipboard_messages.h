#pragma once
// Clipboard requests from the technician and the client's answers.

#include <array>
#include <string>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira::protocol {

// The outcomes a "clipboard.result" may report; only "ok" goes with ok true.
inline constexpr std::array<std::string_view, 6> kClipboardResultCodes{"ok",          "unavailable",  "too_large",
                                                                       "read_failed", "write_failed", "input_failed"};

// 32 characters of the base64url alphabet, chosen by the technician's side
// and echoed in the answer.
bool isValidRequestId(std::string_view id);

struct ClipboardReadRequest {
  std::string id;
  bool copySelection;
};
struct ClipboardWriteRequest {
  std::string id;
  std::string text;
  bool paste;
};

// ProtocolException "invalid clipboard read request" / "invalid clipboard
// write request" for a malformed payload.
ClipboardReadRequest readClipboardRead(const Json& payload);
ClipboardWriteRequest readClipboardWrite(const Json& payload);

// The payloads of the answers. ProtocolException "clipboard request ID is
// invalid", "clipboard text is larger than 64 KiB" or "clipboard result is
// invalid" for arguments that break the protocol.
Json clipboardDataPayload(const std::string& id, const std::string& text);
Json clipboardResultPayload(const std::string& id, bool ok, const std::string& code);

}  // namespace tolmira::protocol

#pragma once
// Clipboard requests from the technician and the client's answers.

#include <string>
#include <string_view>

#include "app/protocol/json.h"

namespace tolmira {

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
ClipboardReadRequest readClipboardRead(const protocol::Json& payload);
ClipboardWriteRequest readClipboardWrite(const protocol::Json& payload);

// The payloads of the answers. ProtocolException "clipboard request ID is
// invalid", "clipboard text is larger than 64 KiB" or "clipboard result is
// invalid" for arguments that break the protocol.
protocol::Json clipboardDataPayload(const std::string& id, const std::string& text);
protocol::Json clipboardResultPayload(const std::string& id, bool ok, const std::string& code);

}  // namespace tolmira

#include "app/protocol/clipboard_messages.h"

#include <algorithm>

#include "app/protocol/file_id.h"
#include "app/protocol/json_members.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"

namespace tolmira::protocol {
namespace {

const std::string* requestIdMember(const Json& payload) {
  const std::string* id = stringMember(payload, "id");
  return id != nullptr && isValidRequestId(*id) ? id : nullptr;
}

const bool* booleanMember(const Json& payload, std::string_view key) {
  const Json* value = member(payload, key);
  return value != nullptr && value->is_boolean() ? value->get_ptr<const bool*>() : nullptr;
}

}  // namespace

// Request ids follow the same rule as file ids.
bool isValidRequestId(std::string_view id) { return isValidFileId(id); }

ClipboardReadRequest readClipboardRead(const Json& payload) {
  const std::string* id = requestIdMember(payload);
  const bool* copySelection = booleanMember(payload, "copy_selection");
  if (id == nullptr || copySelection == nullptr) throw ProtocolException("invalid clipboard read request");
  return {*id, *copySelection};
}

ClipboardWriteRequest readClipboardWrite(const Json& payload) {
  const std::string* id = requestIdMember(payload);
  const std::string* text = stringMember(payload, "text");
  const bool* paste = booleanMember(payload, "paste");
  if (id == nullptr || text == nullptr || text->size() > kMaxClipboardTextBytes || paste == nullptr)
    throw ProtocolException("invalid clipboard write request");
  return {*id, *text, *paste};
}

Json clipboardDataPayload(const std::string& id, const std::string& text) {
  if (!isValidRequestId(id)) throw ProtocolException("clipboard request ID is invalid");
  if (text.size() > kMaxClipboardTextBytes) throw ProtocolException("clipboard text is larger than 64 KiB");
  Json payload = Json::object();
  payload["id"] = id;
  payload["text"] = text;
  return payload;
}

Json clipboardResultPayload(const std::string& id, bool ok, const std::string& code) {
  const bool known =
      std::find(kClipboardResultCodes.begin(), kClipboardResultCodes.end(), code) != kClipboardResultCodes.end();
  if (!isValidRequestId(id) || !known || ok != (code == "ok")) throw ProtocolException("clipboard result is invalid");
  Json payload = Json::object();
  payload["id"] = id;
  payload["ok"] = ok;
  payload["code"] = code;
  return payload;
}

}  // namespace tolmira::protocol

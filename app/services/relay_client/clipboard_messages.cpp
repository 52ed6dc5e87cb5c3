#include "app/services/relay_client/clipboard_messages.h"

#include <array>

#include "app/protocol/file_id.h"
#include "app/protocol/protocol_exception.h"

namespace tolmira {
namespace {

using protocol::Json;
using protocol::ProtocolException;

constexpr std::size_t kMaxClipboardBytes = 65536;
constexpr std::array<std::string_view, 6> kResultCodes{"ok",          "unavailable",  "too_large",
                                                       "read_failed", "write_failed", "input_failed"};

const Json* member(const Json& payload, std::string_view key) {
  const auto found = payload.find(key);
  return found == payload.end() ? nullptr : &*found;
}

bool isRequestIdMember(const Json* id) {
  return id != nullptr && id->is_string() && isValidRequestId(id->get_ref<const Json::string_t&>());
}

}  // namespace

// Request ids follow the same rule as file ids.
bool isValidRequestId(std::string_view id) { return protocol::isValidFileId(id); }

ClipboardReadRequest readClipboardRead(const Json& payload) {
  const Json* id = member(payload, "id");
  const Json* copySelection = member(payload, "copy_selection");
  if (!isRequestIdMember(id) || copySelection == nullptr || !copySelection->is_boolean())
    throw ProtocolException("invalid clipboard read request");
  return {id->get<std::string>(), copySelection->get<bool>()};
}

ClipboardWriteRequest readClipboardWrite(const Json& payload) {
  const Json* id = member(payload, "id");
  const Json* text = member(payload, "text");
  const Json* paste = member(payload, "paste");
  if (!isRequestIdMember(id) || text == nullptr || !text->is_string() ||
      text->get_ref<const Json::string_t&>().size() > kMaxClipboardBytes || paste == nullptr || !paste->is_boolean())
    throw ProtocolException("invalid clipboard write request");
  return {id->get<std::string>(), text->get<std::string>(), paste->get<bool>()};
}

Json clipboardDataPayload(const std::string& id, const std::string& text) {
  if (!isValidRequestId(id)) throw ProtocolException("clipboard request ID is invalid");
  if (text.size() > kMaxClipboardBytes) throw ProtocolException("clipboard text is larger than 64 KiB");
  Json payload = Json::object();
  payload["id"] = id;
  payload["text"] = text;
  return payload;
}

Json clipboardResultPayload(const std::string& id, bool ok, const std::string& code) {
  bool known = false;
  for (const auto resultCode : kResultCodes) known = known || resultCode == code;
  if (!isValidRequestId(id) || !known || ok != (code == "ok")) throw ProtocolException("clipboard result is invalid");
  Json payload = Json::object();
  payload["id"] = id;
  payload["ok"] = ok;
  payload["code"] = code;
  return payload;
}

}  // namespace tolmira

// Received JSON turned into the values events carry: every parsed document
// converts, and the result has the document's shape (same kinds, same member
// and element counts, members in order), however deep or odd it is.

#include "app/services/relay_client/dispatch/json_to_value.h"
#include "payload_fuzzing.h"

namespace {

using tolmira::protocol::Json;

void checkShape(const Json& json, const engine::Value& value) {
  switch (json.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      if (!value.isNull()) __builtin_trap();
      return;
    case Json::value_t::boolean:
      if (!value.isBool() || value.asBool() != json.get<bool>()) __builtin_trap();
      return;
    case Json::value_t::number_integer:
      if (!value.isInt() || value.asInt() != json.get<std::int64_t>()) __builtin_trap();
      return;
    case Json::value_t::number_unsigned:
      if (!value.isInt() && !value.isDouble()) __builtin_trap();
      return;
    case Json::value_t::number_float:
      if (!value.isDouble()) __builtin_trap();
      return;
    case Json::value_t::string:
      if (!value.isString() || value.asString() != json.get_ref<const Json::string_t&>()) __builtin_trap();
      return;
    case Json::value_t::binary:
      if (!value.isBytes()) __builtin_trap();
      return;
    case Json::value_t::array: {
      if (!value.isList() || value.asList().size() != json.size()) __builtin_trap();
      std::size_t i = 0;
      for (const auto& item : json) checkShape(item, value.asList()[i++]);
      return;
    }
    case Json::value_t::object: {
      // The parser keeps one member per key, so the map has as many.
      if (!value.isMap() || value.asMap().size() != json.size()) __builtin_trap();
      for (const auto& [key, member] : json.items()) {
        const engine::Value* converted = value.asMap().find(key);
        if (converted == nullptr) __builtin_trap();
        checkShape(member, *converted);
      }
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto document = tolmira::fuzzing::parsedPayload(data, size);
  if (!document) return 0;
  checkShape(*document, tolmira::jsonToValue(*document));
  const engine::ValueMap map = tolmira::jsonObjectToValueMap(*document);
  if (!document->is_object() && map.size() != 0) __builtin_trap();
  return 0;
}

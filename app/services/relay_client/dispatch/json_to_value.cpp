#include "app/services/relay_client/dispatch/json_to_value.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace tolmira {

using protocol::Json;

engine::Value jsonToValue(const Json& json) {
  switch (json.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
      return engine::Value();
    case Json::value_t::boolean:
      return engine::Value(json.get<bool>());
    case Json::value_t::number_integer:
      return engine::Value(json.get<std::int64_t>());
    case Json::value_t::number_unsigned: {
      const auto number = json.get<std::uint64_t>();
      if (number <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        return engine::Value(static_cast<std::int64_t>(number));
      return engine::Value(static_cast<double>(number));
    }
    case Json::value_t::number_float:
      return engine::Value(json.get<double>());
    case Json::value_t::string:
      return engine::Value(json.get_ref<const Json::string_t&>());
    case Json::value_t::binary:
      return engine::Value(engine::Bytes(json.get_binary().begin(), json.get_binary().end()));
    case Json::value_t::array: {
      engine::ValueList list;
      list.reserve(json.size());
      for (const auto& item : json) list.push_back(jsonToValue(item));
      return engine::Value(std::move(list));
    }
    case Json::value_t::object:
      return engine::Value(jsonObjectToValueMap(json));
  }
  return engine::Value();
}

engine::ValueMap jsonObjectToValueMap(const Json& json) {
  engine::ValueMap map;
  if (!json.is_object()) return map;
  for (const auto& [key, value] : json.items()) map.set(key, jsonToValue(value));
  return map;
}

}  // namespace tolmira

namespace tolmira {

engine::ValueMap jsonMembersToValueMap(const Json& json, std::span<const char* const> keys) {
  engine::ValueMap map;
  if (!json.is_object()) return map;
  for (const auto& member : json.items()) {
    const std::string& key = member.key();
    if (std::any_of(keys.begin(), keys.end(), [&key](const char* wanted) { return key == std::string_view(wanted); }))
      map.set(key, jsonToValue(member.value()));
  }
  return map;
}

}  // namespace tolmira

#include "app/protocol/json_members.h"

#include "app/protocol/protocol_exception.h"

namespace tolmira::protocol {

std::string _string(const Json& map, std::string_view key) {
  if (map.is_object()) {
    const auto member = map.find(key);
    if (member != map.end() && member->is_string()) {
      const auto& value = member->get_ref<const Json::string_t&>();
      if (!value.empty()) return value;
    }
  }
  throw ProtocolException(std::string(key) + " is required");
}

std::string _boundedString(const Json& map, std::string_view key, std::size_t byteLimit) {
  std::string value = _string(map, key);
  // std::string holds the UTF-8 encoding, so size() is the byte count.
  if (value.size() > byteLimit) throw ProtocolException(std::string(key) + " is too long");
  return value;
}

}  // namespace tolmira::protocol

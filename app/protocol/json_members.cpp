#include "app/protocol/json_members.h"

#include <limits>

#include "app/protocol/protocol_exception.h"

namespace tolmira::protocol {

const Json* member(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(key);
  return found == object.end() ? nullptr : &*found;
}

const std::string* stringMember(const Json& object, std::string_view key) {
  const Json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

std::optional<std::int64_t> int64Value(const Json& value) {
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

std::string _string(const Json& map, std::string_view key) {
  if (const std::string* value = stringMember(map, key); value != nullptr && !value->empty()) return *value;
  throw ProtocolException(std::string(key) + " is required");
}

std::string _boundedString(const Json& map, std::string_view key, std::size_t byteLimit) {
  std::string value = _string(map, key);
  // std::string holds the UTF-8 encoding, so size() is the byte count.
  if (value.size() > byteLimit) throw ProtocolException(std::string(key) + " is too long");
  return value;
}

}  // namespace tolmira::protocol

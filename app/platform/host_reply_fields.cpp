#include "app/platform/host_reply_fields.h"

#include "app/platform/host_reply_type_error.h"

namespace tolmira::host_reply {
namespace {

const char* kindOf(const engine::Value& value) {
  if (value.isNull()) return "null";
  if (value.isBool()) return "a boolean";
  if (value.isInt()) return "an integer";
  if (value.isDouble()) return "a real number";
  if (value.isString()) return "a string";
  if (value.isBytes()) return "a byte array";
  if (value.isList()) return "a list";
  return "a map";
}

[[noreturn]] void wrongKey(const char* key, const engine::Value& value, const char* expected) {
  throw HostReplyTypeError(std::string("reply key \"") + key + "\" holds " + kindOf(value) + ", not " + expected);
}

}  // namespace

engine::ValueMap asMap(engine::Value reply, const char* method) {
  if (reply.isNull()) return {};
  if (reply.isMap()) return std::move(reply.asMap());
  throw HostReplyTypeError(std::string("reply to \"") + method + "\" is " + kindOf(reply) + ", not a map");
}

std::string stringOr(const engine::ValueMap& map, const char* key, const std::string& fallback) {
  const engine::Value* value = map.find(key);
  if (!value || value->isNull()) return fallback;
  if (!value->isString()) wrongKey(key, *value, "a string");
  return value->asString();
}

bool boolOr(const engine::ValueMap& map, const char* key, bool fallback) {
  const engine::Value* value = map.find(key);
  if (!value || value->isNull()) return fallback;
  if (!value->isBool()) wrongKey(key, *value, "a boolean");
  return value->asBool();
}

}  // namespace tolmira::host_reply

#include "engine/channels/method_codec.h"

#include "engine/channels/channel_errors.h"

namespace engine::method_codec {
namespace {
constexpr const char* kOk = "ok";
constexpr const char* kError = "error";
constexpr const char* kNotImplemented = "notImplemented";
}  // namespace

Value encodeCall(const std::string& method, Value arguments) {
  return ValueMap{{"method", method}, {"arguments", std::move(arguments)}};
}

bool decodeCall(Value message, std::string& method, Value& arguments) {
  if (!message.isMap()) return false;
  auto& map = message.asMap();
  auto* name = map.find("method");
  if (!name || !name->isString()) return false;
  method = name->asString();
  auto* args = map.find("arguments");
  arguments = args ? std::move(*args) : Value();
  return true;
}

Value encodeSuccess(Value result) {
  // Not an initializer list: its elements are copied, and results can be large pictures.
  ValueList list;
  list.reserve(2);
  list.emplace_back(kOk);
  list.push_back(std::move(result));
  return list;
}

Value encodeError(const std::string& code, const std::string& message, Value details) {
  ValueList list;
  list.reserve(4);
  list.emplace_back(kError);
  list.emplace_back(code);
  list.emplace_back(message);
  list.push_back(std::move(details));
  return list;
}

Value encodeNotImplemented() { return ValueList{kNotImplemented}; }

Value decodeReply(std::optional<Value> reply, const std::string& method, const std::string& channel) {
  if (!reply) throw MissingHandlerError(method, channel);
  if (reply->isList()) {
    auto list = std::move(reply->asList());
    if (list.size() == 2 && list[0] == Value(kOk)) return std::move(list[1]);
    if (list.size() == 4 && list[0] == Value(kError) && list[1].isString() && list[2].isString())
      throw PlatformError(list[1].asString(), list[2].asString(), std::move(list[3]));
    if (list.size() == 1 && list[0] == Value(kNotImplemented)) throw NotImplementedError(method, channel);
  }
  throw PlatformError("malformed_reply", "The reply to " + method + " could not be read.");
}

}  // namespace engine::method_codec

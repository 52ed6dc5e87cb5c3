#include "engine/channels/method_channel.h"

#include "engine/async/completer.h"
#include "engine/channels/method_codec.h"

namespace engine {

MethodResult::MethodResult(Messenger::Reply reply) : reply_(std::make_shared<Messenger::Reply>(std::move(reply))) {}

void MethodResult::success(Value result) const {
  if (auto reply = std::exchange(*reply_, {})) reply(method_codec::encodeSuccess(std::move(result)));
}

void MethodResult::error(const std::string& code, const std::string& message, Value details) const {
  if (auto reply = std::exchange(*reply_, {})) reply(method_codec::encodeError(code, message, std::move(details)));
}

void MethodResult::notImplemented() const {
  if (auto reply = std::exchange(*reply_, {})) reply(method_codec::encodeNotImplemented());
}

MethodChannel::MethodChannel(Messenger::Endpoint& endpoint, std::string name)
    : endpoint_(&endpoint), name_(std::move(name)) {}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const {
  if (!handler) {
    endpoint_->setHandler(name_, {});
    return;
  }
  endpoint_->setHandler(name_, [handler = std::move(handler)](Value message, Messenger::Reply reply) {
    MethodCall call;
    if (!method_codec::decodeCall(std::move(message), call.method, call.arguments)) {
      reply(method_codec::encodeError("malformed_call", "The call could not be read.", {}));
      return;
    }
    handler(std::move(call), MethodResult(std::move(reply)));
  });
}

Task<Value> MethodChannel::invokeMethod(std::string method, Value arguments) const {
  // Copied out first: the channel object may be gone when the reply arrives.
  const std::string channel = name_;
  Completer<std::optional<Value>> completer(endpoint_->scheduler());
  auto onReply = [completer](std::optional<Value> reply) mutable { completer.complete(std::move(reply)); };
  endpoint_->send(channel, method_codec::encodeCall(method, std::move(arguments)), std::move(onReply));
  std::optional<Value> reply = co_await completer.future();
  co_return method_codec::decodeReply(std::move(reply), method, channel);
}

}  // namespace engine

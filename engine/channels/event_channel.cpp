#include "engine/channels/event_channel.h"

#include <iostream>

#include "engine/channels/method_channel.h"
#include "engine/channels/method_codec.h"

namespace engine {
namespace {

void deliverEvent(const StreamController<Value>& controller, Value message) {
  if (message.isList()) {
    auto& list = message.asList();
    if (list.size() == 2 && list[0] == Value("ok")) {
      controller.add(std::move(list[1]));
      return;
    }
    if (list.size() == 4 && list[0] == Value("error") && list[1].isString() && list[2].isString()) {
      controller.addError(std::make_exception_ptr(PlatformError(list[1].asString(), list[2].asString(), list[3])));
      return;
    }
  }
  std::cerr << "Tolmira Support: dropped an unreadable event\n";
}

void sendControl(Messenger::Endpoint& endpoint, const std::string& channel, const char* method, const Value& arguments,
                 const WeakStreamController<Value>& weak) {
  endpoint.send(channel, method_codec::encodeCall(method, arguments),
                [weak, method, channel](std::optional<Value> reply) {
                  try {
                    method_codec::decodeReply(std::move(reply), method, channel);
                  } catch (...) {
                    if (auto controller = weak.lock()) controller->addError(std::current_exception());
                  }
                });
}

}  // namespace

EventChannel::EventChannel(Messenger::Endpoint& endpoint, std::string name)
    : endpoint_(&endpoint), name_(std::move(name)) {}

Stream<Value> EventChannel::receiveBroadcastStream(Value arguments) const {
  // The controller's own callbacks reach it through a weak handle, so the
  // stream lives exactly as long as somebody holds it or listens to it.
  auto weak = std::make_shared<WeakStreamController<Value>>();
  auto* endpoint = endpoint_;
  auto onListen = [endpoint, name = name_, arguments, weak] {
    endpoint->setHandler(name, [weak = *weak](Value message, Messenger::Reply reply) {
      if (auto controller = weak.lock()) deliverEvent(*controller, std::move(message));
      reply(Value());
    });
    sendControl(*endpoint, name, "listen", arguments, *weak);
  };
  auto onCancel = [endpoint, name = name_, arguments, weak] {
    endpoint->setHandler(name, {});
    sendControl(*endpoint, name, "cancel", arguments, *weak);
  };
  StreamController<Value> controller(endpoint_->scheduler(), onListen, onCancel);
  *weak = controller.weak();
  return controller.stream();
}

EventSink::EventSink(Messenger::Endpoint& endpoint, std::string channel)
    : endpoint_(&endpoint), channel_(std::move(channel)) {}

void EventSink::success(Value event) const { endpoint_->send(channel_, method_codec::encodeSuccess(std::move(event))); }

void EventSink::error(const std::string& code, const std::string& message, Value details) const {
  endpoint_->send(channel_, method_codec::encodeError(code, message, std::move(details)));
}

EventChannelSource::EventChannelSource(Messenger::Endpoint& endpoint, std::string name)
    : endpoint_(&endpoint), name_(std::move(name)) {}

void EventChannelSource::setStreamHandler(StreamHandler* handler) const {
  MethodChannel channel(*endpoint_, name_);
  if (!handler) {
    channel.setMethodCallHandler({});
    return;
  }
  auto* endpoint = endpoint_;
  channel.setMethodCallHandler([handler, endpoint, name = name_](MethodCall call, MethodResult result) {
    if (call.method == "listen") {
      if (auto refused = handler->onListen(call.arguments, EventSink(*endpoint, name))) {
        result.error(refused->code(), refused->message(), refused->details());
      } else {
        result.success();
      }
    } else if (call.method == "cancel") {
      handler->onCancel(call.arguments);
      result.success();
    } else {
      result.notImplemented();
    }
  });
}

}  // namespace engine

#pragma once
// Event channels: the host pushes a stream of events while the app listens.
// The listening side sends "listen" when its first subscriber arrives and
// "cancel" when the last one leaves; the source keeps a sink in between.

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/async/broadcast_stream.h"
#include "engine/channels/channel_errors.h"
#include "engine/channels/messenger.h"

namespace engine {

// The listening side.
class EventChannel {
 public:
  EventChannel(Messenger::Endpoint& endpoint, std::string name);

  // A new broadcast stream over the channel. Data events arrive as values;
  // error events arrive as PlatformError and do not end the stream.
  Stream<Value> receiveBroadcastStream(Value arguments = {}) const;

 private:
  Messenger::Endpoint* endpoint_;
  std::string name_;
};

// Where the source puts events while somebody listens.
class EventSink {
 public:
  EventSink(Messenger::Endpoint& endpoint, std::string channel);
  void success(Value event) const;
  void error(const std::string& code, const std::string& message, Value details = {}) const;

 private:
  Messenger::Endpoint* endpoint_;
  std::string channel_;
};

class StreamHandler {
 public:
  virtual ~StreamHandler() = default;
  // Returning an error refuses the listen request.
  virtual std::optional<PlatformError> onListen(const Value& arguments, EventSink sink) = 0;
  virtual void onCancel(const Value& arguments) = 0;
};

// The sending side.
class EventChannelSource {
 public:
  EventChannelSource(Messenger::Endpoint& endpoint, std::string name);
  // The handler must outlive its registration; nullptr unregisters.
  void setStreamHandler(StreamHandler* handler) const;

 private:
  Messenger::Endpoint* endpoint_;
  std::string name_;
};

}  // namespace engine

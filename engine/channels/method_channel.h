#pragma once
// Named method channels: one side registers a handler, the other invokes
// methods and gets a value, an error (code, message, details) or "not
// implemented" back; a call nobody handles fails with MissingHandlerError.

#include <functional>
#include <memory>
#include <string>

#include "engine/async/task.h"
#include "engine/channels/messenger.h"

namespace engine {

struct MethodCall {
  std::string method;
  Value arguments;
};

// The answer to one call. Copies share the one answer: only the first counts,
// and a call whose every copy is dropped unanswered counts as unhandled.
class MethodResult {
 public:
  explicit MethodResult(Messenger::Reply reply);
  void success(Value result = {}) const;
  void error(const std::string& code, const std::string& message, Value details = {}) const;
  void notImplemented() const;

 private:
  std::shared_ptr<Messenger::Reply> reply_;
};

using MethodCallHandler = std::function<void(MethodCall call, MethodResult result)>;

class MethodChannel {
 public:
  MethodChannel(Messenger::Endpoint& endpoint, std::string name);

  const std::string& name() const { return name_; }

  // An empty handler unregisters.
  void setMethodCallHandler(MethodCallHandler handler) const;

  // Throws PlatformError, NotImplementedError or MissingHandlerError.
  Task<Value> invokeMethod(std::string method, Value arguments = {}) const;

 private:
  Messenger::Endpoint* endpoint_;
  std::string name_;
};

}  // namespace engine

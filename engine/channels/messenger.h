#pragma once
// Carries values between the app library and the host on named channels.
// Each side has an Endpoint; what one side sends reaches the other side's
// handler for that channel. Delivery and replies are always asynchronous,
// and the receiver gets its own copy of the value.

#include <functional>
#include <map>
#include <optional>
#include <string>

#include "engine/scheduler.h"
#include "engine/value.h"

namespace engine {

class Messenger {
 public:
  // An empty optional means no handler answered: none is registered, or the
  // handler let its reply go without answering.
  using Reply = std::function<void(std::optional<Value>)>;
  using Handler = std::function<void(Value message, Reply reply)>;

  class Endpoint {
   public:
    // An empty handler removes the channel's handler.
    void setHandler(const std::string& channel, Handler handler);
    void send(const std::string& channel, Value message, Reply onReply = {});
    Scheduler& scheduler() const { return owner_.scheduler_; }

   private:
    friend class Messenger;
    Endpoint(Messenger& owner, bool isApp) : owner_(owner), isApp_(isApp) {}
    Messenger& owner_;
    bool isApp_;
    std::map<std::string, Handler, std::less<>> handlers_;
  };

  explicit Messenger(Scheduler& scheduler);
  Messenger(const Messenger&) = delete;
  Messenger& operator=(const Messenger&) = delete;
  ~Messenger();

  Endpoint& app() { return app_; }
  Endpoint& host() { return host_; }

 private:
  void deliver(Endpoint& to, const std::string& channel, Value message, Reply onReply);

  Scheduler& scheduler_;
  Endpoint app_;
  Endpoint host_;
  std::shared_ptr<bool> alive_;
};

}  // namespace engine

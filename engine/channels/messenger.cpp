#include "engine/channels/messenger.h"

#include <memory>

namespace engine {
namespace {

// Answers at most once; a reply dropped unanswered answers "nobody".
class OneShotReply {
 public:
  OneShotReply(Scheduler& scheduler, Messenger::Reply onReply, std::weak_ptr<bool> alive)
      : scheduler_(scheduler), onReply_(std::move(onReply)), alive_(std::move(alive)) {}
  ~OneShotReply() {
    if (!takeReply()) return;
    scheduler_.post([onReply = std::move(onReply_), alive = alive_] {
      if (!alive.expired()) onReply(std::nullopt);
    });
  }
  void answer(std::optional<Value> value) {
    if (!takeReply()) return;
    scheduler_.post([onReply = std::move(onReply_), value = std::move(value), alive = alive_]() mutable {
      if (!alive.expired()) onReply(std::move(value));
    });
  }

 private:
  // True the first time only, and only when somebody still waits for the answer.
  bool takeReply() {
    if (answered_) return false;
    answered_ = true;
    return onReply_ && !alive_.expired();
  }

  Scheduler& scheduler_;
  Messenger::Reply onReply_;
  std::weak_ptr<bool> alive_;
  bool answered_ = false;
};

}  // namespace

Messenger::Messenger(Scheduler& scheduler)
    : scheduler_(scheduler), app_(*this, true), host_(*this, false), alive_(std::make_shared<bool>(true)) {}

Messenger::~Messenger() = default;

void Messenger::Endpoint::setHandler(const std::string& channel, Handler handler) {
  if (handler) {
    handlers_[channel] = std::move(handler);
  } else {
    handlers_.erase(channel);
  }
}

void Messenger::Endpoint::send(const std::string& channel, Value message, Reply onReply) {
  owner_.deliver(isApp_ ? owner_.host_ : owner_.app_, channel, std::move(message), std::move(onReply));
}

void Messenger::deliver(Endpoint& to, const std::string& channel, Value message, Reply onReply) {
  auto reply = std::make_shared<OneShotReply>(scheduler_, std::move(onReply), alive_);
  std::weak_ptr<bool> alive = alive_;
  scheduler_.post([this, &to, channel, message = std::move(message), reply, alive]() mutable {
    if (alive.expired()) return;
    auto it = to.handlers_.find(channel);
    if (it == to.handlers_.end()) {
      reply->answer(std::nullopt);
      return;
    }
    auto handler = it->second;  // the handler may replace itself while it runs
    handler(std::move(message), [reply](std::optional<Value> value) { reply->answer(std::move(value)); });
  });
}

}  // namespace engine

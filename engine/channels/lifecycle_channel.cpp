#include "engine/channels/lifecycle_channel.h"

#include <algorithm>
#include <array>

namespace engine {
namespace {
constexpr std::array<std::pair<LifecycleState, std::string_view>, 3> kNames{{
    {LifecycleState::resumed, "resumed"},
    {LifecycleState::inactive, "inactive"},
    {LifecycleState::hidden, "hidden"},
}};
}  // namespace

std::string_view lifecycleStateName(LifecycleState state) {
  for (const auto& [value, name] : kNames)
    if (value == state) return name;
  return "resumed";
}

std::optional<LifecycleState> lifecycleStateFromName(std::string_view name) {
  for (const auto& [value, known] : kNames)
    if (known == name) return value;
  return std::nullopt;
}

void sendLifecycleState(Messenger::Endpoint& host, LifecycleState state) {
  host.send(kLifecycleChannel, std::string(lifecycleStateName(state)));
}

Lifecycle::Lifecycle(Messenger::Endpoint& app) : app_(app) {
  app_.setHandler(kLifecycleChannel, [this](Value message, Messenger::Reply reply) {
    reply(Value());
    if (!message.isString()) return;
    auto state = lifecycleStateFromName(message.asString());
    if (!state) return;
    current_ = state;
    auto observers = observers_;  // an observer may unregister itself
    for (auto* observer : observers)
      if (std::find(observers_.begin(), observers_.end(), observer) != observers_.end())
        observer->didChangeAppLifecycleState(*state);
  });
}

Lifecycle::~Lifecycle() { app_.setHandler(kLifecycleChannel, {}); }

void Lifecycle::addObserver(LifecycleObserver* observer) { observers_.push_back(observer); }

void Lifecycle::removeObserver(LifecycleObserver* observer) { std::erase(observers_, observer); }

}  // namespace engine

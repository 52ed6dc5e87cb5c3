#include "engine/plugins/preferences_store.h"

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {

PreferencesStore::PreferencesStore(Messenger::Endpoint& app) : channel_(app, kPreferencesChannel) {}

Task<std::optional<std::string>> PreferencesStore::getString(std::string key) const {
  // g++ 12 mis-compiles literals and braced lists inside co_await; build them first.
  auto call = channel_.invokeMethod(std::string("getString"), Value(ValueMap{{"key", std::move(key)}}));
  Value reply = co_await std::move(call);
  if (reply.isString()) co_return reply.asString();
  co_return std::nullopt;
}

Task<bool> PreferencesStore::setString(std::string key, std::string value) const {
  auto call = channel_.invokeMethod(std::string("setString"),
                                    Value(ValueMap{{"key", std::move(key)}, {"value", std::move(value)}}));
  Value reply = co_await std::move(call);
  co_return reply.isBool() && reply.asBool();
}

Task<bool> PreferencesStore::remove(std::string key) const {
  auto call = channel_.invokeMethod(std::string("remove"), Value(ValueMap{{"key", std::move(key)}}));
  Value reply = co_await std::move(call);
  co_return reply.isBool() && reply.asBool();
}

}  // namespace engine::plugins

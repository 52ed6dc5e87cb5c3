#include "engine/plugins/clipboard.h"

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {

Clipboard::Clipboard(Messenger::Endpoint& app) : channel_(app, kClipboardChannel) {}

Task<std::optional<std::string>> Clipboard::getText() const {
  auto call = channel_.invokeMethod(std::string("getText"));
  Value reply = co_await std::move(call);
  if (reply.isString()) co_return reply.asString();
  co_return std::nullopt;
}

Task<void> Clipboard::setText(std::string text) const {
  auto call = channel_.invokeMethod(std::string("setText"), Value(ValueMap{{"text", std::move(text)}}));
  co_await std::move(call);
}

}  // namespace engine::plugins

#include "engine/plugins/file_dialogs.h"

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {
namespace {
std::optional<std::string> pathOf(const Value& reply) {
  if (reply.isString() && !reply.asString().empty()) return reply.asString();
  return std::nullopt;
}
}  // namespace

FileDialogs::FileDialogs(Messenger::Endpoint& app) : channel_(app, kFileDialogsChannel) {}

Task<std::optional<std::string>> FileDialogs::openFile(std::string title) const {
  // g++ 12 mis-compiles literals and braced lists inside co_await; build them first.
  auto call = channel_.invokeMethod(std::string("openFile"), Value(ValueMap{{"title", std::move(title)}}));
  Value reply = co_await std::move(call);
  co_return pathOf(reply);
}

Task<std::optional<std::string>> FileDialogs::saveFile(std::string title, std::string suggestedName) const {
  auto call =
      channel_.invokeMethod(std::string("saveFile"),
                            Value(ValueMap{{"title", std::move(title)}, {"suggestedName", std::move(suggestedName)}}));
  Value reply = co_await std::move(call);
  co_return pathOf(reply);
}

}  // namespace engine::plugins

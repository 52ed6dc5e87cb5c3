#include "engine/plugins/clipboard_plugin.h"

#include <QMimeData>

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {
namespace {

ClipboardStore qtStore(QClipboard* clipboard) {
  return {[clipboard](std::optional<std::string>& text) {
            const auto* data = clipboard->mimeData(QClipboard::Clipboard);
            if (data && data->hasText()) text = clipboard->text(QClipboard::Clipboard).toStdString();
            return true;
          },
          [clipboard](const std::string& text) {
            clipboard->setText(QString::fromStdString(text), QClipboard::Clipboard);
            return true;
          }};
}

}  // namespace

ClipboardPlugin::ClipboardPlugin(Messenger::Endpoint& host, QClipboard* clipboard)
    : ClipboardPlugin(host, qtStore(clipboard)) {}

ClipboardPlugin::ClipboardPlugin(Messenger::Endpoint& host, ClipboardStore store) : channel_(host, kClipboardChannel) {
  channel_.setMethodCallHandler([store = std::move(store)](MethodCall call, MethodResult result) {
    if (call.method == "getText") {
      std::optional<std::string> text;
      if (!store.read(text)) {
        result.error("read_failed", "The clipboard could not be read.");
        return;
      }
      if (!text) {
        result.success();
        return;
      }
      result.success(std::move(*text));
    } else if (call.method == "setText") {
      const Value* text = call.arguments.isMap() ? call.arguments.asMap().find("text") : nullptr;
      if (!text || !text->isString()) {
        result.error("bad_arguments", "Clipboard text is required.");
        return;
      }
      if (!store.write(text->asString())) {
        result.error("write_failed", "The clipboard could not be written.");
        return;
      }
      result.success();
    } else {
      result.notImplemented();
    }
  });
}

ClipboardPlugin::~ClipboardPlugin() { channel_.setMethodCallHandler({}); }

}  // namespace engine::plugins

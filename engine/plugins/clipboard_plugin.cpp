#include "engine/plugins/clipboard_plugin.h"

#include <QMimeData>

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {

ClipboardPlugin::ClipboardPlugin(Messenger::Endpoint& host, QClipboard* clipboard) : channel_(host, kClipboardChannel) {
  channel_.setMethodCallHandler([clipboard](MethodCall call, MethodResult result) {
    if (call.method == "getText") {
      const auto* data = clipboard->mimeData(QClipboard::Clipboard);
      if (!data || !data->hasText()) {
        result.success();
        return;
      }
      result.success(clipboard->text(QClipboard::Clipboard).toStdString());
    } else if (call.method == "setText") {
      const Value* text = call.arguments.isMap() ? call.arguments.asMap().find("text") : nullptr;
      if (!text || !text->isString()) {
        result.error("bad_arguments", "Clipboard text is required.");
        return;
      }
      clipboard->setText(QString::fromStdString(text->asString()), QClipboard::Clipboard);
      result.success();
    } else {
      result.notImplemented();
    }
  });
}

ClipboardPlugin::~ClipboardPlugin() { channel_.setMethodCallHandler({}); }

}  // namespace engine::plugins

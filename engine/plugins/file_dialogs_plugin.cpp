#include "engine/plugins/file_dialogs_plugin.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {
namespace {

QString stringArgument(const Value& arguments, std::string_view key) {
  if (!arguments.isMap()) return {};
  const auto* value = arguments.asMap().find(key);
  return value && value->isString() ? QString::fromStdString(value->asString()) : QString();
}

std::optional<QString> nonEmpty(const QString& path) {
  if (path.isEmpty()) return std::nullopt;
  return path;
}

}  // namespace

FileDialogsPlugin::FileDialogsPlugin(Messenger::Endpoint& host, QWidget* parent)
    : FileDialogsPlugin(
          host,
          [parent](const Request& request) {
            return nonEmpty(QFileDialog::getOpenFileName(parent, request.title, QDir::homePath()));
          },
          [parent](const Request& request) {
            const auto folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
            const auto suggested = QDir(folder).filePath(QFileInfo(request.suggestedName).fileName());
            return nonEmpty(QFileDialog::getSaveFileName(parent, request.title, suggested));
          }) {}

FileDialogsPlugin::FileDialogsPlugin(Messenger::Endpoint& host, Chooser open, Chooser save)
    : channel_(host, kFileDialogsChannel) {
  channel_.setMethodCallHandler([open = std::move(open), save = std::move(save)](MethodCall call, MethodResult result) {
    Request request{stringArgument(call.arguments, "title"), stringArgument(call.arguments, "suggestedName")};
    std::optional<QString> chosen;
    if (call.method == "openFile") {
      chosen = open(request);
    } else if (call.method == "saveFile") {
      chosen = save(request);
    } else {
      result.notImplemented();
      return;
    }
    result.success(chosen ? Value(chosen->toStdString()) : Value());
  });
}

FileDialogsPlugin::~FileDialogsPlugin() { channel_.setMethodCallHandler({}); }

}  // namespace engine::plugins

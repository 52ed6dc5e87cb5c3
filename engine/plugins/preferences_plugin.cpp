#include "engine/plugins/preferences_plugin.h"

#include <QSettings>
#include <QStandardPaths>

#include "engine/plugins/plugin_channels.h"

namespace engine::plugins {
namespace {

const std::string* stringArgument(const Value& arguments, std::string_view key) {
  if (!arguments.isMap()) return nullptr;
  const auto* value = arguments.asMap().find(key);
  return value && value->isString() ? &value->asString() : nullptr;
}

}  // namespace

PreferencesPlugin::PreferencesPlugin(Messenger::Endpoint& host, QString filePath)
    : channel_(host, kPreferencesChannel), filePath_(std::move(filePath)) {
  channel_.setMethodCallHandler([path = filePath_](MethodCall call, MethodResult result) {
    const auto* key = stringArgument(call.arguments, "key");
    if (!key) {
      result.error("bad_arguments", "A preference key is required.");
      return;
    }
    QSettings settings(path, QSettings::IniFormat);
    const auto qKey = QString::fromStdString(*key);
    if (call.method == "getString") {
      auto value = settings.value(qKey);
      result.success(value.isValid() ? Value(value.toString().toStdString()) : Value());
    } else if (call.method == "setString") {
      const auto* text = stringArgument(call.arguments, "value");
      if (!text) {
        result.error("bad_arguments", "A preference value is required.");
        return;
      }
      settings.setValue(qKey, QString::fromStdString(*text));
      settings.sync();
      result.success(settings.status() == QSettings::NoError);
    } else if (call.method == "remove") {
      settings.remove(qKey);
      settings.sync();
      result.success(settings.status() == QSettings::NoError);
    } else {
      result.notImplemented();
    }
  });
}

PreferencesPlugin::~PreferencesPlugin() { channel_.setMethodCallHandler({}); }

QString defaultPreferencesPath() {
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         QStringLiteral("/tolmira-support/preferences.ini");
}

}  // namespace engine::plugins

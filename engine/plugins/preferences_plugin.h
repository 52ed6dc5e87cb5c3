#pragma once

#include <QString>

#include "engine/channels/method_channel.h"

namespace engine::plugins {

// Host side of the key-value preferences store: string entries kept in an
// INI file, written through at once so nothing is lost if the process dies.
class PreferencesPlugin {
 public:
  PreferencesPlugin(Messenger::Endpoint& host, QString filePath);
  ~PreferencesPlugin();

 private:
  MethodChannel channel_;
  QString filePath_;
};

// The default file: the user's configuration folder, "tolmira-support/preferences.ini".
QString defaultPreferencesPath();

}  // namespace engine::plugins

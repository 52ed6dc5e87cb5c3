#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "engine/channels/method_channel.h"

namespace engine::plugins {

// Host side of the native open and save dialogs.
class FileDialogsPlugin {
 public:
  struct Request {
    QString title;
    QString suggestedName;  // save only
  };
  // Shows a dialog and returns the chosen path, or nothing when cancelled.
  using Chooser = std::function<std::optional<QString>(const Request&)>;

  // The default choosers show Qt's file dialogs over `parent`.
  FileDialogsPlugin(Messenger::Endpoint& host, QWidget* parent);
  FileDialogsPlugin(Messenger::Endpoint& host, Chooser open, Chooser save);
  ~FileDialogsPlugin();

 private:
  MethodChannel channel_;
};

}  // namespace engine::plugins

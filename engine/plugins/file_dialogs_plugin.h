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
  // Shows a dialog and calls `done` once with the chosen path, or nothing,
  // when the person has answered; returns at once.
  using Answer = std::function<void(std::optional<QString>)>;
  using AsyncChooser = std::function<void(const Request&, Answer done)>;

  // The default choosers show Qt's file dialogs over `parent`, without a
  // nested event loop: the dialog opens and the call is answered when it
  // closes, while the window goes on drawing and handling events.
  FileDialogsPlugin(Messenger::Endpoint& host, QWidget* parent);
  FileDialogsPlugin(Messenger::Endpoint& host, Chooser open, Chooser save);
  FileDialogsPlugin(Messenger::Endpoint& host, AsyncChooser open, AsyncChooser save);
  ~FileDialogsPlugin();

 private:
  MethodChannel channel_;
};

}  // namespace engine::plugins

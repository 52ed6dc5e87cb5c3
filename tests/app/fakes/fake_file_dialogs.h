#pragma once
// The native open and save dialogs as the engine's plug-in serves them, with
// the person choosing replaced by answers the test sets. Nothing is a cancel.

#include <optional>
#include <string>
#include <vector>

#include "engine/channels/messenger.h"
#include "engine/plugins/file_dialogs.h"
#include "engine/plugins/file_dialogs_plugin.h"

namespace fakes {

class FakeFileDialogs {
 public:
  explicit FakeFileDialogs(engine::Messenger& messenger)
      : client(std::make_shared<engine::plugins::FileDialogs>(messenger.app())),
        plugin_(
            messenger.host(),
            [this](const engine::plugins::FileDialogsPlugin::Request&) -> std::optional<QString> {
              ++opened;
              return asQString(openAnswer);
            },
            [this](const engine::plugins::FileDialogsPlugin::Request& request) -> std::optional<QString> {
              saveSuggestions.push_back(request.suggestedName.toStdString());
              return asQString(saveAnswer);
            }) {}

  // The app side, as the screen is lent it.
  std::shared_ptr<engine::plugins::FileDialogs> client;
  std::optional<std::string> openAnswer;
  std::optional<std::string> saveAnswer;
  int opened = 0;
  std::vector<std::string> saveSuggestions;

 private:
  static std::optional<QString> asQString(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return QString::fromStdString(*path);
  }
  engine::plugins::FileDialogsPlugin plugin_;
};

}  // namespace fakes

#pragma once
// The native open and save dialogs as the engine's plug-in serves them, with
// the person choosing replaced by answers the test sets. Nothing is a cancel.
// With `holdSaves` set, a save dialog stays open until the test answers it.

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "engine/channels/messenger.h"
#include "engine/plugins/file_dialogs.h"
#include "engine/plugins/file_dialogs_plugin.h"

namespace fakes {

class FakeFileDialogs {
 public:
  using Plugin = engine::plugins::FileDialogsPlugin;

  explicit FakeFileDialogs(engine::Messenger& messenger)
      : client(std::make_shared<engine::plugins::FileDialogs>(messenger.app())),
        plugin_(messenger.host(), Plugin::AsyncChooser([this](const Plugin::Request&, Plugin::Answer done) {
                  ++opened;
                  done(asQString(openAnswer));
                }),
                Plugin::AsyncChooser([this](const Plugin::Request& request, Plugin::Answer done) {
                  saveSuggestions.push_back(request.suggestedName.toStdString());
                  if (holdSaves) {
                    openSaves_.push_back(std::move(done));
                  } else {
                    done(asQString(saveAnswer));
                  }
                })) {}

  // Save dialogs open now (only while `holdSaves` is set).
  std::size_t openSaveDialogs() const { return openSaves_.size(); }
  // Closes the oldest open save dialog with `path`, or cancels it with nothing.
  void answerSave(std::optional<std::string> path) {
    auto done = std::move(openSaves_.front());
    openSaves_.pop_front();
    done(asQString(path));
  }

  // The app side, as the screen is lent it.
  std::shared_ptr<engine::plugins::FileDialogs> client;
  std::optional<std::string> openAnswer;
  std::optional<std::string> saveAnswer;
  bool holdSaves = false;
  int opened = 0;
  std::vector<std::string> saveSuggestions;

 private:
  static std::optional<QString> asQString(const std::optional<std::string>& path) {
    if (!path) return std::nullopt;
    return QString::fromStdString(*path);
  }
  std::deque<Plugin::Answer> openSaves_;
  engine::plugins::FileDialogsPlugin plugin_;
};

}  // namespace fakes

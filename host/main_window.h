#pragma once

#include <QMainWindow>
#include <functional>
#include <memory>

#include "engine/app_library.h"
#include "engine/channels/messenger.h"
#include "engine/plugins/clipboard_plugin.h"
#include "engine/plugins/file_dialogs_plugin.h"
#include "engine/plugins/preferences_plugin.h"
#include "engine/qt_scheduler.h"

namespace tolmira::host {

// The program's one window: it hosts the engine's view, registers the
// toolkit's plug-ins, starts the app library inside the view and forwards
// the application's lifecycle to it.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Registers the host's own channel handlers; runs before the app library
  // starts, so the app's first calls find them.
  using HostServices = std::function<void(engine::Messenger::Endpoint& host)>;

  explicit MainWindow(const QString& appLibraryPath, const HostServices& registerHostServices = {},
                      QWidget* parent = nullptr);
  ~MainWindow() override;

  engine::Messenger& messenger() { return messenger_; }

 private:
  void forwardLifecycle(Qt::ApplicationState state);

  engine::QtScheduler scheduler_;
  engine::Messenger messenger_;
  engine::plugins::PreferencesPlugin preferences_;
  engine::plugins::ClipboardPlugin clipboard_;
  std::unique_ptr<engine::plugins::FileDialogsPlugin> fileDialogs_;
  std::unique_ptr<engine::AppLibrary> appLibrary_;
  std::unique_ptr<engine::AppContext> appContext_;
  QWidget* view_;
};

}  // namespace tolmira::host

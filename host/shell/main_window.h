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
#include "host/shell/lifecycle_forwarder.h"
#include "os/window_lifecycle.h"

namespace tolmira::host {

struct MainWindowOptions {
  // Unattended runs and management commands: the window is fully
  // transparent and never shown.
  bool invisible = false;
};

// The program's one window: it hosts the engine's view, registers the
// toolkit's plug-ins and the host's own services, starts the app library
// inside the view and forwards the application's lifecycle to it.
class MainWindow : public QMainWindow {
  Q_OBJECT
 public:
  // Registers the host's own channel handlers (the host bridge) on the host
  // side of the messenger and returns what serves them; the window keeps it
  // for its whole life and releases it before the messenger. Runs before the
  // app library starts, so the app's first calls find the handlers.
  using HostServices = std::function<std::shared_ptr<void>(engine::Messenger::Endpoint& host)>;

  using Options = MainWindowOptions;

  explicit MainWindow(const QString& appLibraryPath, const HostServices& registerHostServices = {},
                      Options options = {}, QWidget* parent = nullptr);
  ~MainWindow() override;

  engine::Messenger& messenger() { return messenger_; }

 private:
  void centreOnScreen();

  engine::QtScheduler scheduler_;
  engine::Messenger messenger_;
  std::unique_ptr<engine::plugins::FileDialogsPlugin> fileDialogs_;
  std::unique_ptr<engine::plugins::PreferencesPlugin> preferences_;
  std::unique_ptr<engine::plugins::ClipboardPlugin> clipboard_;
  std::shared_ptr<void> hostServices_;
  std::unique_ptr<os::WindowLifecycle> lifecycle_;
  std::unique_ptr<LifecycleForwarder> lifecycleForwarder_;
  std::unique_ptr<engine::AppLibrary> appLibrary_;
  std::unique_ptr<engine::AppContext> appContext_;
  QWidget* view_;
};

}  // namespace tolmira::host

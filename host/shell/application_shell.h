#pragma once
// The running program after the start-up check: the main window in the run
// mode the delegate chose, and the delegate's finished-launching work.

#include <QString>
#include <memory>

#include "host/shell/app_delegate.h"
#include "host/shell/main_window.h"

namespace tolmira::host {

class ApplicationShell {
 public:
  // Needs the Qt application. Throws std::runtime_error when the app
  // library cannot be loaded.
  ApplicationShell(AppDelegate& delegate, const QString& appLibraryPath,
                   const MainWindow::HostServices& registerHostServices);

  // Shows the window in an interactive run, then finishes launching.
  void launch();

  MainWindow& window() { return *window_; }

 private:
  AppDelegate& delegate_;
  std::unique_ptr<MainWindow> window_;
};

}  // namespace tolmira::host

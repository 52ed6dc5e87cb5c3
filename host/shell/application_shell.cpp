#include "host/shell/application_shell.h"

namespace tolmira::host {

ApplicationShell::ApplicationShell(AppDelegate& delegate, const QString& appLibraryPath,
                                   const MainWindow::HostServices& registerHostServices)
    : delegate_(delegate),
      window_(std::make_unique<MainWindow>(appLibraryPath, registerHostServices,
                                           MainWindow::Options{delegate.keepsWindowInvisible()})) {}

void ApplicationShell::launch() {
  if (!delegate_.keepsWindowInvisible()) window_->show();
  delegate_.applicationDidFinishLaunching();
}

}  // namespace tolmira::host

#include "host/main_window.h"

#include <QGuiApplication>

#include "engine/channels/lifecycle_channel.h"

namespace tolmira::host {

MainWindow::MainWindow(const QString& appLibraryPath, const HostServices& registerHostServices, QWidget* parent)
    : QMainWindow(parent),
      messenger_(scheduler_),
      preferences_(messenger_.host(), engine::plugins::defaultPreferencesPath()),
      clipboard_(messenger_.host(), QGuiApplication::clipboard()),
      view_(new QWidget(this)) {
  setWindowTitle(QStringLiteral("Tolmira Support"));
  resize(720, 640);
  view_->setObjectName(QStringLiteral("engineView"));
  setCentralWidget(view_);
  fileDialogs_ = std::make_unique<engine::plugins::FileDialogsPlugin>(messenger_.host(), this);

  connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &MainWindow::forwardLifecycle);

  if (registerHostServices) registerHostServices(messenger_.host());

  appLibrary_ = std::make_unique<engine::AppLibrary>(appLibraryPath);
  appContext_ = std::make_unique<engine::AppContext>(engine::AppContext{scheduler_, messenger_.app(), view_});
  appLibrary_->run(*appContext_);
}

MainWindow::~MainWindow() {
  // The app's widgets live in the view and hold references into the engine,
  // so they go first, before the members they point at.
  delete view_;
}

void MainWindow::forwardLifecycle(Qt::ApplicationState state) {
  switch (state) {
    case Qt::ApplicationActive:
      engine::sendLifecycleState(messenger_.host(), engine::LifecycleState::resumed);
      break;
    case Qt::ApplicationInactive:
      engine::sendLifecycleState(messenger_.host(), engine::LifecycleState::inactive);
      break;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
      engine::sendLifecycleState(messenger_.host(), engine::LifecycleState::hidden);
      break;
  }
}

}  // namespace tolmira::host

#include <QApplication>
#include <QCommandLineParser>
#include <iostream>

#include "host/main_window.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolmira Support"));
  QApplication::setOrganizationDomain(QStringLiteral("tolmira.com"));

  // TOLMIRA_APP_LIBRARY lets a developer run a freshly built app library.
  const QString appLibrary = qEnvironmentVariableIsSet("TOLMIRA_APP_LIBRARY")
                                 ? qEnvironmentVariable("TOLMIRA_APP_LIBRARY")
                                 : engine::AppLibrary::defaultPath();
  try {
    tolmira::host::MainWindow window(appLibrary);
    window.show();
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::cerr << "Tolmira Support could not start: " << e.what() << '\n';
    return 1;
  }
}

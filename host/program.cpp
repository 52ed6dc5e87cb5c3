#include "host/program.h"

#include <QApplication>
#include <iostream>
#include <string>
#include <vector>

#include "host/bridge/tolmira_host_bridge.h"
#include "host/shell/app_delegate.h"
#include "host/shell/application_shell.h"
#include "host/shell/support_notice.h"
#include "host/shell/system_services.h"
#include "host/shell/termination_signals.h"

namespace tolmira::host {
namespace {

// The person at the computer ended unattended support; the login item does
// not start the program again on this status.
constexpr int kStoppedAtTheComputer = 2;

}  // namespace

int runProgram(int argc, char** argv) {
  SystemServices services(std::vector<std::string>(argv, argv + argc));
  AppDelegate delegate(services.unattendedAccess(), std::cerr);
  if (const auto status = delegate.startUpCheck()) return *status;

  QApplication application(argc, argv);
  QApplication::setApplicationName(QStringLiteral("Tolmira Support"));
  QApplication::setOrganizationDomain(QStringLiteral("tolmira.com"));

  // TOLMIRA_APP_LIBRARY lets a developer run a freshly built app library.
  const QString appLibrary = qEnvironmentVariableIsSet("TOLMIRA_APP_LIBRARY")
                                 ? qEnvironmentVariable("TOLMIRA_APP_LIBRARY")
                                 : engine::AppLibrary::defaultPath();
  const UnattendedStatus unattended = services.unattendedStatus();
  // The host bridge serves the host and frames channels for as long as the window lives.
  const MainWindow::HostServices registerHostServices =
      [&unattended](engine::Messenger::Endpoint& host) -> std::shared_ptr<void> {
    if (!unattended.authorizedRun()) return makeHostBridge(host, unattended);
    // Nobody may be watched unawares: an unattended run shows a notice while
    // a technician is connected. "Stop support" there ends the run as a
    // termination signal does, with the status the login item does not
    // restart, so access stays ended until the next login.
    auto notice = std::make_shared<SupportNotice>([] { QCoreApplication::exit(kStoppedAtTheComputer); });
    return makeHostBridge(host, unattended, makeSupportNoticeWhileActive(std::move(notice)));
  };
  try {
    ApplicationShell shell(delegate, appLibrary, registerHostServices);
    const TerminationSignals quitOnSignal;
    shell.launch();
    return QApplication::exec();
  } catch (const std::exception& e) {
    std::cerr << "Tolmira Support could not start: " << e.what() << '\n';
    return 1;
  }
}

}  // namespace tolmira::host

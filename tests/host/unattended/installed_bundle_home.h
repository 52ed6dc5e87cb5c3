#pragma once
// A throwaway home folder with the program installed the way a user installs
// it (`cmake --install <build> --prefix ~/Applications/Tolmira Support.app`),
// and a recording launchctl in place of the system's: the setting
// TOLMIRA_LAUNCHCTL points the program at it.
//
// The recording launchctl appends each call to `launchctlCalls()` as one line
// "[arg][arg]…", exits with the number in "<verb>.status" (0 when there is
// none), never finishes when "<verb>.hang" exists, and keeps a copy of the
// property list it last bootstrapped as `registeredAgent()` (bootout
// deletes it), so tests can see which registration is in force.
//
// It also starts the installed program as the login item would
// (`launchUnattended`), for tests of whole unattended runs.

#include <QByteArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "tests/host/unattended/temporary_folder.h"

namespace tolmira::testing {

class InstalledBundleHome {
 public:
  // Installs the bundle; throws std::runtime_error when that fails.
  InstalledBundleHome();

  const std::filesystem::path& home() const { return folder_.path(); }
  std::filesystem::path bundle() const { return home() / "Applications" / "Tolmira Support.app"; }
  std::filesystem::path program() const { return bundle() / "bin" / "tolmira-support"; }
  // The launchctl helper shipped in the bundle.
  std::filesystem::path bundledLaunchctl() const { return bundle() / "bin" / "launchctl"; }
  std::filesystem::path agentFile() const;
  std::filesystem::path settingsFile() const;

  // The recording launchctl.
  std::filesystem::path launchctl() const { return launchctlFolder() / "launchctl"; }
  std::string launchctlCalls() const;
  std::optional<std::string> registeredAgent() const;
  void setLaunchctlStatus(const std::string& verb, int status) const;
  void makeLaunchctlHang(const std::string& verb) const;

  // HOME set to this home, no XDG_CONFIG_HOME, TOLMIRA_LAUNCHCTL set to the
  // recording launchctl; DISPLAY only when `display` is given.
  QProcessEnvironment environment(const std::optional<std::string>& display) const;

  struct Result {
    int status = -1;
    QByteArray output;
    QByteArray error;
  };
  // Runs `program` (the installed one by default) and waits for it to exit.
  // Throws std::runtime_error when it does not exit within the limit.
  Result run(const QStringList& arguments, const QProcessEnvironment& environment,
             std::optional<std::filesystem::path> program = std::nullopt,
             std::chrono::milliseconds limit = std::chrono::seconds(30)) const;

  // Starts the installed program with "--unattended", as the login item does.
  std::unique_ptr<QProcess> launchUnattended(const QProcessEnvironment& environment) const;

 private:
  std::filesystem::path launchctlFolder() const { return home() / ".recording-launchctl"; }
  TemporaryFolder folder_;
};

}  // namespace tolmira::testing

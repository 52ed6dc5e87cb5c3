#include "tests/host/unattended/installed_bundle_home.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/host/unattended/text_file.h"

namespace tolmira::testing {
namespace {

constexpr const char* kRecordingLaunchctl = R"(#!/bin/sh
dir=$(dirname "$0")
line=""
for argument; do line="$line[$argument]"; done
printf '%s\n' "$line" >> "$dir/calls"
verb=$1
[ -e "$dir/$verb.hang" ] && exec sleep 3600
status=0
[ -f "$dir/$verb.status" ] && status=$(cat "$dir/$verb.status")
if [ "$status" = 0 ]; then
  case "$verb" in
    bootstrap) cp "$3" "$dir/registered.plist" ;;
    bootout) rm -f "$dir/registered.plist" ;;
  esac
fi
exit "$status"
)";

}  // namespace

InstalledBundleHome::InstalledBundleHome() {
  std::filesystem::create_directories(home() / "Applications");
  QProcess install;
  install.setProcessChannelMode(QProcess::MergedChannels);
  install.start(QStringLiteral(TOLMIRA_CMAKE_COMMAND),
                {QStringLiteral("--install"), QStringLiteral(TOLMIRA_BUILD_DIR), QStringLiteral("--prefix"),
                 QString::fromStdString(bundle().string())});
  if (!install.waitForFinished(120'000) || install.exitStatus() != QProcess::NormalExit || install.exitCode() != 0)
    throw std::runtime_error("cmake --install failed: " + install.readAll().toStdString());

  std::filesystem::create_directories(launchctlFolder());
  std::ofstream(launchctl()) << kRecordingLaunchctl;
  ::chmod(launchctl().c_str(), 0755);
}

std::filesystem::path InstalledBundleHome::agentFile() const {
  return home() / "Library" / "LaunchAgents" / "com.tolmira.support.unattended.plist";
}

std::filesystem::path InstalledBundleHome::settingsFile() const {
  return home() / ".config" / "tolmira-support" / "user-defaults.json";
}

std::string InstalledBundleHome::launchctlCalls() const {
  return readTextFile(launchctlFolder() / "calls").value_or("");
}

std::optional<std::string> InstalledBundleHome::registeredAgent() const {
  return readTextFile(launchctlFolder() / "registered.plist");
}

void InstalledBundleHome::setLaunchctlStatus(const std::string& verb, int status) const {
  std::ofstream(launchctlFolder() / (verb + ".status")) << status;
}

void InstalledBundleHome::makeLaunchctlHang(const std::string& verb) const {
  std::ofstream(launchctlFolder() / (verb + ".hang")) << "";
}

QProcessEnvironment InstalledBundleHome::environment(const std::optional<std::string>& display) const {
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CONFIG_HOME", "XAUTHORITY", "QT_QPA_PLATFORM",
                           "TOLMIRA_LAUNCHCTL", "TOLMIRA_LAUNCHCTL_TIME_LIMIT", "TOLMIRA_APP_LIBRARY"})
    environment.remove(QString::fromLatin1(name));
  environment.insert(QStringLiteral("HOME"), QString::fromStdString(home().string()));
  environment.insert(QStringLiteral("TOLMIRA_LAUNCHCTL"), QString::fromStdString(launchctl().string()));
  if (display) environment.insert(QStringLiteral("DISPLAY"), QString::fromStdString(*display));
  return environment;
}

InstalledBundleHome::Result InstalledBundleHome::run(const QStringList& arguments,
                                                     const QProcessEnvironment& environment,
                                                     std::optional<std::filesystem::path> program,
                                                     std::chrono::milliseconds limit) const {
  QProcess process;
  process.setProcessEnvironment(environment);
  process.setWorkingDirectory(QString::fromStdString(home().string()));
  process.start(QString::fromStdString(program.value_or(this->program()).string()), arguments);
  if (!process.waitForFinished(static_cast<int>(limit.count()))) {
    process.kill();
    process.waitForFinished();
    throw std::runtime_error("the program did not exit in time");
  }
  Result result;
  result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
  result.output = process.readAllStandardOutput();
  result.error = process.readAllStandardError();
  return result;
}

std::unique_ptr<QProcess> InstalledBundleHome::launchUnattended(const QProcessEnvironment& environment) const {
  auto process = std::make_unique<QProcess>();
  process->setProcessEnvironment(environment);
  process->setWorkingDirectory(QString::fromStdString(home().string()));
  process->start(QString::fromStdString(program().string()), {QStringLiteral("--unattended")});
  return process;
}

}  // namespace tolmira::testing

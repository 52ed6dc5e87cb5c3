// launchctl for Linux desktops: the two commands the agent's login item needs,
// on top of the systemd user manager.
//
//   launchctl bootstrap gui/<uid> <plist>   install the agent as a user service
//                                           (and start it when RunAtLoad)
//   launchctl bootout gui/<uid> <plist>     stop and remove that service
//
// An agent limited to graphical sessions becomes a service of systemd's
// graphical-session.target where the session runs that target (GNOME, KDE
// Plasma), and an XDG autostart entry where it does not (Xfce, MATE, LXQt,
// startx): there the target never starts, so the service would not either.
//
// Anything else fails. Exit status 0 on success.

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "os/files/atomic_file.h"
#include "os/files/config_folder.h"
#include "os/files/property_list.h"
#include "tools/launchctl/autostart_entry.h"
#include "tools/launchctl/launch_agent_unit.h"

namespace {

using tolmira::launchctl::LaunchAgent;

constexpr int kUsage = 64;
constexpr int kFailed = 5;
constexpr int kNoSuchService = 3;
constexpr int kAlreadyLoaded = 17;

int usage() {
  std::cerr << "usage: launchctl bootstrap gui/<uid> <plist>\n"
               "       launchctl bootout gui/<uid> <plist>\n";
  return kUsage;
}

// Runs `systemctl --user ...`, its output shown as it comes; true on status 0.
bool systemctl(const QStringList& arguments) {
  QProcess process;
  process.setProcessChannelMode(QProcess::ForwardedChannels);
  process.start(QStringLiteral("systemctl"), QStringList{QStringLiteral("--user")} + arguments);
  if (!process.waitForStarted(-1)) {
    std::cerr << "launchctl: systemctl could not be started: " << process.errorString().toStdString() << '\n';
    return false;
  }
  process.waitForFinished(-1);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

std::filesystem::path unitFolder() { return tolmira::os::userConfigFolder() / "systemd" / "user"; }
std::filesystem::path autostartFolder() { return tolmira::os::userConfigFolder() / "autostart"; }

// The session's systemd user manager has started graphical-session.target.
// No systemctl, or no user manager, is a session without it.
bool graphicalSessionUnderSystemd() {
  QProcess process;
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  process.start(QStringLiteral("systemctl"), {QStringLiteral("--user"), QStringLiteral("is-active"),
                                              QStringLiteral("--quiet"), QStringLiteral("graphical-session.target")});
  if (!process.waitForStarted(-1)) return false;
  process.waitForFinished(-1);
  return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Starts the command on its own, outliving this helper, with nothing of the
// terminal that ran the setup command.
bool startDetached(const std::vector<std::string>& command) {
  QProcess process;
  process.setProgram(QString::fromStdString(command.front()));
  QStringList arguments;
  for (std::size_t i = 1; i < command.size(); ++i) arguments << QString::fromStdString(command[i]);
  process.setArguments(arguments);
  process.setStandardInputFile(QProcess::nullDevice());
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QProcess::nullDevice());
  return process.startDetached();
}

// Ends the keep-alive loops this user runs for `label` (found by their
// command line, which names the label as the loop's $0); each ends its
// program as it goes.
void stopAutostartLoops(const std::string& label) {
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    struct stat owner {};
    if (::stat(entry.path().c_str(), &owner) != 0 || owner.st_uid != ::getuid()) continue;
    std::optional<std::string> bytes;
    try {
      bytes = tolmira::os::readWholeFile(entry.path() / "cmdline");
    } catch (const tolmira::os::FileError&) {
      continue;  // gone meanwhile
    }
    if (!bytes) continue;
    std::vector<std::string> arguments;
    std::size_t start = 0;
    for (std::size_t end; (end = bytes->find('\0', start)) != std::string::npos; start = end + 1)
      arguments.push_back(bytes->substr(start, end - start));
    if (arguments.size() >= 4 && arguments[0] == "/bin/sh" && arguments[1] == "-c" && arguments[3] == label)
      ::kill(std::stoi(name), SIGTERM);
  }
}

int bootstrapAutostart(const LaunchAgent& agent) {
  const std::filesystem::path folder = autostartFolder();
  const std::filesystem::path file = folder / tolmira::launchctl::autostartNameFor(agent.label);
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error) throw tolmira::os::fileError("folder", folder, "created", error);
  tolmira::os::writeFileAtomically(file, tolmira::launchctl::autostartEntryFor(agent), "autostart entry");
  if (agent.runAtLoad && !startDetached(tolmira::launchctl::autostartCommandFor(agent))) {
    std::filesystem::remove(file, error);
    std::cerr << "launchctl: " << agent.label << " could not be started\n";
    return kFailed;
  }
  return 0;
}

LaunchAgent readAgent(const std::filesystem::path& plist) {
  const auto bytes = tolmira::os::readWholeFile(plist, "property list");
  if (!bytes) throw tolmira::launchctl::AgentError("the property list \"" + plist.string() + "\" does not exist");
  try {
    return tolmira::launchctl::launchAgentFrom(tolmira::os::readXmlPropertyList(*bytes));
  } catch (const tolmira::os::PropertyListError& error) {
    throw tolmira::launchctl::AgentError("the property list is not valid: " + std::string(error.what()));
  }
}

// Takes a half-made registration away again.
void forget(const std::string& unit, const std::filesystem::path& file) {
  systemctl({QStringLiteral("disable"), QString::fromStdString(unit)});
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
  systemctl({QStringLiteral("daemon-reload")});
}

int bootstrap(const std::filesystem::path& plist) {
  const LaunchAgent agent = readAgent(plist);
  const std::string unit = tolmira::launchctl::unitNameFor(agent.label);
  const std::filesystem::path folder = unitFolder();
  const std::filesystem::path file = folder / unit;
  std::error_code error;
  if (std::filesystem::exists(file, error) ||
      std::filesystem::exists(autostartFolder() / tolmira::launchctl::autostartNameFor(agent.label), error)) {
    std::cerr << "launchctl: " << agent.label << " is already loaded\n";
    return kAlreadyLoaded;
  }
  if (agent.graphicalSessionOnly && !graphicalSessionUnderSystemd()) return bootstrapAutostart(agent);
  std::filesystem::create_directories(folder, error);
  if (error) throw tolmira::os::fileError("folder", folder, "created", error);
  tolmira::os::writeFileAtomically(file, tolmira::launchctl::unitFileFor(agent), "unit file");

  const QString name = QString::fromStdString(unit);
  const bool registered = systemctl({QStringLiteral("daemon-reload")}) && systemctl({QStringLiteral("enable"), name}) &&
                          (!agent.runAtLoad || systemctl({QStringLiteral("start"), name}));
  if (!registered) {
    forget(unit, file);
    std::cerr << "launchctl: " << agent.label << " could not be started\n";
    return kFailed;
  }
  return 0;
}

// Removes the autostart entry and ends its running loop; false when there
// was none.
bool bootoutAutostart(const LaunchAgent& agent) {
  const std::filesystem::path file = autostartFolder() / tolmira::launchctl::autostartNameFor(agent.label);
  std::error_code error;
  if (!std::filesystem::exists(std::filesystem::symlink_status(file, error))) return false;
  std::filesystem::remove(file, error);
  if (error) throw tolmira::os::fileError("autostart entry", file, "deleted", error);
  stopAutostartLoops(agent.label);
  return true;
}

int bootout(const std::filesystem::path& plist) {
  const LaunchAgent agent = readAgent(plist);
  const std::string unit = tolmira::launchctl::unitNameFor(agent.label);
  const std::filesystem::path file = unitFolder() / unit;
  std::error_code error;
  const bool hadEntry = bootoutAutostart(agent);
  if (!std::filesystem::exists(file, error)) {
    if (hadEntry) return 0;
    std::cerr << "launchctl: " << agent.label << " is not loaded\n";
    return kNoSuchService;
  }
  const QString name = QString::fromStdString(unit);
  const bool stopped = systemctl({QStringLiteral("disable"), QStringLiteral("--now"), name});
  systemctl({QStringLiteral("reset-failed"), name});
  std::filesystem::remove(file, error);
  const bool reloaded = systemctl({QStringLiteral("daemon-reload")});
  if (error) throw tolmira::os::fileError("unit file", file, "deleted", error);
  return stopped && reloaded ? 0 : kFailed;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication application(argc, argv);
  const std::vector<std::string> arguments(argv + 1, argv + argc);
  if (arguments.size() != 3 || (arguments[0] != "bootstrap" && arguments[0] != "bootout")) return usage();
  // Only the graphical domain of the user running this, as that user's
  // systemd manager is the only one reached.
  if (arguments[1] != "gui/" + std::to_string(::getuid())) {
    std::cerr << "launchctl: only the domain gui/" << ::getuid() << " is supported\n";
    return kUsage;
  }
  try {
    return arguments[0] == "bootstrap" ? bootstrap(arguments[2]) : bootout(arguments[2]);
  } catch (const std::exception& error) {
    std::cerr << "launchctl: " << error.what() << '\n';
    return kFailed;
  }
}

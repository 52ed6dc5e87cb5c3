#include "host/unattended/unattended_access.h"

#include <QString>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <system_error>

#include "host/unattended/launch_agent.h"
#include "host/unattended/login_item_registration.h"
#include "os/files/atomic_file.h"
#include "os/files/property_list.h"

namespace tolmira::host {
namespace {

constexpr const char* kInstall = "--install-unattended";
constexpr const char* kRemove = "--remove-unattended";
constexpr const char* kStatus = "--status-unattended";
constexpr const char* kHelp = "--help-unattended";
constexpr const char* kUnattended = "--unattended";
constexpr std::size_t kMaxNameCharacters = 80;

constexpr const char* kHelpText =
    "Tolmira unattended commands:\n"
    "  --install-unattended [--name \"My device\"]\n"
    "  --status-unattended\n"
    "  --remove-unattended\n";

constexpr const char* kMoveToApplications =
    "Move Tolmira Support to Applications and run the setup command from that installed copy.";
constexpr const char* kPermissionsMissing =
    "Open Tolmira Support once and allow Screen Recording and Accessibility before enabling unattended access.";
constexpr const char* kNameRequired = "A device name is required. Use --name \"My Mac\".";
constexpr const char* kRegistrationFailed = "macOS could not register the login startup item.";
constexpr const char* kWaylandUnsupported =
    "This Wayland desktop cannot be shared without a person present. Unattended access works in a GNOME or "
    "wlroots (such as sway) Wayland session, on a Wayland desktop whose screen-sharing portal keeps the "
    "permission, or in an X11 session.";
constexpr const char* kPortalCannotKeep =
    "This desktop's screen-sharing portal cannot keep the permission, so the screen cannot be shared without a "
    "person present. Unattended access works in a GNOME or wlroots (such as sway) Wayland session, or in an X11 "
    "session.";
constexpr const char* kPortalDeclined =
    "Unattended access was not allowed in the desktop's sharing dialog. Run the command again and allow sharing "
    "the screen and remote control there.";

// What unattended access stands on where that is not X11's screen and XTest.
const char* howItWorks(os::DesktopKind desktop) {
  switch (desktop) {
    case os::DesktopKind::gnome:
      return "On this GNOME Wayland session the screen is shared and controlled through GNOME's own screen cast "
             "and remote desktop, with no question asked at login.";
    case os::DesktopKind::wlroots:
      return "On this wlroots Wayland session the screen is shared through screen copy and controlled through "
             "virtual input, with no question asked at login.";
    case os::DesktopKind::portal:
      return "On this Wayland session the screen is shared and controlled through the desktop's screen-sharing "
             "portal, which keeps the permission given in its dialog, with no question asked at login.";
    case os::DesktopKind::x11:
    case os::DesktopKind::unsupportedWayland:
      break;
  }
  return nullptr;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

}  // namespace

std::string UnattendedAccess::normalize(std::string_view text) {
  const QString source = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
  QString joined;
  joined.reserve(source.size());
  bool pendingSpace = false;
  for (const QChar c : source) {
    // QChar::isSpace covers the Unicode separators (Zs, Zl, Zp), the C0
    // white-space controls and U+0085: white space and line breaks.
    if (c.isSpace()) {
      pendingSpace = !joined.isEmpty();
      continue;
    }
    if (pendingSpace) joined.append(u' ');
    pendingSpace = false;
    joined.append(c);
  }
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, joined);
  std::size_t count = 0;
  for (qsizetype boundary = characters.toNextBoundary(); boundary != -1; boundary = characters.toNextBoundary()) {
    if (++count == kMaxNameCharacters) {
      joined.truncate(boundary);
      break;
    }
  }
  return joined.toStdString();
}

std::optional<std::string> UnattendedAccess::commandValue(std::string_view name,
                                                          const std::vector<std::string>& arguments) {
  const std::string option = "--" + std::string(name);
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    if (arguments[i] == option && i + 1 < arguments.size()) return arguments[i + 1];
    if (startsWith(arguments[i], option + "=")) return arguments[i].substr(option.size() + 1);
  }
  return std::nullopt;
}

bool UnattendedAccess::hasArgument(std::string_view flag) const {
  return std::find(system_.arguments.begin(), system_.arguments.end(), flag) != system_.arguments.end();
}

bool UnattendedAccess::managementCommandRequested() const {
  return hasArgument(kInstall) || hasArgument(kRemove) || hasArgument(kStatus) || hasArgument(kHelp);
}

bool UnattendedAccess::unattendedLaunch() const { return hasArgument(kUnattended); }

UnattendedAccess::Stored UnattendedAccess::stored() const {
  return {system_.defaults.boolValue(kEnabledKey).value_or(false), system_.defaults.stringValue(kDeviceNameKey),
          system_.defaults.stringValue(kPortalTokenKey)};
}

std::string UnattendedAccess::storedDeviceName() const { return normalize(stored().deviceName.value_or("")); }

std::string UnattendedAccess::deviceName() const {
  try {
    return storedDeviceName();
  } catch (const os::UserDefaultsError&) {
    return {};  // unreadable settings enable nothing
  }
}

bool UnattendedAccess::authorizedRun() const {
  if (!unattendedLaunch()) return false;
  try {
    const Stored now = stored();
    return now.enabled && !normalize(now.deviceName.value_or("")).empty();
  } catch (const os::UserDefaultsError&) {
    return false;
  }
}

UnattendedError UnattendedAccess::failure(const std::string& message) { return UnattendedError(message); }

std::filesystem::path UnattendedAccess::agentPath() const { return launch_agent::pathIn(system_.folders.home()); }

std::string UnattendedAccess::domain() const { return "gui/" + std::to_string(system_.userId); }

int UnattendedAccess::runLaunchctl(const std::string& verb, bool requireSuccess) {
  const int status = system_.processes.run(system_.launchctl, {verb, domain(), agentPath().string()});
  if (requireSuccess && status != 0) throw failure(kRegistrationFailed);
  return status;
}

void UnattendedAccess::checkLocation() const {
  std::error_code error;
  const bool hasExecutable =
      !system_.bundle.executable().empty() && std::filesystem::is_regular_file(system_.bundle.executable(), error);
  if (!os::isInstalledBundle(system_.bundle.path(), system_.folders.home()) || !hasExecutable)
    throw failure(kMoveToApplications);
}

void UnattendedAccess::install(const std::optional<std::string>& requestedName, os::DesktopKind desktop) {
  checkLocation();
  // Said before the permissions, which such a desktop refuses without saying
  // why.
  if (desktop == os::DesktopKind::unsupportedWayland) throw failure(kWaylandUnsupported);
  // The portal's dialog is the permission there, asked below once nothing
  // else can stop the install.
  const bool throughPortal = desktop == os::DesktopKind::portal;
  if (!throughPortal && (!system_.permissions.screenCaptureAllowed() || !system_.permissions.inputAllowed()))
    throw failure(kPermissionsMissing);

  std::string name = normalize(requestedName.value_or(""));
  if (name.empty()) name = normalize(system_.computerName.read().value_or(""));
  if (name.empty()) throw failure(kNameRequired);

  const std::filesystem::path path = agentPath();
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) throw os::fileError("folder", path.parent_path(), "created", error);
  std::string data;
  try {
    data = launch_agent::propertyList(system_.bundle.executable());
  } catch (const os::PropertyListError&) {
    throw failure("The program's path \"" + system_.bundle.executable().string() +
                  "\" cannot be written into the login item.");
  }

  // What to bring back if the new agent cannot be put in place. Settings that
  // cannot be read stop the install here, before anything is changed.
  const Stored previous = stored();
  std::optional<std::string> previousFile;
  try {
    previousFile = os::readWholeFile(path);
  } catch (const os::FileError&) {
  }
  std::vector<os::DefaultsChange> settings{{kEnabledKey, os::DefaultsValue(true)},
                                           {kDeviceNameKey, os::DefaultsValue(name)}};
  // A permission kept for another desktop is of no use here: not kept.
  settings.emplace_back(kPortalTokenKey,
                        throughPortal ? std::optional<os::DefaultsValue>(keptPortalToken()) : std::nullopt);

  try {
    runLaunchctl("bootout", false);
  } catch (const os::ProcessError&) {
    // The agent is often not loaded; nothing to unload is fine.
  }

  try {
    os::writeFileAtomically(path, data, "login item");
  } catch (const os::FileError&) {
    restore(previous, previousFile, false);
    throw;
  }
  // Stored before the bootstrap: the agent starts at once, and its launch is
  // accepted only once the settings say so.
  try {
    system_.defaults.update(settings);
    runLaunchctl("bootstrap", true);
  } catch (const std::exception&) {
    restore(previous, previousFile, true);
    throw;
  }
}

// The person answers the portal's dialog here; its permission is what the
// unattended runs open their sessions with.
std::string UnattendedAccess::keptPortalToken() {
  const os::PortalGrantAnswer answer =
      system_.askPortal ? system_.askPortal()
                        : os::PortalGrantAnswer{os::PortalGrantAnswer::Outcome::failed, {}, "no desktop portal"};
  switch (answer.outcome) {
    case os::PortalGrantAnswer::Outcome::kept:
      if (!answer.restoreToken.empty()) return answer.restoreToken;
      break;
    case os::PortalGrantAnswer::Outcome::declined:
      throw failure(kPortalDeclined);
    case os::PortalGrantAnswer::Outcome::failed:
      throw failure("The desktop's sharing dialog gave no permission: " + answer.reason +
                    ". Run the command again and allow sharing the screen and remote control there.");
    case os::PortalGrantAnswer::Outcome::notKept:
      break;
  }
  throw failure(kPortalCannotKeep);
}

// Puts back the previous agent file, settings and registration; every error
// here is ignored, so the error that started it is the one reported.
void UnattendedAccess::restore(const Stored& previous, const std::optional<std::string>& previousFile,
                               bool registrationAttempted) {
  // A bootstrap that failed or was stopped may have left part of the new
  // registration behind.
  if (registrationAttempted) {
    try {
      runLaunchctl("bootout", false);
    } catch (const std::exception&) {
    }
  }
  try {
    if (previousFile) {
      os::writeFileAtomically(agentPath(), *previousFile, "login item");
    } else {
      std::error_code ignored;
      std::filesystem::remove(agentPath(), ignored);
    }
  } catch (const std::exception&) {
  }
  try {
    system_.defaults.update(
        {{kEnabledKey, os::DefaultsValue(previous.enabled)},
         {kDeviceNameKey, previous.deviceName ? std::optional<os::DefaultsValue>(*previous.deviceName) : std::nullopt},
         {kPortalTokenKey,
          previous.portalToken ? std::optional<os::DefaultsValue>(*previous.portalToken) : std::nullopt}});
  } catch (const std::exception&) {
  }
  if (previousFile) {
    try {
      runLaunchctl("bootstrap", false);
    } catch (const std::exception&) {
    }
  }
}

void UnattendedAccess::remove() {
  // The login item goes even when the settings cannot be read: a damaged
  // file is exactly when its launches are refused, and it must stop
  // starting them.
  try {
    runLaunchctl("bootout", false);
  } catch (const os::ProcessError&) {
  }
  const std::filesystem::path path = agentPath();
  std::error_code error;
  std::filesystem::remove(path, error);
  if (error) throw os::fileError("login item", path, "deleted", error);
  try {
    system_.defaults.update(
        {{kEnabledKey, std::nullopt}, {kDeviceNameKey, std::nullopt}, {kPortalTokenKey, std::nullopt}});
  } catch (const os::UserDefaultsError&) {
    // Unreadable settings enable nothing and are never overwritten: with the
    // login item gone, unattended access is off. Settings that read but
    // cannot be saved are still a failure.
    try {
      stored();
    } catch (const os::UserDefaultsError&) {
      return;
    }
    throw;
  }
}

int UnattendedAccess::fail(const std::exception& error) {
  system_.error << "Tolmira unattended access error: " << error.what() << '\n' << std::flush;
  return 1;
}

std::optional<int> UnattendedAccess::handleCommandIfPresent() {
  if (hasArgument(kInstall)) {
    try {
      const os::DesktopKind desktop = system_.desktop ? system_.desktop() : os::DesktopKind::x11;
      install(commandValue("name", system_.arguments), desktop);
      system_.output << "Tolmira unattended access is enabled for \"" << deviceName()
                     << "\" and will start at login.\n";
      if (const char* how = howItWorks(desktop)) system_.output << how << '\n';
      system_.output << std::flush;
      return 0;
    } catch (const std::exception& error) {
      return fail(error);
    }
  }
  if (hasArgument(kRemove)) {
    try {
      remove();
      system_.output << "Tolmira unattended access is disabled for this Mac account.\n" << std::flush;
      return 0;
    } catch (const std::exception& error) {
      return fail(error);
    }
  }
  if (hasArgument(kStatus)) {
    try {
      const Stored now = stored();
      const std::string name = normalize(now.deviceName.value_or(""));
      if (now.enabled && !name.empty())
        system_.output << "Tolmira unattended access is enabled for \"" << name << "\".\n";
      else
        system_.output << "Tolmira unattended access is disabled.\n";
      // Whether a portal permission is kept, never the token itself.
      if (now.portalToken && !now.portalToken->empty())
        system_.output << "The desktop's screen-sharing portal keeps the permission for unattended runs.\n";
      if (const auto registration = describeLoginItemRegistration(system_.configFolder))
        system_.output << *registration << '\n';
      system_.output << std::flush;
      return 0;
    } catch (const std::exception& error) {
      // Settings that cannot be read are reported, not taken for "disabled".
      return fail(error);
    }
  }
  if (hasArgument(kHelp)) {
    system_.output << kHelpText << std::flush;
    return 0;
  }
  return std::nullopt;
}

}  // namespace tolmira::host

#pragma once
// Deployment settings of the relay client: where to enroll and the web
// Origin the relay expects. Read from an INI file, each overridable from the
// environment; see docs/relay-settings.md.

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tolmira {

inline constexpr std::string_view kDefaultEnrollUrl = "https://localhost:4052/v2/enroll";
inline constexpr std::string_view kDefaultOrigin = "https://localhost:4052";

struct RelaySettings {
  std::string enrollUrl{kDefaultEnrollUrl};
  std::string origin{kDefaultOrigin};
};

// A setting that cannot work. Text form: "RelaySettingsException: <message>".
class RelaySettingsError : public std::runtime_error {
 public:
  explicit RelaySettingsError(const std::string& message) : std::runtime_error("RelaySettingsException: " + message) {}
};

// Looks a variable up; nothing when it is unset.
using EnvironmentLookup = std::function<std::optional<std::string>(const char* name)>;
EnvironmentLookup processEnvironment();

// "$XDG_CONFIG_HOME/tolmira-support/relay.ini" (XDG_CONFIG_HOME defaults to ~/.config).
std::string defaultRelaySettingsPath();

// "/etc/tolmira-support/relay.ini": the deployment's settings for every user
// of the computer, written by a package or an administrator.
std::string systemRelaySettingsPath();

// Keys "enroll_url" and "origin" of `configFile` (a missing file is fine),
// each replaced by TOLMIRA_ENROLL_URL / TOLMIRA_ORIGIN when those are set and
// not empty; a key missing there comes from `systemFile` (when given), and
// the defaults fill what is left. Does not validate.
RelaySettings loadRelaySettings(const std::string& configFile, const EnvironmentLookup& environment,
                                const std::string& systemFile = {});

// Fails with RelaySettingsError unless the enrollment URL is an https URL and
// the origin an https origin (scheme, host and optional port, nothing else).
void validateRelaySettings(const RelaySettings& settings);

}  // namespace tolmira

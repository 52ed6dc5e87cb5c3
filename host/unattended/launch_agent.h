#pragma once
// The login item: a launch agent property list in the user's
// Library/LaunchAgents folder that starts the program with "--unattended".

#include <filesystem>
#include <string>

namespace tolmira::host::launch_agent {

inline constexpr const char* kLabel = "com.tolmira.support.unattended";

// "<home>/Library/LaunchAgents/com.tolmira.support.unattended.plist"
std::filesystem::path pathIn(const std::filesystem::path& home);

// The agent's XML property list for `executable`. Throws
// os::PropertyListError when the path cannot be written as XML.
std::string propertyList(const std::filesystem::path& executable);

}  // namespace tolmira::host::launch_agent

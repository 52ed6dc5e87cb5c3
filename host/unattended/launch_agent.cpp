#include "host/unattended/launch_agent.h"

#include "os/files/property_list.h"

namespace tolmira::host::launch_agent {

std::filesystem::path pathIn(const std::filesystem::path& home) {
  return home / "Library" / "LaunchAgents" / (std::string(kLabel) + ".plist");
}

std::string propertyList(const std::filesystem::path& executable) {
  using os::PropertyList;
  const PropertyList agent{PropertyList::Dictionary{
      {"Label", {std::string(kLabel)}},
      {"ProgramArguments", {PropertyList::Array{{executable.string()}, {std::string("--unattended")}}}},
      {"RunAtLoad", {true}},
      // Restarted whenever it exits; only in graphical login sessions.
      {"KeepAlive", {true}},
      {"ProcessType", {std::string("Interactive")}},
      {"LimitLoadToSessionType", {std::string("Aqua")}},
  }};
  return os::writeXmlPropertyList(agent);
}

}  // namespace tolmira::host::launch_agent

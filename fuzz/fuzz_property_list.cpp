// Feeds arbitrary files to the launchctl helper's reading of a login item:
// the XML property-list reader, then the agent checks and the service file.
// Only PropertyListError and AgentError may come out; an accepted agent's
// service file names its program, and writing a list read from XML and
// reading it again gives the same text.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "os/files/property_list.h"
#include "tools/launchctl/launch_agent_unit.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tolmira;
  os::PropertyList list;
  try {
    list = os::readXmlPropertyList(std::string_view(reinterpret_cast<const char*>(data), size));
  } catch (const os::PropertyListError&) {
    return 0;
  }
  try {
    const std::string written = os::writeXmlPropertyList(list);
    if (os::writeXmlPropertyList(os::readXmlPropertyList(written)) != written) std::abort();
  } catch (const os::PropertyListError&) {
    // Text that XML 1.0 cannot carry (read from character references) is refused on writing.
  }
  try {
    const launchctl::LaunchAgent agent = launchctl::launchAgentFrom(list);
    const std::string unit = launchctl::unitFileFor(agent);
    if (agent.programArguments.empty() || unit.find("\nExecStart=\"") == std::string::npos) std::abort();
    // One line per setting: nothing the agent says can add a line of its own.
    std::size_t lines = 0;
    for (char c : unit) lines += c == '\n';
    const std::size_t expected = 13 + (agent.graphicalSessionOnly ? 3 : 0) + (agent.keepAlive ? 2 : 0);
    if (lines != expected) std::abort();
  } catch (const launchctl::AgentError&) {
  }
  return 0;
}

#include "os/files/desktop_entry.h"

#include <algorithm>

namespace tolmira::os::desktop_entry {
namespace {

void checkValue(const std::string& value) {
  if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return c < 0x20 || c == 0x7f; }))
    throw EntryError("a desktop entry value cannot hold a control character");
}

// A string value: the entry's only escape is the backslash.
std::string stringValue(const std::string& value) {
  checkValue(value);
  std::string out;
  for (char c : value) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string execArgument(const std::string& argument) {
  checkValue(argument);
  // Inside the quotes " ` $ \ take a backslash; "%" starts a field code and
  // is doubled. The result is then a string value, whose own escaping
  // doubles every backslash once more.
  std::string quoted = "\"";
  for (char c : argument) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    if (c == '%') quoted += '%';
    quoted += c;
  }
  quoted += '"';
  return stringValue(quoted);
}

std::string launcherText(const Launcher& launcher) {
  std::string exec;
  for (const auto& argument : launcher.command) exec += (exec.empty() ? "" : " ") + execArgument(argument);
  std::string text = "[Desktop Entry]\nType=Application\nVersion=1.0\nName=" + stringValue(launcher.name) + "\n";
  if (!launcher.comment.empty()) text += "Comment=" + stringValue(launcher.comment) + "\n";
  text += "Exec=" + exec + "\n";
  if (!launcher.icon.empty()) text += "Icon=" + stringValue(launcher.icon.string()) + "\n";
  text += "Terminal=false\n";
  for (const auto& [key, value] : launcher.extra) text += key + "=" + stringValue(value) + "\n";
  return text;
}

}  // namespace tolmira::os::desktop_entry

#pragma once
// Desktop entries (the freedesktop launcher files): a program's command line
// written so that the desktop runs exactly these arguments, whatever
// characters the paths hold.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace tolmira::os::desktop_entry {

// An argument that cannot be written into an entry (a control character).
class EntryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct Launcher {
  std::string name;
  std::string comment;
  std::vector<std::string> command;  // the program first, an absolute path
  std::filesystem::path icon;        // empty: none
  // Further "Key=value" lines, written as given after the standard ones.
  std::vector<std::pair<std::string, std::string>> extra;
};

// One argument of the Exec key: double-quoted, with the characters the
// entry's quoting and string escapes would read made literal.
std::string execArgument(const std::string& argument);

// The whole "[Desktop Entry]" group of an application launcher.
// Throws EntryError when a value holds a control character.
std::string launcherText(const Launcher& launcher);

}  // namespace tolmira::os::desktop_entry

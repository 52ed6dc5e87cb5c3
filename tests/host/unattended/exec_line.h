#pragma once
// Reads a desktop entry's Exec value back into the arguments a desktop runs:
// the string escapes first, then the quoting, then "%%" as a literal "%".
// Tests use it to check that an entry runs exactly the command meant.

#include <cstring>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace tolmira::testing {

inline std::vector<std::string> execArguments(const std::string& value) {
  std::string text;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      text += value[i];
      continue;
    }
    const char next = value[++i];
    text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
  }
  std::vector<std::string> arguments;
  std::string current;
  bool quoted = false;
  bool started = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '\\' && i + 1 < text.size() && std::strchr("\"`$\\", text[i + 1]))
        current += text[++i];
      else if (c == '"')
        quoted = false;
      else
        current += c;
    } else if (c == '"') {
      quoted = started = true;
    } else if (c == ' ') {
      if (started) arguments.push_back(current);
      current.clear();
      started = false;
    } else {
      current += c;
      started = true;
    }
  }
  if (started) arguments.push_back(current);
  for (auto& argument : arguments) {
    std::string out;
    for (std::size_t i = 0; i < argument.size(); ++i) {
      out += argument[i];
      if (argument[i] == '%' && i + 1 < argument.size() && argument[i + 1] == '%') ++i;
    }
    argument = out;
  }
  return arguments;
}

// The value of `key` in an entry's text.
inline std::optional<std::string> entryValue(const std::string& entry, const std::string& key) {
  std::istringstream lines(entry);
  for (std::string line; std::getline(lines, line);)
    if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  return std::nullopt;
}

}  // namespace tolmira::testing

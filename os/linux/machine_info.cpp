#include "os/linux/machine_info.h"

namespace tolmira::os {
namespace {

// Shell-style value: quoted parts and bare parts may follow each other.
std::optional<std::string> unquote(std::string_view raw) {
  std::string value;
  std::size_t i = 0;
  while (i < raw.size()) {
    const char c = raw[i];
    if (c == '\'') {
      const std::size_t end = raw.find('\'', i + 1);
      if (end == std::string_view::npos) return std::nullopt;
      value.append(raw.substr(i + 1, end - i - 1));
      i = end + 1;
    } else if (c == '"') {
      ++i;
      for (;;) {
        if (i >= raw.size()) return std::nullopt;
        if (raw[i] == '"') {
          ++i;
          break;
        }
        if (raw[i] == '\\' && i + 1 < raw.size()) ++i;
        value.push_back(raw[i++]);
      }
    } else if (c == '\\') {
      if (i + 1 < raw.size()) value.push_back(raw[i + 1]);
      i += 2;
    } else if (c == ' ' || c == '\t' || c == '#') {
      break;  // an unquoted blank ends the value; the rest is a comment
    } else {
      value.push_back(c);
      ++i;
    }
  }
  return value;
}

}  // namespace

std::optional<std::string> machineInfoValue(std::string_view text, std::string_view key) {
  std::optional<std::string> found;
  while (!text.empty()) {
    const std::size_t newline = text.find('\n');
    std::string_view line = text.substr(0, newline);
    text = newline == std::string_view::npos ? std::string_view() : text.substr(newline + 1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != '=') continue;
    found = unquote(line.substr(key.size() + 1));
  }
  return found;
}

}  // namespace tolmira::os

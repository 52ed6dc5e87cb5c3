#pragma once
// Reads one variable of /etc/machine-info: lines of KEY=VALUE in shell
// syntax, where VALUE may be quoted with "…" or '…' and uses backslash
// escapes inside double quotes or bare.

#include <optional>
#include <string>
#include <string_view>

namespace tolmira::os {

// The value of the last assignment to `key`, unquoted; nothing when absent
// or unreadable.
std::optional<std::string> machineInfoValue(std::string_view text, std::string_view key);

}  // namespace tolmira::os

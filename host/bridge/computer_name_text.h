#pragma once
// The computer name as the app library shows it.

#include <optional>
#include <string>

namespace tolmira::host {

// The name without white space or line breaks at either end (Unicode ones
// included); the fallback name when nothing is left.
std::string deviceNameFrom(const std::optional<std::string>& stored);

}  // namespace tolmira::host

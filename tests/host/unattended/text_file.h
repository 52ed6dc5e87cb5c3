#pragma once
// A whole file as text, or nothing when it cannot be read.

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

namespace tolmira::testing {

inline std::optional<std::string> readTextFile(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), {});
}

}  // namespace tolmira::testing

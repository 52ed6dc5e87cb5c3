#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "app/services/sha256.h"

namespace tolmira::testing {

std::vector<std::uint8_t> patternBytes(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  std::uint32_t x = 2463534242u ^ seed;
  for (auto& byte : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

void writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write test file " + path);
}

std::vector<std::uint8_t> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read test file " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string sha256Hex(const std::vector<std::uint8_t>& bytes) {
  Sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

std::vector<std::string> leftoverDownloads(const std::string& directory) {
  std::vector<std::string> found;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(directory)) {
    // A dropped download is renamed aside before it is deleted: that counts too.
    if (entry.path().string().find(".tolmira-download") != std::string::npos) found.push_back(entry.path().string());
  }
  return found;
}

}  // namespace tolmira::testing

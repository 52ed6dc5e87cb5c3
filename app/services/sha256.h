#pragma once
// SHA-256 as lower-case hexadecimal, the form in which file digests travel.

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

namespace tolmira {

// Digest of data that arrives in pieces.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void update(std::span<const std::uint8_t> data);
  // The digest of everything added so far; the hasher is spent afterwards.
  std::string finishHex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Reads the whole file. Throws std::filesystem::filesystem_error when it
// cannot be opened or read.
std::string sha256HexOfFile(const std::string& path);

// Exactly 64 lower-case hexadecimal digits.
bool isSha256Hex(std::string_view text);

}  // namespace tolmira

#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

namespace tolmira {

// Bytes from the operating system's cryptographically secure generator
// (OpenSSL's RAND_bytes). Throws std::runtime_error if it cannot deliver.
std::vector<unsigned char> secureRandomBytes(std::size_t count);

// RFC 4648 base64url: "-" and "_" instead of "+" and "/".
std::string base64UrlEncode(std::span<const unsigned char> bytes, bool padded);

}  // namespace tolmira

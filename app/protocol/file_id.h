#pragma once

#include <string_view>

namespace tolmira::protocol {

// A file transfer's identifier: exactly 32 characters of the base64url
// alphabet (A-Z a-z 0-9 - _).
bool isValidFileId(std::string_view fileId);

}  // namespace tolmira::protocol

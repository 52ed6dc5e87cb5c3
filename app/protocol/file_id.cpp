#include "app/protocol/file_id.h"

#include <algorithm>

#include "app/protocol/protocol_constants.h"

namespace tolmira::protocol {
namespace {

// Plain ASCII ranges: the locale must not widen the alphabet.
bool isBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

bool isValidFileId(std::string_view fileId) {
  return fileId.size() == kFileIdLength && std::all_of(fileId.begin(), fileId.end(), isBase64UrlCharacter);
}

}  // namespace tolmira::protocol

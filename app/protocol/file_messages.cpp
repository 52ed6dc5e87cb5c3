#include "app/protocol/file_messages.h"

#include <algorithm>

#include "app/protocol/file_id.h"
#include "app/protocol/json_members.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"
#include "app/protocol/unicode_text.h"

namespace tolmira::protocol {
namespace {

constexpr std::string_view kForbiddenCharacters = "\\/:*?\"<>|";

// All forbidden characters are ASCII, and no byte of a multi-byte UTF-8
// sequence is, so names can be checked and cleaned byte by byte.
bool isForbidden(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || kForbiddenCharacters.find(c) != std::string_view::npos;
}

}  // namespace

bool isSha256Hex(std::string_view text) {
  return text.size() == 64 &&
         std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> cleanOutgoingFileName(std::string_view name) {
  if (!isValidUtf8(name)) return std::nullopt;
  std::string replaced(name);
  std::replace_if(replaced.begin(), replaced.end(), isForbidden, '_');
  std::string cleaned = trimUnicodeWhitespace(replaced);
  if (cleaned.empty() || cleaned.size() > kMaxFileNameBytes) return std::nullopt;
  return cleaned;
}

bool isAcceptableIncomingFileName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.size() <= kMaxFileNameBytes &&
         std::none_of(name.begin(), name.end(), isForbidden);
}

std::string checkOutgoingOffer(std::string_view name, std::string_view sha256, std::int64_t size) {
  if (size < 1 || size > kMaxFileBytes) throw ProtocolException("file must be between 1 byte and 1 GiB");
  if (!isSha256Hex(sha256)) throw ProtocolException("file SHA-256 is invalid");
  std::optional<std::string> cleaned = cleanOutgoingFileName(name);
  if (!cleaned) throw ProtocolException("file name is invalid");
  return std::move(*cleaned);
}

IncomingFileOffer readFileOffer(const Json& payload) {
  const std::string* id = stringMember(payload, "id");
  const std::string* name = stringMember(payload, "name");
  const Json* sizeMember = member(payload, "size");
  const std::int64_t size = sizeMember != nullptr ? int64Value(*sizeMember).value_or(0) : 0;
  const std::string* sha256 = stringMember(payload, "sha256");
  if (id == nullptr || !isValidFileId(*id) || name == nullptr || !isAcceptableIncomingFileName(*name) || size < 1 ||
      size > kMaxFileBytes || sha256 == nullptr || !isSha256Hex(*sha256)) {
    throw ProtocolException("invalid incoming file offer");
  }
  return {*id, *name, size, *sha256};
}

FileCompletion readFileCompletion(const Json& payload) {
  const std::string* id = stringMember(payload, "id");
  const Json* size = member(payload, "size");
  const std::string* sha256 = stringMember(payload, "sha256");
  if (id == nullptr || size == nullptr || !size->is_number_integer() || sha256 == nullptr)
    throw ProtocolException("invalid file completion");
  return {*id, int64Value(*size), *sha256};
}

std::string readFileCancellation(const Json& payload) {
  const std::string* id = stringMember(payload, "id");
  if (id == nullptr) throw ProtocolException("invalid file cancellation");
  return *id;
}

const std::string* fileAnswerId(const Json& payload) { return stringMember(payload, "id"); }

}  // namespace tolmira::protocol

#include "app/services/file_transfers/partial_download_name.h"

#include <algorithm>

#include "app/services/secure_random.h"

namespace tolmira {
namespace {

constexpr std::size_t kRandomCharacters = 16;
constexpr std::size_t kRandomBytes = 12;  // 16 base64url characters

bool isBase64UrlCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string folderOf(const std::string& path) {
  const auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string newPartialDownloadPath(const std::string& destinationPath) {
  const std::string random = base64UrlEncode(secureRandomBytes(kRandomBytes), /*padded=*/false);
  const std::string folder = folderOf(destinationPath);
  return (folder == "/" ? std::string() : folder) + "/." + random + std::string(kPartialDownloadSuffix);
}

bool isPartialDownloadName(std::string_view fileName) {
  if (fileName.size() != 1 + kRandomCharacters + kPartialDownloadSuffix.size() || fileName.front() != '.' ||
      !fileName.ends_with(kPartialDownloadSuffix))
    return false;
  const std::string_view random = fileName.substr(1, kRandomCharacters);
  return std::all_of(random.begin(), random.end(), isBase64UrlCharacter);
}

}  // namespace tolmira

#pragma once
// The names of our partial downloads: short hidden files of our own beside
// the destination, ".<16 random characters>.tolmira-download". A name of
// our own (not the destination's name with a suffix) fits any destination
// name the file system allows, and the fixed form lets a later start tell
// our leftovers from anybody else's files.

#include <string>
#include <string_view>

namespace tolmira {

inline constexpr std::string_view kPartialDownloadSuffix = ".tolmira-download";

// A fresh name in the folder of `destinationPath`.
std::string newPartialDownloadPath(const std::string& destinationPath);

// Whether a file name (no folder) has exactly the form newPartialDownloadPath makes.
bool isPartialDownloadName(std::string_view fileName);

// The folder part of a path ("." when it has none).
std::string folderOf(const std::string& path);

}  // namespace tolmira

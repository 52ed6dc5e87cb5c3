#pragma once
// Whole-file reads and replacements. A replacement is written beside the file
// and renamed over it, so readers see the old bytes or the new, never a mix,
// and a failure leaves the old file as it was.

#include <filesystem>
#include <optional>
#include <string>

#include "os/file_error.h"

namespace tolmira::os {

// The file's bytes; nothing when it does not exist. Throws FileError when it
// exists but cannot be read (a folder in its place, no permission, …).
std::optional<std::string> readWholeFile(const std::filesystem::path& path, const std::string& what = "file");

// Replaces (or creates) the file with `bytes`; its folder must exist.
// Throws FileError, leaving the old file untouched.
void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes, const std::string& what = "file");

// The same for a file that may hold a secret: readable and writable by its
// owner only (0600), whatever the umask, from the first byte on.
void writePrivateFileAtomically(const std::filesystem::path& path, const std::string& bytes,
                                const std::string& what = "file");

// Creates the file with `bytes` and the permission bits `mode` (the umask does
// not apply), only if nothing is at `path`, not even a dangling link. Returns
// the system's reason on failure; a file it began is taken away again.
std::error_code createNewFile(const std::filesystem::path& path, const std::string& bytes, unsigned mode);

}  // namespace tolmira::os

#pragma once
// File-system failures as std::filesystem::filesystem_error, carrying what
// was attempted, the path and the system's reason.

#include <string>

namespace tolmira {

// `error` is an errno value.
[[noreturn]] void throwFileError(const char* what, const std::string& path, int error);

}  // namespace tolmira

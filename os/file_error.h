#pragma once
// A failed file operation, described as one sentence for the person at the
// terminal: what could not be done, to which file, and the system's reason.

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

namespace tolmira::os {

class FileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `The file "<path>" could not be <action>: <reason>.`
FileError fileError(const std::string& what, const std::filesystem::path& path, const std::string& action,
                    std::error_code reason);

}  // namespace tolmira::os

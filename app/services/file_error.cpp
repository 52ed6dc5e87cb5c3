#include "app/services/file_error.h"

#include <filesystem>
#include <system_error>

namespace tolmira {

void throwFileError(const char* what, const std::string& path, int error) {
  throw std::filesystem::filesystem_error(what, path, std::error_code(error, std::generic_category()));
}

}  // namespace tolmira

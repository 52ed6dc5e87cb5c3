#include "app/services/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app/services/file_error.h"

namespace tolmira {

ReadOnlyFile::ReadOnlyFile(std::string path)
    : path_(std::move(path)), fd_(::open(path_.c_str(), O_RDONLY | O_CLOEXEC)) {
  if (fd_ < 0) throwFileError("cannot open file", path_, errno);
  ::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL);
}

ReadOnlyFile::~ReadOnlyFile() { ::close(fd_); }

std::size_t ReadOnlyFile::read(std::span<std::uint8_t> buffer) {
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t n = ::read(fd_, buffer.data() + filled, buffer.size() - filled);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError("cannot read file", path_, errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

std::int64_t ReadOnlyFile::currentLength() const {
  struct stat status {};
  if (::fstat(fd_, &status) != 0) throwFileError("cannot read file length", path_, errno);
  return static_cast<std::int64_t>(status.st_size);
}

}  // namespace tolmira

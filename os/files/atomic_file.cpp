#include "os/files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tolmira::os {
namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes now, reporting the error a deferred write may only show here.
  bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }

 private:
  int fd_;
};

bool writeAll(int fd, const std::string& bytes) {
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

FileError fileError(const std::string& what, const std::filesystem::path& path, const std::string& action,
                    std::error_code reason) {
  std::string message = reason.message();
  return FileError("The " + what + " \"" + path.string() + "\" could not be " + action + ": " + message + ".");
}

std::optional<std::string> readWholeFile(const std::filesystem::path& path, const std::string& what) {
  Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) {
    if (errno == ENOENT) return std::nullopt;
    throw fileError(what, path, "read", lastError());
  }
  std::string bytes;
  char buffer[16384];
  for (;;) {
    const ssize_t got = ::read(file.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      throw fileError(what, path, "read", lastError());
    }
    if (got == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return bytes;
}

namespace {

// Writes beside `path` with the permission bits `mode`, then renames over it.
void replaceFile(const std::filesystem::path& path, const std::string& bytes, const std::string& what, mode_t mode) {
  std::string pattern = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
  Descriptor file(::mkostemp(pattern.data(), O_CLOEXEC));
  if (file.get() < 0) throw fileError(what, path, "saved", lastError());
  const std::filesystem::path temporary = pattern;
  auto fail = [&](std::error_code reason) {
    ::unlink(temporary.c_str());
    return fileError(what, path, "saved", reason);
  };
  if (::fchmod(file.get(), mode) != 0 || !writeAll(file.get(), bytes) || ::fsync(file.get()) != 0) {
    const std::error_code reason = lastError();
    throw fail(reason);
  }
  if (!file.close()) throw fail(lastError());
  if (::rename(temporary.c_str(), path.c_str()) != 0) throw fail(lastError());
}

}  // namespace

void writeFileAtomically(const std::filesystem::path& path, const std::string& bytes, const std::string& what) {
  // Readable by the owner and the group and others like any file the user
  // makes (the umask still applies), not only the temporary's 0600.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  replaceFile(path, bytes, what, 0666 & ~mask);
}

void writePrivateFileAtomically(const std::filesystem::path& path, const std::string& bytes, const std::string& what) {
  replaceFile(path, bytes, what, 0600);
}

std::error_code createNewFile(const std::filesystem::path& path, const std::string& bytes, unsigned mode) {
  Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (file.get() < 0) return lastError();
  if (::fchmod(file.get(), static_cast<mode_t>(mode)) != 0 || !writeAll(file.get(), bytes) ||
      ::fsync(file.get()) != 0 || !file.close()) {
    const std::error_code reason = lastError();
    ::unlink(path.c_str());
    return reason;
  }
  return {};
}

}  // namespace tolmira::os

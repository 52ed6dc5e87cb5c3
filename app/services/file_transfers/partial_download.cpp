#include "app/services/file_transfers/partial_download.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/services/file_error.h"
#include "app/services/file_transfers/partial_download_name.h"

namespace tolmira {
namespace {

// A clash with an existing name is all but impossible with 96 random bits;
// a few tries make it impossible in practice.
constexpr int kCreateAttempts = 4;

}  // namespace

PartialDownload::PartialDownload(const std::string& destinationPath, std::weak_ptr<FileWorker> worker)
    : worker_(std::move(worker)) {
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts && fd_ < 0 && error == EEXIST; ++attempt) {
    tempPath_ = newPartialDownloadPath(destinationPath);
    // Created exclusively: we only ever write to a file this download made.
    fd_ = ::open(tempPath_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0) error = errno;
  }
  if (fd_ < 0) {
    owned_ = false;  // never created, so there is nothing of ours to delete
    throwFileError("cannot create file", tempPath_, error);
  }
  struct stat status {};
  if (::fstat(fd_, &status) != 0) {
    const int statError = errno;
    ::close(std::exchange(fd_, -1));
    ::unlink(tempPath_.c_str());
    owned_ = false;
    throwFileError("cannot create file", tempPath_, statError);
  }
  device_ = status.st_dev;
  inode_ = status.st_ino;
  // Advisory: a file system without locks still gets the download.
  ::flock(fd_, LOCK_EX | LOCK_NB);
}

PartialDownload::~PartialDownload() {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
  if (owned_) discard();
}

void PartialDownload::discard() noexcept {
  const auto worker = worker_.lock();
  try {
    if (worker) {
      // Deleting a large file can take long (the file system frees every block).
      worker->runDetached(
          [path = tempPath_, device = device_, inode = inode_] { deleteIfSameFile(path, device, inode); });
      return;
    }
  } catch (...) {
  }
  deleteIfSameFile(tempPath_, device_, inode_);
}

void PartialDownload::append(std::span<const std::uint8_t> data) {
  if (fd_ < 0) throwFileError("cannot write file", tempPath_, EBADF);
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError("cannot write file", tempPath_, errno);
    }
    data = data.subspan(static_cast<std::size_t>(n));
    written_ += n;
  }
  if (written_ - handedToDisk_ >= kWritebackWindowBytes) {
    // Starts the disk on this window without waiting for it.
    ::sync_file_range(fd_, handedToDisk_, written_ - handedToDisk_, SYNC_FILE_RANGE_WRITE);
    handedToDisk_ = written_;
  }
}

void PartialDownload::flush() {
  if (fd_ < 0) throwFileError("cannot flush file", tempPath_, EBADF);
  // Some file systems report a failed write only here.
  if (::fsync(fd_) != 0) throwFileError("cannot flush file", tempPath_, errno);
}

std::size_t PartialDownload::readAt(std::int64_t offset, std::span<std::uint8_t> buffer) const {
  if (fd_ < 0) throwFileError("cannot read file", tempPath_, EBADF);
  std::size_t filled = 0;
  while (filled < buffer.size()) {
    const ssize_t n = ::pread(fd_, buffer.data() + filled, buffer.size() - filled,
                              static_cast<off_t>(offset + static_cast<std::int64_t>(filled)));
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      throwFileError("cannot read file", tempPath_, errno);
    }
    filled += static_cast<std::size_t>(n);
  }
  return filled;
}

void PartialDownload::publish(const std::string& destinationPath) {
  if (fd_ < 0 || !owned_) throwFileError("cannot rename file", tempPath_, EBADF);
  struct stat named {};
  if (::lstat(tempPath_.c_str(), &named) != 0) throwFileError("cannot rename file", tempPath_, errno);
  // Something replaced our file under its name: that is not what was verified.
  if (named.st_dev != device_ || named.st_ino != inode_) throwFileError("cannot rename file", tempPath_, ESTALE);
  if (std::rename(tempPath_.c_str(), destinationPath.c_str()) != 0) {
    throw std::filesystem::filesystem_error("cannot rename file", tempPath_, destinationPath,
                                            std::error_code(errno, std::generic_category()));
  }
  owned_ = false;
  // The data was flushed before it was verified; closing can no longer lose any.
  ::close(std::exchange(fd_, -1));
}

void deleteIfSameFile(const std::string& path, dev_t device, ino_t inode) noexcept {
  struct stat named {};
  if (::lstat(path.c_str(), &named) != 0) return;
  if (named.st_dev != device || named.st_ino != inode) return;
  ::unlink(path.c_str());
}

}  // namespace tolmira

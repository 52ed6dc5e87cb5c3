#include "app/services/file_transfers/partial_download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <utility>

#include "app/services/file_error.h"

namespace tolmira {

PartialDownload::PartialDownload(std::string tempPath, std::weak_ptr<FileWorker> worker)
    : tempPath_(std::move(tempPath)), worker_(std::move(worker)) {
  // A stale file from an earlier attempt is replaced. Creating exclusively
  // afterwards means we write only to a file this download created.
  if (::unlink(tempPath_.c_str()) != 0 && errno != ENOENT) throwFileError("cannot delete file", tempPath_, errno);
  fd_ = ::open(tempPath_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd_ < 0) {
    owned_ = false;  // never created, so there is nothing of ours to delete
    throwFileError("cannot create file", tempPath_, errno);
  }
}

PartialDownload::PartialDownload(PartialDownload&& other) noexcept
    : tempPath_(std::move(other.tempPath_)),
      worker_(std::move(other.worker_)),
      fd_(std::exchange(other.fd_, -1)),
      owned_(std::exchange(other.owned_, false)),
      written_(other.written_),
      handedToDisk_(other.handedToDisk_) {}

PartialDownload::~PartialDownload() {
  closeQuietly();
  if (owned_) discard();
}

void PartialDownload::discard() noexcept {
  // Renamed aside at once, so the name is free for a new download right away.
  static unsigned discarded = 0;
  const std::string aside = tempPath_ + ".discarded-" + std::to_string(::getpid()) + "-" + std::to_string(++discarded);
  if (::rename(tempPath_.c_str(), aside.c_str()) != 0) {
    ::unlink(tempPath_.c_str());
    return;
  }
  const auto worker = worker_.lock();
  try {
    if (worker) {
      worker->runDetached([aside] { ::unlink(aside.c_str()); });
      return;
    }
  } catch (...) {
  }
  ::unlink(aside.c_str());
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

void PartialDownload::finish() {
  if (fd_ < 0) throwFileError("cannot close file", tempPath_, EBADF);
  const int fd = std::exchange(fd_, -1);
  // Some file systems report a failed write only here.
  const int flushError = ::fsync(fd) == 0 ? 0 : errno;
  const int closeError = ::close(fd) == 0 ? 0 : errno;
  if (flushError != 0) throwFileError("cannot flush file", tempPath_, flushError);
  if (closeError != 0 && closeError != EINTR) throwFileError("cannot close file", tempPath_, closeError);
}

void PartialDownload::moveInto(const std::string& destinationPath) {
  if (fd_ >= 0) throwFileError("cannot rename unfinished file", tempPath_, EBUSY);
  if (std::rename(tempPath_.c_str(), destinationPath.c_str()) != 0) {
    throw std::filesystem::filesystem_error("cannot rename file", tempPath_, destinationPath,
                                            std::error_code(errno, std::generic_category()));
  }
  owned_ = false;
}

void PartialDownload::closeQuietly() noexcept {
  if (fd_ >= 0) ::close(std::exchange(fd_, -1));
}

}  // namespace tolmira

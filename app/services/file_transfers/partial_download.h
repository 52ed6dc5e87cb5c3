#pragma once
// The temporary file an incoming transfer is written to. It owns that file:
// unless moved into place, it is deleted when the download is dropped, so no
// failure path, cancellation or discard can leave it behind.
//
// Data is handed to the disk as it arrives, a window at a time, without
// waiting for it, so little is left for the final flush. Deleting a large
// file can take long (the file system frees every block), so a dropped file
// is first renamed aside, at once, and deleted by the file worker.

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/services/file_worker.h"

namespace tolmira {

class PartialDownload {
 public:
  static constexpr std::int64_t kWritebackWindowBytes = std::int64_t{2} << 20;

  // Replaces whatever is at `tempPath` with a new, empty file open for
  // writing. Throws std::filesystem::filesystem_error.
  // `worker` deletes the file once dropped; when it is gone, the file is
  // deleted in place.
  PartialDownload(std::string tempPath, std::weak_ptr<FileWorker> worker);
  ~PartialDownload();
  PartialDownload(PartialDownload&& other) noexcept;
  PartialDownload& operator=(PartialDownload&&) = delete;
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  const std::string& tempPath() const { return tempPath_; }

  // Appends all of `data`, or throws.
  void append(std::span<const std::uint8_t> data);
  // Flushes the data to disk and closes the file, reporting any failure of
  // either, so a file that was not fully written is never taken as complete.
  // Blocking: meant for the file worker.
  void finish();
  // Renames the finished file to `destinationPath`. The rename replaces an
  // existing file in one step, so a failure leaves the old file untouched.
  // Blocking (replacing a large file frees its blocks): meant for the worker.
  void moveInto(const std::string& destinationPath);

 private:
  void closeQuietly() noexcept;
  void discard() noexcept;

  std::string tempPath_;
  std::weak_ptr<FileWorker> worker_;
  int fd_ = -1;
  bool owned_ = true;  // false once moved into place or moved from
  std::int64_t written_ = 0;
  std::int64_t handedToDisk_ = 0;  // where the data not yet handed to the disk starts
};

}  // namespace tolmira

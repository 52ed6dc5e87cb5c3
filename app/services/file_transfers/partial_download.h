#pragma once
// The temporary file an incoming transfer is written to. It owns that file:
// unless moved into place, it is deleted when the download is dropped, so no
// failure path, cancellation or discard can leave it behind.
//
// Data is handed to the disk as it arrives, a window at a time, so at most
// two windows are waiting for the disk when the last chunk has come and the
// final flush stays short however large the file is.

#include <cstdint>
#include <span>
#include <string>

namespace tolmira {

class PartialDownload {
 public:
  static constexpr std::int64_t kWritebackWindowBytes = std::int64_t{2} << 20;

  // Replaces whatever is at `tempPath` with a new, empty file open for
  // writing. Throws std::filesystem::filesystem_error.
  explicit PartialDownload(std::string tempPath);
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
  void finish();
  // Renames the finished file to `destinationPath`. The rename replaces an
  // existing file in one step, so a failure leaves the old file untouched.
  void moveInto(const std::string& destinationPath);

 private:
  void closeQuietly() noexcept;
  // Starts writing the window that just filled and waits for the one before.
  void writeBack(std::int64_t windowEnd);

  std::string tempPath_;
  int fd_ = -1;
  bool owned_ = true;  // false once moved into place or moved from
  std::int64_t written_ = 0;
  std::int64_t handedToDisk_ = 0;  // the start of the window not yet handed over
};

}  // namespace tolmira

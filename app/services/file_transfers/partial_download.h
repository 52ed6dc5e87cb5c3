#pragma once
// The temporary file an incoming transfer is written to. It owns that file:
// unless moved into place, it is deleted when the download is dropped, so no
// failure path, cancellation or discard can leave it behind.

#include <cstdint>
#include <span>
#include <string>

namespace tolmira {

class PartialDownload {
 public:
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

  std::string tempPath_;
  int fd_ = -1;
  bool owned_ = true;  // false once moved into place or moved from
};

}  // namespace tolmira

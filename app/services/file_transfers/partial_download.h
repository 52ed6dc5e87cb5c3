#pragma once
// The temporary file an incoming transfer is written to, under a short name
// of our own beside the destination. It owns that file: unless published, it
// is deleted when the last holder drops it, so no failure path, cancellation
// or discard can leave it behind.
//
// The file is read for its digest and moved into place through what was
// written, never by looking its name up again: the descriptor stays open
// until the end, and the name is renamed only while it still names our
// file. Whatever else appears under the name is left alone.
//
// Data is handed to the disk as it arrives, a window at a time, without
// waiting for it, so little is left for the final flush. The blocking steps
// (flush, reading for the digest, publishing, deleting) are meant for the
// file worker; the object is shared with the worker's jobs, so a job that
// outlives its caller's interest still has what it touches.

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "app/services/file_worker.h"

namespace tolmira {

class PartialDownload {
 public:
  static constexpr std::int64_t kWritebackWindowBytes = std::int64_t{2} << 20;

  // Creates a new, empty file beside `destinationPath`, open for writing and
  // reading, and locked, so that a sweep of leftovers by another run of the
  // app passes it by. Throws std::filesystem::filesystem_error.
  // `worker` deletes the file once dropped; when it is gone, the file is
  // deleted in place.
  PartialDownload(const std::string& destinationPath, std::weak_ptr<FileWorker> worker);
  ~PartialDownload();
  PartialDownload(const PartialDownload&) = delete;
  PartialDownload& operator=(const PartialDownload&) = delete;

  const std::string& tempPath() const { return tempPath_; }

  // Appends all of `data`, or throws.
  void append(std::span<const std::uint8_t> data);
  // Flushes the data to disk, reporting any failure, so a file that was not
  // fully written is never taken as complete. Blocking.
  void flush();
  // Reads from `offset` into `buffer` from the file written; returns the
  // number of bytes read, 0 at its end. Blocking.
  std::size_t readAt(std::int64_t offset, std::span<std::uint8_t> buffer) const;
  // Renames the file to `destinationPath`, provided its name still names the
  // file written; the rename replaces an existing file in one step, so a
  // failure leaves the old file untouched. Blocking (replacing a large file
  // frees its blocks).
  void publish(const std::string& destinationPath);

 private:
  void discard() noexcept;

  std::string tempPath_;
  std::weak_ptr<FileWorker> worker_;
  int fd_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
  bool owned_ = true;  // false once published
  std::int64_t written_ = 0;
  std::int64_t handedToDisk_ = 0;  // where the data not yet handed to the disk starts
};

// Deletes `path` if it still names the file `device`/`inode`; anything else
// found there is left alone. Never fails.
void deleteIfSameFile(const std::string& path, dev_t device, ino_t inode) noexcept;

}  // namespace tolmira

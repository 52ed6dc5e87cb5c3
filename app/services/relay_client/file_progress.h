#pragma once
// Byte counts of files on their way, for progress bars. The customer's words
// about a transfer stay the `file` events' texts; these only measure.

#include <algorithm>
#include <cstdint>
#include <string>

namespace tolmira {

enum class FileProgressStage { sending, receiving, verifying };

struct FileProgress {
  std::string id;
  std::string name;
  FileProgressStage stage = FileProgressStage::sending;
  std::int64_t done = 0;
  std::int64_t total = 0;
  // The last report of this file: sent, saved, failed, cancelled or dropped.
  bool finished = false;
};

// Reports a count once it moved on by a hundredth (at least 1 MiB), so a
// 1 GiB file makes about a hundred reports, not sixteen thousand.
class ProgressThrottle {
 public:
  explicit ProgressThrottle(std::int64_t total) : step_(std::max<std::int64_t>(total / 100, std::int64_t{1} << 20)) {}
  bool due(std::int64_t done) {
    if (done - last_ < step_) return false;
    last_ = done;
    return true;
  }

 private:
  std::int64_t step_;
  std::int64_t last_ = 0;
};

}  // namespace tolmira

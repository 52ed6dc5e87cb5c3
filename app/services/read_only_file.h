#pragma once
// A file read from start to end: the customer's file being sent, a file being
// hashed. Errors are std::filesystem::filesystem_error carrying the path and
// the system's reason.

#include <cstdint>
#include <span>
#include <string>

namespace tolmira {

class ReadOnlyFile {
 public:
  explicit ReadOnlyFile(std::string path);
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Fills `buffer` from the current position unless the file ends first;
  // returns the number of bytes read, 0 at the end of the file.
  std::size_t read(std::span<std::uint8_t> buffer);
  // The file's length now, which may differ from what was announced.
  std::int64_t currentLength() const;

 private:
  std::string path_;
  int fd_;
};

}  // namespace tolmira

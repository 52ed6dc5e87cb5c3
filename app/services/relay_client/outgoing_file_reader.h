#pragma once
// Reads the customer's file for sending, one chunk at a time. Errors are
// std::filesystem::filesystem_error carrying the path and the system's reason.

#include <cstdint>
#include <span>
#include <string>

namespace tolmira {

class OutgoingFileReader {
 public:
  explicit OutgoingFileReader(std::string path);
  ~OutgoingFileReader();
  OutgoingFileReader(const OutgoingFileReader&) = delete;
  OutgoingFileReader& operator=(const OutgoingFileReader&) = delete;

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

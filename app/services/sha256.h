#pragma once
// SHA-256 as lower-case hexadecimal, the form in which file digests travel.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "engine/async/task.h"
#include "engine/scheduler.h"

namespace tolmira {

// Digest of data that arrives in pieces.
class Sha256Hasher {
 public:
  Sha256Hasher();
  ~Sha256Hasher();
  Sha256Hasher(const Sha256Hasher&) = delete;
  Sha256Hasher& operator=(const Sha256Hasher&) = delete;

  void update(std::span<const std::uint8_t> data);
  // The digest of everything added so far; the hasher is spent afterwards.
  std::string finishHex();

 private:
  struct Context;
  std::unique_ptr<Context> context_;
};

// Reads the whole file. Throws std::filesystem::filesystem_error when it
// cannot be opened or read.
std::string sha256HexOfFile(const std::string& path);

// How much sha256HexOfFileInSlices reads between two turns of the event loop:
// a few milliseconds of hashing.
inline constexpr std::size_t kHashSliceBytes = std::size_t{4} << 20;

// sha256HexOfFile on the event loop: after every `sliceBytes` read, the loop
// runs whatever else is due before the hashing goes on, so even a 1 GiB file
// never holds it for long.
// `onSlice`, when given, hears the bytes read so far after every slice; a
// failure it raises ends the hashing with that failure.
engine::Task<std::string> sha256HexOfFileInSlices(engine::Scheduler& scheduler, std::string path,
                                                  std::size_t sliceBytes = kHashSliceBytes,
                                                  std::function<void(std::int64_t hashed)> onSlice = {});

}  // namespace tolmira

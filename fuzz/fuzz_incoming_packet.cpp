// Feeds arbitrary frames to the checks of received binary packets. Only
// ProtocolException may come out. An accepted chunk must describe the frame
// exactly: encoding it again gives the same bytes.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>

#include "app/protocol/binary_packet.h"
#include "app/protocol/file_id.h"
#include "app/protocol/incoming_packet.h"
#include "app/protocol/protocol_constants.h"
#include "app/protocol/protocol_exception.h"

namespace {

using tolmira::protocol::checkIncomingPacket;
using tolmira::protocol::encodeFileChunkPacket;
using tolmira::protocol::IncomingFileChunk;
using tolmira::protocol::isValidFileId;
using tolmira::protocol::kMaxFileChunkData;
using tolmira::protocol::ProtocolException;

// A sequence already seen, so both sides of the regression check are reached.
constexpr std::int64_t kLastSequence = 1000;

void checkChunk(std::span<const std::uint8_t> frame, const IncomingFileChunk& chunk, std::int64_t last) {
  if (last != chunk.sequence || chunk.sequence <= kLastSequence) __builtin_trap();
  if (chunk.data.data() != frame.data() + 56 || chunk.data.size() != frame.size() - 56) __builtin_trap();

  const bool encodable = isValidFileId(chunk.fileId) && chunk.data.size() <= kMaxFileChunkData &&
                         chunk.offset <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  if (!encodable) return;
  const auto again =
      encodeFileChunkPacket(chunk.fileId, static_cast<std::int64_t>(chunk.offset), chunk.data, chunk.sequence);
  if (!std::equal(again.begin(), again.end(), frame.begin(), frame.end())) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> frame(data, size);
  std::int64_t last = kLastSequence;
  std::optional<IncomingFileChunk> chunk;
  try {
    chunk = checkIncomingPacket(frame, last);
  } catch (const ProtocolException& error) {
    // A regressed sequence is never recorded.
    if (error.message() == "binary sequence regressed" && last != kLastSequence) __builtin_trap();
    return 0;
  }
  checkChunk(frame, *chunk, last);
  return 0;
}

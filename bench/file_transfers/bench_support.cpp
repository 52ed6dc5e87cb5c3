#include "bench_support.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <variant>
#include <vector>

#include "app/services/sha256.h"

namespace tolmira::bench {
namespace {

std::int64_t statusField(const std::string& field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field + ":", 0) == 0) {
      std::istringstream value(line.substr(field.size() + 1));
      std::int64_t kilobytes = 0;
      value >> kilobytes;
      return kilobytes * 1024;
    }
  }
  throw std::runtime_error("no " + field + " in /proc/self/status");
}

}  // namespace

void DiscardingRelayLink::sendControl(std::string_view type, protocol::Json payload) {
  if (type == "file.offer") lastOfferId = payload["id"].get<std::string>();
  ++nextSequence_;
}

void DiscardingRelayLink::sendFileChunk(std::string_view fileId, std::int64_t offset,
                                        std::span<const std::uint8_t> data) {
  const auto packet = protocol::encodeFileChunkPacket(fileId, offset, data, nextSequence_++);
  if (packet.empty()) throw std::logic_error("empty packet");
  ++chunksSent;
}

void DiscardingRelayLink::emitEvent(RelayEvent event) {
  if (!onFileEvent) return;
  if (const auto* offer = std::get_if<relay_event::FileOffer>(&event)) onFileEvent(offer->text);
  if (const auto* notice = std::get_if<relay_event::FileNotice>(&event)) onFileEvent(notice->text);
}

std::int64_t currentRssBytes() { return statusField("VmRSS"); }
std::int64_t peakRssBytes() { return statusField("VmHWM"); }

void resetPeakRss() {
  // "5" resets the peak resident set size of the process (Linux 4.0 and later).
  std::ofstream("/proc/self/clear_refs") << "5";
}

std::string writeTestFile(const std::string& path, std::int64_t bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  Sha256Hasher hasher;
  std::vector<std::uint64_t> block((1 << 20) / sizeof(std::uint64_t));
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::int64_t written = 0; written < bytes;) {
    for (auto& word : block) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      word = x;
    }
    const auto length = std::min<std::int64_t>(bytes - written, std::int64_t(block.size() * sizeof(std::uint64_t)));
    const std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(block.data()),
                                              static_cast<std::size_t>(length));
    out.write(reinterpret_cast<const char*>(piece.data()), length);
    hasher.update(piece);
    written += length;
  }
  if (!out.flush()) throw std::runtime_error("cannot write " + path);
  return hasher.finishHex();
}

}  // namespace tolmira::bench

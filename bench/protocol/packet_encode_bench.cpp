// Building a packet should cost little more than copying its payload once:
// encoding a 16 MiB video frame is measured against a bare copy of the same
// bytes into a freshly allocated buffer of the packet's size. Goal: the
// encoder within 1.3 times the bare copy.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/protocol/binary_packet.h"
#include "app/protocol/protocol_constants.h"

namespace tolmira::protocol {
namespace {

// The largest video frame, filled so that no page is shared or left untouched.
const std::vector<std::uint8_t>& largestFrame() {
  static const std::vector<std::uint8_t> frame = [] {
    std::vector<std::uint8_t> filled(kMaxVideoFrameBytes);
    for (std::size_t i = 0; i < filled.size(); ++i) filled[i] = static_cast<std::uint8_t>(i * 31);
    return filled;
  }();
  return frame;
}

void BM_EncodeVideoFrame16MiB(benchmark::State& state) {
  const auto& frame = largestFrame();
  std::int64_t sequence = 0;
  for (auto _ : state) {
    auto packet = encodeBinaryPacket(PacketKind::videoFrame, frame, ++sequence);
    benchmark::DoNotOptimize(packet.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_EncodeVideoFrame16MiB)->Unit(benchmark::kMicrosecond);

// The floor: one allocation of the packet's size and one copy of the frame.
void BM_CopyVideoFrame16MiB(benchmark::State& state) {
  const auto& frame = largestFrame();
  for (auto _ : state) {
    auto packet = std::make_unique_for_overwrite<std::uint8_t[]>(kPacketHeaderBytes + frame.size());
    std::memcpy(packet.get() + kPacketHeaderBytes, frame.data(), frame.size());
    benchmark::DoNotOptimize(packet.get());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(frame.size()));
}
BENCHMARK(BM_CopyVideoFrame16MiB)->Unit(benchmark::kMicrosecond);

void BM_EncodeFileChunk64KiB(benchmark::State& state) {
  const std::vector<std::uint8_t> data(largestFrame().begin(), largestFrame().begin() + kMaxFileChunkData);
  const std::string fileId(kFileIdLength, 'A');
  std::int64_t sequence = 0;
  for (auto _ : state) {
    auto packet = encodeFileChunkPacket(fileId, 0, data, ++sequence);
    benchmark::DoNotOptimize(packet.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(data.size()));
}
BENCHMARK(BM_EncodeFileChunk64KiB);

}  // namespace
}  // namespace tolmira::protocol

// The cost of one 4 MiB picture on its way from the host's event sink through
// the messenger, the frames channel and the host bridge's picture stream to
// the relay client's sendFrame, which copies it once into a video packet.
// The "copies" counter counts pictures whose bytes arrived at another address
// than they were sent from: the channel path itself should make none.

#include <benchmark/benchmark.h>

#include <cstring>
#include <optional>
#include <span>

#include "app/platform/method_channel_host_bridge.h"
#include "contract/host_channel.h"
#include "engine/channels/event_channel.h"
#include "engine/testing/virtual_scheduler.h"

namespace {

constexpr std::size_t kPictureBytes = 4 << 20;
constexpr std::size_t kPacketHeaderBytes = 16;

class SinkKeeper : public engine::StreamHandler {
 public:
  std::optional<engine::PlatformError> onListen(const engine::Value&, engine::EventSink eventSink) override {
    sink = eventSink;
    return std::nullopt;
  }
  void onCancel(const engine::Value&) override { sink.reset(); }
  std::optional<engine::EventSink> sink;
};

// Stands in for the relay client's sendFrame: one copy into a packet buffer
// behind a packet header, as its packet encoder does.
class PacketEncoderStandIn {
 public:
  PacketEncoderStandIn() { packet_.reserve(kPacketHeaderBytes + kPictureBytes); }
  void sendFrame(std::span<const std::uint8_t> frame) {
    packet_.resize(kPacketHeaderBytes + frame.size());
    std::memcpy(packet_.data() + kPacketHeaderBytes, frame.data(), frame.size());
    benchmark::DoNotOptimize(packet_.data());
  }

 private:
  engine::Bytes packet_;
};

struct Pipeline {
  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::EventChannelSource frames{messenger.host(), tolmira::contract::kFramesChannel};
  SinkKeeper host;
  tolmira::MethodChannelHostBridge bridge{messenger.app()};
  Pipeline() { frames.setStreamHandler(&host); }
  ~Pipeline() { frames.setStreamHandler(nullptr); }
};

// Makes a picture outside the timed part: the host has its picture before it
// sends it, and filling 4 MiB is not the channel's cost.
engine::Bytes makePicture(benchmark::State& state) {
  state.PauseTiming();
  engine::Bytes picture(kPictureBytes, 0x5A);
  picture[0] = 0xFF;
  picture[1] = 0xD8;
  state.ResumeTiming();
  return picture;
}

void runPictures(benchmark::State& state, bool withSendFrame) {
  Pipeline pipeline;
  PacketEncoderStandIn relay;
  const std::uint8_t* received = nullptr;
  auto onPicture = [&](const engine::Bytes& picture) {
    received = picture.data();
    if (withSendFrame) relay.sendFrame(picture);
  };
  auto subscription = pipeline.bridge.frames().listen(onPicture);
  pipeline.scheduler.runUntilIdle();
  if (!pipeline.host.sink) {
    state.SkipWithError("the frames channel did not listen");
    return;
  }
  std::int64_t copies = 0;
  for (auto _ : state) {
    engine::Bytes picture = makePicture(state);
    const std::uint8_t* sent = picture.data();
    pipeline.host.sink->success(std::move(picture));
    pipeline.scheduler.runUntilIdle();
    if (received != sent) ++copies;
  }
  if (withSendFrame) state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPictureBytes));
  state.counters["copies"] = benchmark::Counter(static_cast<double>(copies));
}

// Sink to listener: the channel path alone.
void BM_FramesChannelPicture(benchmark::State& state) { runPictures(state, false); }
BENCHMARK(BM_FramesChannelPicture)->Unit(benchmark::kMicrosecond);

// Sink to sendFrame's packet: the whole way, with its one copy.
void BM_FramesChannelPictureToPacket(benchmark::State& state) { runPictures(state, true); }
BENCHMARK(BM_FramesChannelPictureToPacket)->Unit(benchmark::kMicrosecond);

// The one copy on its own, for comparison.
void BM_PacketCopyOnly(benchmark::State& state) {
  PacketEncoderStandIn relay;
  engine::Bytes picture(kPictureBytes, 0x5A);
  for (auto _ : state) relay.sendFrame(picture);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(kPictureBytes));
}
BENCHMARK(BM_PacketCopyOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

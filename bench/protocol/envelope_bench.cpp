// Control envelopes encoded and decoded per second: a typical small message
// (pointer input), a 16 KiB chat, and a hostile payload with many members,
// whose cost must grow linearly with the member count.

#include <benchmark/benchmark.h>

#include <string>

#include "app/protocol/control_envelope.h"

namespace tolmira::protocol {
namespace {

ControlEnvelope inputMessage() {
  return ControlEnvelope("input", "a3f1c9e2-5b7d-4e8a-9c0f-1d2e3f4a5b6c", 1234,
                         Json{{"action", "mouseMove"}, {"x", 0.4321}, {"y", 0.8765}});
}

ControlEnvelope chatMessage() {
  return ControlEnvelope("chat", "a3f1c9e2-5b7d-4e8a-9c0f-1d2e3f4a5b6c", 42, Json{{"text", std::string(16384, 'c')}});
}

std::string manyMembersText(int members) {
  std::string payload;
  for (int i = 0; i < members; ++i) payload += (i ? ",\"m" : "\"m") + std::to_string(i) + "\":" + std::to_string(i);
  return R"({"v":2,"type":"status","session_id":"S1","sequence":1,"payload":{)" + payload + "}}";
}

void encodeMessage(benchmark::State& state, const ControlEnvelope& envelope) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    std::string text = envelope.encode();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["text_bytes"] = static_cast<double>(bytes);
}

void decodeText(benchmark::State& state, const std::string& text) {
  for (auto _ : state) {
    ControlEnvelope decoded = ControlEnvelope::decode(text);
    benchmark::DoNotOptimize(decoded.sequence);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["text_bytes"] = static_cast<double>(text.size());
}

void decodeMessage(benchmark::State& state, const ControlEnvelope& envelope) { decodeText(state, envelope.encode()); }

void BM_EncodeInput(benchmark::State& state) { encodeMessage(state, inputMessage()); }
void BM_DecodeInput(benchmark::State& state) { decodeMessage(state, inputMessage()); }
void BM_EncodeChat16KiB(benchmark::State& state) { encodeMessage(state, chatMessage()); }
void BM_DecodeChat16KiB(benchmark::State& state) { decodeMessage(state, chatMessage()); }
void BM_DecodeManyMembers(benchmark::State& state) {
  decodeText(state, manyMembersText(static_cast<int>(state.range(0))));
  state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_EncodeInput);
BENCHMARK(BM_DecodeInput);
BENCHMARK(BM_EncodeChat16KiB);
BENCHMARK(BM_DecodeChat16KiB);
BENCHMARK(BM_DecodeManyMembers)->RangeMultiplier(10)->Range(100, 100000)->Complexity(benchmark::oN);

}  // namespace
}  // namespace tolmira::protocol

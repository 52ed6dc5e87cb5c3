#pragma once
// What the file transfer measurements share: a relay link that discards what
// it is given, the process's memory figures, and the test file.

#include <cstdint>
#include <functional>
#include <string>

#include "app/services/file_transfers/relay_link.h"

namespace tolmira::bench {

// Open for ever, never full; builds every chunk packet as the real client
// does, then drops it. Calls `onFileEvent` with each file event's text.
class DiscardingRelayLink final : public RelayLink {
 public:
  explicit DiscardingRelayLink(engine::Scheduler& scheduler) : scheduler_(scheduler) {}

  bool isOpen() const override { return true; }
  std::int64_t connectionId() const override { return 1; }
  bool hasRoomToSend() const override { return true; }
  std::uint64_t bytesHandedOver() const override { return 0; }
  bool hasWrittenOut(std::uint64_t) const override { return true; }
  void sendControl(std::string_view type, protocol::Json payload) override;
  void sendFileChunk(std::string_view fileId, std::int64_t offset, std::span<const std::uint8_t> data) override;
  void emitEvent(RelayEvent event) override;
  void reportProgress(FileProgress) override {}
  engine::Scheduler& scheduler() override { return scheduler_; }

  std::function<void(const std::string&)> onFileEvent;
  std::string lastOfferId;
  std::int64_t chunksSent = 0;

 private:
  engine::Scheduler& scheduler_;
  std::int64_t nextSequence_ = 0;
};

// Resident set size now, and its peak since the last resetPeakRss, in bytes.
std::int64_t currentRssBytes();
std::int64_t peakRssBytes();
void resetPeakRss();

// Writes `bytes` of pseudo-random data to `path`; returns its SHA-256.
std::string writeTestFile(const std::string& path, std::int64_t bytes);

}  // namespace tolmira::bench

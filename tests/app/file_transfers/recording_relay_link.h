#pragma once
// A relay link that records what the file transfers send and report, with a
// switch for the socket being open.

#include <cstdint>
#include <string>
#include <vector>

#include "app/services/file_transfers/relay_link.h"

namespace tolmira::testing {

class RecordingRelayLink final : public RelayLink {
 public:
  struct Control {
    std::string type;
    protocol::Json payload;
    std::int64_t sequence;
  };
  struct Chunk {
    std::string fileId;
    std::int64_t offset;
    std::vector<std::uint8_t> data;
    std::int64_t sequence;
    std::int64_t sentAtMicros;
  };

  explicit RecordingRelayLink(engine::Scheduler& scheduler) : scheduler_(scheduler) {}

  bool isOpen() const override { return open; }
  std::int64_t connectionId() const override { return connection; }
  bool hasRoomToSend() const override { return room; }
  std::uint64_t bytesHandedOver() const override { return handedOver_; }
  bool hasWrittenOut(std::uint64_t count) const override { return handedOver_ - unwritten_ >= count; }
  void sendControl(std::string_view type, protocol::Json payload) override;
  void sendFileChunk(std::string_view fileId, std::int64_t offset, std::span<const std::uint8_t> data) override;
  void emitEvent(RelayEvent event) override { events.push_back(std::move(event)); }
  void reportProgress(FileProgress report) override { progress.push_back(std::move(report)); }
  engine::Scheduler& scheduler() override { return scheduler_; }

  std::vector<std::string> controlTypes() const;
  std::vector<std::string> fileTexts() const;
  const Control& lastControl() const { return controls.back(); }

  // Lets everything held back by holdWrites leave.
  void drain() { unwritten_ = 0; }

  bool open = true;
  std::int64_t connection = 1;
  bool room = true;         // the socket holds no more than its bound
  bool holdWrites = false;  // what is sent stays in the socket until drain()
  std::vector<Control> controls;
  std::vector<Control> refusedControls;  // attempted while closed
  std::vector<Chunk> chunks;
  std::vector<RelayEvent> events;
  std::vector<FileProgress> progress;

 private:
  engine::Scheduler& scheduler_;
  void handOver(std::uint64_t bytes);

  std::int64_t nextSequence_ = 0;
  std::uint64_t handedOver_ = 0;
  std::uint64_t unwritten_ = 0;
};

}  // namespace tolmira::testing

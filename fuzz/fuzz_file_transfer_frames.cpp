// Drives the message dispatcher and the file transfers together with a
// sequence of received frames: offers, the customer's answers, chunks,
// completions, cancellations, the technician leaving and raw text, with the
// files in a temporary folder. A broken rule ends the "connection" as the
// relay client does (partial downloads discarded, the session started over).
//
// Checked after every input: no partial download is left behind, and every
// file saved holds exactly the bytes that were offered for it (content is
// derived from the size, so a saved file can be checked on its own).

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "app/protocol/session_protocol.h"
#include "app/services/file_transfers/file_transfers.h"
#include "app/services/relay_client/dispatch/message_dispatcher.h"
#include "app/services/sha256.h"
#include "engine/testing/run_task.h"

namespace {

using namespace tolmira;
using protocol::Json;

constexpr const char* kSession = "fuzz-session";
const std::array<std::string, 3> kIds = {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA", "b-b_bbbbbbbbbbbbbbbbbbbbbbbbbbbb",
                                         "short"};
const std::array<std::string, 4> kDestinations = {"a.bin", "b.bin", "A.BIN", ".AAAAAAAAAAAAAAAA.tolmira-download"};

std::vector<std::uint8_t> contentOfSize(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  std::uint32_t x = 2463534242u ^ static_cast<std::uint32_t>(size);
  for (auto& byte : bytes) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    byte = static_cast<std::uint8_t>(x);
  }
  return bytes;
}

std::string digestOf(const std::vector<std::uint8_t>& bytes) {
  Sha256Hasher hasher;
  hasher.update(bytes);
  return hasher.finishHex();
}

const std::string& folder() {
  static const std::string made = [] {
    char pattern[] = "/tmp/fuzz_file_transfer_frames-XXXXXX";
    if (::mkdtemp(pattern) == nullptr) __builtin_trap();
    return std::string(pattern);
  }();
  return made;
}

class NullLink final : public RelayLink {
 public:
  explicit NullLink(engine::Scheduler& scheduler) : scheduler_(scheduler) {}
  bool isOpen() const override { return open; }
  std::int64_t connectionId() const override { return 1; }
  bool hasRoomToSend() const override { return true; }
  std::uint64_t bytesHandedOver() const override { return 0; }
  bool hasWrittenOut(std::uint64_t) const override { return true; }
  void sendControl(std::string_view, Json) override {
    if (!open) throw std::runtime_error("relay is not connected");
  }
  void sendFileChunk(std::string_view, std::int64_t, std::span<const std::uint8_t>) override {}
  void emitEvent(RelayEvent) override {}
  void reportProgress(FileProgress) override {}
  engine::Scheduler& scheduler() override { return scheduler_; }
  bool open = true;

 private:
  engine::Scheduler& scheduler_;
};

class NullTarget final : public DispatchTarget {
 public:
  void technicianConnected() override {}
  void technicianDisconnected() override {}
  void acknowledged(std::int64_t) override {}
  void streamConfigured(const protocol::StreamSettings&) override {}
  void emitEvent(RelayEvent) override {}
};

// Reads the fuzzer's bytes as small numbers, zero once they run out.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return at_ >= size_; }
  std::uint8_t byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint32_t number(int bytes) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value = (value << 8) | byte();
    return value;
  }
  std::string text(std::size_t most) {
    const std::size_t length = std::min<std::size_t>(byte() % (most + 1), size_ - std::min(at_, size_));
    std::string taken(reinterpret_cast<const char*>(data_ + at_), length);
    at_ += length;
    return taken;
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

class Session {
 public:
  Session() : link_(scheduler_), files_(std::make_unique<FileTransfers>(link_)), dispatcher_(target_, *files_) {
    dispatcher_.startSession(kSession);
  }

  ~Session() {
    files_.reset();
    scheduler_.runAllTimers();
  }

  void step(Reader& in) {
    const std::size_t id = in.byte() % kIds.size();
    switch (in.byte() % 10) {
      case 0:
        offer(id, in);
        break;
      case 1:
        accept(id, in);
        break;
      case 2:
        chunk(id, in);
        break;
      case 3:
        complete(id, in);
        break;
      case 4:
        receive("file.cancel", Json{{"id", kIds[id]}});
        break;
      case 5:
        receive("technician.disconnected", Json::object());
        break;
      case 6:
        run(files_->rejectFile(kIds[id]));
        break;
      case 7:
        handle(dispatcher_.handleText(in.text(200)), false);
        break;
      case 8:
        link_.open = !link_.open;
        break;
      default:
        scheduler_.advance(engine::Micros(std::int64_t{in.number(2)} * 1000));
        break;
    }
  }

 private:
  void offer(std::size_t id, Reader& in) {
    const std::size_t size = 1 + in.number(3) % 200000;
    sizes_[id] = size;
    const auto content = contentOfSize(size);
    std::string name = in.byte() % 2 ? in.text(40) : "file.bin";
    receive("file.offer", Json{{"id", kIds[id]}, {"name", name}, {"size", size}, {"sha256", digestOf(content)}});
    received_[id] = 0;
  }

  void accept(std::size_t id, Reader& in) {
    std::string destination = folder() + "/" + kDestinations[in.byte() % kDestinations.size()];
    if (in.byte() % 4 == 0) {
      // A temporary file in use, if there is one.
      for (const auto& entry : std::filesystem::directory_iterator(folder()))
        if (entry.path().string().find(".tolmira-download") != std::string::npos) destination = entry.path().string();
    }
    if (run(files_->acceptFile(kIds[id], destination))) received_[id] = 0;
  }

  void chunk(std::size_t id, Reader& in) {
    const std::size_t size = sizes_[id];
    const auto content = contentOfSize(std::max<std::size_t>(size, 1));
    std::size_t offset = in.byte() % 4 == 0 ? in.number(3) : received_[id];
    // Our own encoder refuses more than a chunk; longer data is the unit tests' case.
    const std::size_t length = 1 + in.number(3) % protocol::kMaxFileChunkData;
    std::vector<std::uint8_t> data(length);
    for (std::size_t i = 0; i < length; ++i) data[i] = offset + i < content.size() ? content[offset + i] : 0;
    const std::int64_t sequence = in.byte() % 16 == 0 ? sequence_ : ++sequence_;
    std::vector<std::uint8_t> packet;
    try {
      packet = protocol::encodeFileChunkPacket(kIds[id], static_cast<std::int64_t>(offset), data, sequence);
    } catch (const protocol::ProtocolException&) {
      return;  // our own encoder refuses an id the gateway's packets cannot carry
    }
    if (handle(dispatcher_.handleBinary(std::move(packet)), true)) received_[id] = offset + length;
  }

  void complete(std::size_t id, Reader& in) {
    std::size_t size = sizes_[id];
    std::string digest = digestOf(contentOfSize(std::max<std::size_t>(size, 1)));
    if (in.byte() % 4 == 0) size += 1;
    if (in.byte() % 4 == 0) digest[0] = digest[0] == 'a' ? 'b' : 'a';
    receive("file.complete", Json{{"id", kIds[id]}, {"size", size}, {"sha256", digest}});
  }

  void receive(const std::string& type, Json payload) {
    const Json envelope{
        {"v", 2}, {"type", type}, {"session_id", kSession}, {"sequence", ++sequence_}, {"payload", payload}};
    // A name cut from the fuzzer's bytes may not be UTF-8; the gateway's JSON always is.
    handle(dispatcher_.handleText(envelope.dump(-1, ' ', false, Json::error_handler_t::replace)), false);
  }

  // Runs a public operation; true when it succeeded.
  bool run(engine::Task<void> task) {
    engine::testing::TaskProbe<void> probe(std::move(task));
    scheduler_.runUntilIdle();
    return probe.done() && !probe.failed();
  }

  // A received frame; a failure ends the connection, as in the relay client.
  bool handle(engine::Task<void> task, bool) {
    if (run(std::move(task))) return true;
    run(files_->clearIncomingFiles());
    files_->clearIncomingOffers();
    files_->clearOutgoingOffers();
    dispatcher_.startSession(kSession);
    sequence_ = 0;
    return false;
  }

  engine::testing::VirtualScheduler scheduler_;
  NullLink link_;
  NullTarget target_;
  std::unique_ptr<FileTransfers> files_;
  MessageDispatcher dispatcher_;
  std::int64_t sequence_ = 0;
  std::array<std::size_t, 3> sizes_{1, 1, 1};
  std::array<std::size_t, 3> received_{};
};

void checkFolderAndEmptyIt() {
  for (const auto& entry : std::filesystem::directory_iterator(folder())) {
    const std::string path = entry.path().string();
    if (path.find(".tolmira-download") != std::string::npos) __builtin_trap();  // left behind
    if (!entry.is_regular_file()) __builtin_trap();
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> saved{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (saved != contentOfSize(saved.size())) __builtin_trap();  // unverified bytes saved
    std::filesystem::remove(path);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  {
    Session session;
    Reader in(data, size);
    for (int steps = 0; steps < 64 && !in.done(); ++steps) session.step(in);
  }
  checkFolderAndEmptyIt();
  return 0;
}

#include "app/services/file_transfers/outgoing_transfers.h"

#include <algorithm>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "app/services/file_transfers/offered_file_name.h"
#include "app/services/read_only_file.h"
#include "app/services/secure_random.h"
#include "app/services/state_error.h"
#include "engine/async/delay.h"
#include "engine/async/detach.h"

namespace tolmira {
namespace {

constexpr std::size_t kChunkBytes = protocol::kMaxFileChunkData;
// Lets video, input and chat through between chunks; also the step in which
// room in the socket is looked for.
constexpr engine::Micros kPauseBetweenChunks{2000};
constexpr std::size_t kFileIdRandomBytes = 24;  // 32 base64url characters

RelayEvent fileEvent(std::string text) { return relay_event::FileNotice{std::move(text)}; }

protocol::Json idPayload(const std::string& id) {
  protocol::Json payload = protocol::Json::object();
  payload["id"] = id;
  return payload;
}

}  // namespace

OutgoingTransfers::OutgoingTransfers(RelayLink& link) : state_(std::make_shared<State>(link)) {}

OutgoingTransfers::~OutgoingTransfers() = default;

std::string OutgoingTransfers::_fileId() {
  return base64UrlEncode(secureRandomBytes(kFileIdRandomBytes), /*padded=*/false);
}

void OutgoingTransfers::offer(const std::string& name, const std::string& path, const std::string& sha256,
                              std::int64_t size) {
  const std::string cleanedName = protocol::checkOutgoingOffer(name, sha256, size);
  const std::string id = _fileId();
  state_->offers[id] = PendingFile{.path = path, .name = cleanedName, .size = size, .sha256 = sha256};

  protocol::Json payload = idPayload(id);
  payload["name"] = cleanedName;
  payload["size"] = size;
  payload["sha256"] = sha256;
  try {
    state_->link.sendControl("file.offer", std::move(payload));
  } catch (...) {
    state_->offers.erase(id);
    throw;
  }
  state_->link.emitEvent(fileEvent("Waiting for the technician to accept " + cleanedName + "."));
}

void OutgoingTransfers::handleAccept(const protocol::Json& payload) {
  const std::string* id = protocol::fileAnswerId(payload);
  if (id == nullptr) return;
  const auto entry = state_->offers.find(*id);
  // A repeated acceptance must not start a second stream of the same file,
  // which would interleave duplicate chunks under one id.
  if (entry == state_->offers.end() || entry->second.sending) return;
  entry->second.sending = true;
  engine::detach(_sendAcceptedFile(state_, *id), "file sending");
}

void OutgoingTransfers::handleReject(const protocol::Json& payload) {
  const std::string* id = protocol::fileAnswerId(payload);
  if (id == nullptr) return;
  const auto entry = state_->offers.find(*id);
  if (entry == state_->offers.end()) return;
  const std::string name = entry->second.name;
  state_->offers.erase(entry);
  state_->link.emitEvent(fileEvent("The technician declined " + name + "."));
}

void OutgoingTransfers::clear() { state_->offers.clear(); }

void OutgoingTransfers::cancel(const std::string& id) {
  if (state_->sending.contains(id)) state_->cancelRequests.insert(id);
}

engine::Task<void> OutgoingTransfers::_sendAcceptedFile(std::weak_ptr<State> weakState, std::string id) {
  PendingFile file;
  engine::Scheduler* scheduler = nullptr;
  std::int64_t connection = 0;
  if (const auto state = weakState.lock()) {
    const auto entry = state->offers.find(id);
    if (entry == state->offers.end()) co_return;
    file = entry->second;
    scheduler = &state->link.scheduler();
    connection = state->link.connectionId();
    state->sending.insert(id);
    state->link.emitEvent(fileEvent("Sending " + file.name + "\u2026"));
    state->link.reportProgress(
        FileProgress{id, progressFileName(file.name), FileProgressStage::sending, 0, file.size, false});
  } else {
    co_return;
  }

  bool failed = false;
  bool cancelled = false;
  ProgressThrottle throttle(file.size);
  {
    std::optional<ReadOnlyFile> reader;
    try {
      reader.emplace(file.path);
      std::vector<std::uint8_t> buffer(kChunkBytes);  // the only chunk held in memory
      std::int64_t sent = 0;
      std::optional<std::uint64_t> completeHandedOver;  // set once "file.complete" is on its way
      for (;;) {
        {
          // Never held across the pause: the owner may go away meanwhile.
          const auto state = weakState.lock();
          if (!state) co_return;
          RelayLink& link = state->link;
          if (!link.isOpen() || link.connectionId() != connection) throw StateError(kRelayNotConnected);
          if (state->cancelRequests.contains(id)) {
            cancelled = true;
            throw StateError("the customer cancelled the transfer");
          }
          if (completeHandedOver) {
            // The customer hears "sent" when the bytes have left, not when
            // they were queued behind a slow uplink.
            if (link.hasWrittenOut(*completeHandedOver)) {
              link.emitEvent(fileEvent(file.name + " was sent."));
              break;
            }
          } else if (sent >= file.size) {
            if (reader->currentLength() != file.size) throw protocol::ProtocolException("file changed during transfer");
            protocol::Json payload = idPayload(id);
            payload["size"] = file.size;
            payload["sha256"] = file.sha256;
            link.sendControl("file.complete", std::move(payload));
            completeHandedOver = link.bytesHandedOver();
            continue;
          } else if (link.hasRoomToSend()) {
            const auto wanted = static_cast<std::size_t>(std::min<std::int64_t>(file.size - sent, kChunkBytes));
            const std::size_t got = reader->read(std::span(buffer).first(wanted));
            if (got == 0) throw protocol::ProtocolException("file changed before transfer completed");
            link.sendFileChunk(id, sent, std::span<const std::uint8_t>(buffer).first(got));
            sent += static_cast<std::int64_t>(got);
            if (throttle.due(sent) || sent == file.size)
              link.reportProgress(
                  FileProgress{id, progressFileName(file.name), FileProgressStage::sending, sent, file.size, false});
          }
        }
        co_await engine::delay(*scheduler, kPauseBetweenChunks);
      }
    } catch (...) {
      failed = true;
    }
  }  // the file is closed here, before the entry goes

  const auto state = weakState.lock();
  if (!state) co_return;
  if (failed) {
    // The technician learns of the failure only through "file.cancel".
    if (state->link.isOpen() && state->link.connectionId() == connection) {
      try {
        state->link.sendControl("file.cancel", idPayload(id));
      } catch (...) {
      }
    }
    state->link.emitEvent(fileEvent(file.name + (cancelled ? " was cancelled." : " could not be sent.")));
  }
  state->offers.erase(id);
  state->sending.erase(id);
  state->cancelRequests.erase(id);
  state->link.reportProgress(
      FileProgress{id, progressFileName(file.name), FileProgressStage::sending, 0, file.size, true});
}

}  // namespace tolmira

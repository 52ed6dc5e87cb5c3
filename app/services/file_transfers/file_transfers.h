#pragma once
// Files in both directions on one relay connection: offers, acceptance,
// chunk streaming, verification and the cleanup of partial downloads.
// Owned by the relay client, which routes the file messages and packets of
// its connection here.

#include <cstdint>
#include <memory>
#include <string>

#include "app/protocol/session_protocol.h"
#include "app/services/file_transfers/relay_link.h"
#include "app/services/file_worker.h"
#include "engine/async/task.h"

namespace tolmira {

class FileTransfers {
 public:
  // `worker` runs the slow file operations (flush, read, rename, delete) away
  // from the event loop; without one they run in place. The folders of
  // partial downloads are noted in `partialDownloadRecord` (none when empty).
  explicit FileTransfers(RelayLink& link, std::shared_ptr<FileWorker> worker = nullptr,
                         std::string partialDownloadRecord = {});
  ~FileTransfers();
  FileTransfers(const FileTransfers&) = delete;
  FileTransfers& operator=(const FileTransfers&) = delete;

  // Public operations of the relay client.
  engine::Task<void> offerFile(std::string name, std::string path, std::string sha256, std::int64_t size);
  engine::Task<void> acceptFile(std::string id, std::string destinationPath);
  engine::Task<void> rejectFile(std::string id);
  void cancelFile(const std::string& id);

  // Received control messages, routed by the dispatcher. The Task-returning
  // ones are awaited before the next received frame is handled; they throw
  // ProtocolException for a malformed message, which ends the connection.
  void handleAccept(const protocol::Json& payload);  // starts sending, does not wait for it
  void handleReject(const protocol::Json& payload);
  void handleOffer(const protocol::Json& payload);
  engine::Task<void> handleComplete(protocol::Json payload);
  engine::Task<void> handleCancel(protocol::Json payload);
  // A received file chunk that passed the packet format checks.
  engine::Task<void> handleChunk(protocol::IncomingFileChunk chunk);

  void clearOutgoingOffers();
  void clearIncomingOffers();
  // Discards every partial download; no events.
  engine::Task<void> clearIncomingFiles();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tolmira

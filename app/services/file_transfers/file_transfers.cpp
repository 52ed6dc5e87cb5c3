#include "app/services/file_transfers/file_transfers.h"

#include "app/services/file_transfers/incoming_transfers.h"
#include "app/services/file_transfers/outgoing_transfers.h"

namespace tolmira {

struct FileTransfers::State {
  State(RelayLink& link, std::shared_ptr<FileWorker> worker, std::string partialDownloadRecord)
      : outgoing(link),
        incoming(link, worker ? std::move(worker) : std::make_shared<InlineFileWorker>(),
                 std::move(partialDownloadRecord)) {}
  OutgoingTransfers outgoing;
  IncomingTransfers incoming;
};

FileTransfers::FileTransfers(RelayLink& link, std::shared_ptr<FileWorker> worker, std::string partialDownloadRecord)
    : state_(std::make_unique<State>(link, std::move(worker), std::move(partialDownloadRecord))) {}

FileTransfers::~FileTransfers() = default;

// Most steps finish without suspending; they are tasks so that the relay
// client can treat every operation alike. Verifying a finished download is
// the one that waits (it reads the file in slices).

engine::Task<void> FileTransfers::offerFile(std::string name, std::string path, std::string sha256, std::int64_t size) {
  state_->outgoing.offer(name, path, sha256, size);
  co_return;
}

engine::Task<void> FileTransfers::acceptFile(std::string id, std::string destinationPath) {
  state_->incoming.accept(id, destinationPath);
  co_return;
}

engine::Task<void> FileTransfers::rejectFile(std::string id) {
  state_->incoming.reject(id);
  co_return;
}

void FileTransfers::cancelFile(const std::string& id) { state_->outgoing.cancel(id); }

void FileTransfers::handleAccept(const protocol::Json& payload) { state_->outgoing.handleAccept(payload); }

void FileTransfers::handleReject(const protocol::Json& payload) { state_->outgoing.handleReject(payload); }

void FileTransfers::handleOffer(const protocol::Json& payload) { state_->incoming.handleOffer(payload); }

engine::Task<void> FileTransfers::handleComplete(protocol::Json payload) {
  auto completing = state_->incoming.handleComplete(std::move(payload));
  co_await std::move(completing);
}

engine::Task<void> FileTransfers::handleCancel(protocol::Json payload) {
  state_->incoming.handleCancel(payload);
  co_return;
}

engine::Task<void> FileTransfers::handleChunk(protocol::IncomingFileChunk chunk) {
  state_->incoming.handleChunk(chunk);
  co_return;
}

void FileTransfers::clearOutgoingOffers() { state_->outgoing.clear(); }

void FileTransfers::clearIncomingOffers() { state_->incoming.clearOffers(); }

engine::Task<void> FileTransfers::clearIncomingFiles() {
  state_->incoming.clearFiles();
  co_return;
}

}  // namespace tolmira

#include "app/services/file_transfers/incoming_transfers.h"

#include <QString>
#include <optional>
#include <utility>

#include "app/services/sha256.h"

namespace tolmira {
namespace {

constexpr std::string_view kTempSuffix = ".tolmira-download";

RelayEvent fileEvent(std::string text) { return RelayEvent{RelayEventType::file, std::move(text), std::nullopt}; }

FileProgress finishedProgress(const std::string& id, const std::string& name, std::int64_t size) {
  return FileProgress{id, name, FileProgressStage::receiving, 0, size, true};
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).toLower() == QString::fromStdString(b).toLower();
}

}  // namespace

IncomingTransfers::IncomingTransfers(RelayLink& link, std::shared_ptr<FileWorker> worker)
    : link_(link), worker_(std::move(worker)) {}

IncomingTransfers::~IncomingTransfers() = default;

void IncomingTransfers::handleOffer(const protocol::Json& payload) {
  const protocol::IncomingFileOffer offer = protocol::readFileOffer(payload);
  offers_[offer.id] = offer;
  engine::ValueMap data{
      {"event", "offer"}, {"id", offer.id}, {"name", offer.name}, {"size", offer.size}, {"sha256", offer.sha256},
  };
  link_.emitEvent(
      RelayEvent{RelayEventType::file, "Your technician wants to send " + offer.name + ".", std::move(data)});
}

void IncomingTransfers::accept(const std::string& id, const std::string& destinationPath) {
  const auto offer = offers_.find(id);
  if (offer == offers_.end()) throw protocol::ProtocolException("file offer is no longer available");
  const std::string tempPath = destinationPath + std::string(kTempSuffix);
  for (const auto& [otherId, file] : files_) {
    // An earlier download under this id is about to be replaced, so it does
    // not count as another file, whatever its destination.
    if (otherId != id && sameIgnoringCase(file.download.tempPath(), tempPath)) {
      throw protocol::ProtocolException("another file is already using that destination");
    }
  }

  // The technician offered this id again after it had been accepted; the
  // earlier download is dropped (deleting its temporary file) before the new
  // one is created, which may be at the same place.
  files_.erase(id);
  PartialDownload download(tempPath, worker_);
  const protocol::IncomingFileOffer accepted = offer->second;
  files_.emplace(id, IncomingFile{.destinationPath = destinationPath,
                                  .name = accepted.name,
                                  .size = accepted.size,
                                  .sha256 = accepted.sha256,
                                  .download = std::move(download),
                                  .received = 0,
                                  .throttle = ProgressThrottle(accepted.size)});
  try {
    protocol::Json payload = protocol::Json::object();
    payload["id"] = id;
    link_.sendControl("file.accept", std::move(payload));
  } catch (...) {
    files_.erase(id);  // deletes the temporary file; the offer stays for another try
    throw;
  }
  offers_.erase(id);
  link_.emitEvent(fileEvent("Receiving " + accepted.name + "\u2026"));
  link_.reportProgress(FileProgress{id, accepted.name, FileProgressStage::receiving, 0, accepted.size, false});
}

void IncomingTransfers::reject(const std::string& id) {
  if (offers_.erase(id) == 0) return;
  protocol::Json payload = protocol::Json::object();
  payload["id"] = id;
  link_.sendControl("file.reject", std::move(payload));
}

void IncomingTransfers::handleChunk(const protocol::IncomingFileChunk& chunk) {
  const auto entry = files_.find(chunk.fileId);
  if (entry == files_.end()) throw protocol::ProtocolException("file packet was not accepted");
  IncomingFile& file = entry->second;
  const std::size_t length = chunk.data.size();
  if (length < 1 || length > protocol::kMaxFileChunkData || chunk.offset != static_cast<std::uint64_t>(file.received) ||
      file.received + static_cast<std::int64_t>(length) > file.size) {
    throw protocol::ProtocolException("invalid incoming file offset");
  }
  file.download.append(chunk.data);
  file.received += static_cast<std::int64_t>(length);
  if (file.throttle.due(file.received) || file.received == file.size)
    link_.reportProgress(
        FileProgress{chunk.fileId, file.name, FileProgressStage::receiving, file.received, file.size, false});
}

engine::Task<void> IncomingTransfers::handleComplete(protocol::Json payload) {
  const protocol::FileCompletion completion = protocol::readFileCompletion(payload);
  if (!completion.size) {
    files_.erase(completion.id);
    throw protocol::ProtocolException("file completion does not match the accepted offer");
  }
  auto completing = _completeIncomingFile(completion.id, *completion.size, completion.sha256);
  co_await std::move(completing);
}

engine::Task<void> IncomingTransfers::_completeIncomingFile(std::string id, std::int64_t size, std::string sha256) {
  auto node = files_.extract(id);
  if (node.empty() || size != node.mapped().size || sha256 != node.mapped().sha256) {
    if (!node.empty()) link_.reportProgress(finishedProgress(id, node.mapped().name, node.mapped().size));
    // Dropping the node deletes its temporary file.
    throw protocol::ProtocolException("file completion does not match the accepted offer");
  }
  // Ours from here on, whatever happens to this object while the file is read.
  IncomingFile file = std::move(node.mapped());
  const std::weak_ptr<char> alive = alive_;
  RelayLink& link = link_;
  engine::Scheduler& scheduler = link.scheduler();
  const std::shared_ptr<FileWorker> worker = worker_;  // kept until the file is done with
  bool saved = false;
  try {
    // Only the worker touches the file meanwhile; this coroutine waits.
    auto flushing = worker->run([&download = file.download] { download.finish(); });
    co_await std::move(flushing);
    if (file.received != file.size) throw protocol::ProtocolException("file transfer ended before all data arrived");
    // Reported while the owner lives; the count is what was read so far.
    auto onHashed = [alive, &link, &id, &file](std::int64_t hashed) {
      if (!alive.expired())
        link.reportProgress(FileProgress{id, file.name, FileProgressStage::verifying, hashed, file.size, false});
    };
    auto hashing = sha256HexOfFileInSlices(scheduler, file.download.tempPath(), kHashSliceBytes, onHashed);
    const std::string digest = co_await std::move(hashing);
    if (digest != file.sha256) throw protocol::ProtocolException("file verification failed");
    // Nobody is left to hear of the file: it is dropped rather than saved.
    if (alive.expired()) co_return;
    auto moving = worker->run([&file] { file.download.moveInto(file.destinationPath); });
    co_await std::move(moving);
    saved = true;
  } catch (...) {
    // The reason stays internal; the temporary file goes with `file`.
  }
  if (alive.expired()) co_return;
  link.emitEvent(fileEvent(file.name + (saved ? " was saved." : " could not be saved.")));
  link.reportProgress(finishedProgress(id, file.name, file.size));
}

void IncomingTransfers::handleCancel(const protocol::Json& payload) {
  _cancelIncomingFile(protocol::readFileCancellation(payload));
}

void IncomingTransfers::_cancelIncomingFile(const std::string& id) {
  auto node = files_.extract(id);
  if (node.empty()) return;
  const std::string name = node.mapped().name;
  const std::int64_t size = node.mapped().size;
  node = {};  // closes and deletes the temporary file before the customer hears of it
  link_.emitEvent(fileEvent(name + " was cancelled by the technician."));
  link_.reportProgress(finishedProgress(id, name, size));
}

void IncomingTransfers::clearOffers() { offers_.clear(); }

void IncomingTransfers::clearFiles() {
  // Taken out at once, so nothing can reach an entry while it is discarded.
  auto discarded = std::exchange(files_, {});
  for (const auto& [id, file] : discarded) link_.reportProgress(finishedProgress(id, file.name, file.size));
  discarded.clear();
}

}  // namespace tolmira

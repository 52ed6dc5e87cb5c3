#include "app/services/file_transfers/incoming_transfers.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <optional>
#include <utility>
#include <vector>

#include "app/services/file_transfers/offered_file_name.h"
#include "app/services/file_transfers/partial_download_name.h"
#include "app/services/file_transfers/partial_download_record.h"
#include "app/services/sha256.h"
#include "engine/async/delay.h"
#include "engine/async/time_limit.h"

namespace tolmira {
namespace {

RelayEvent fileEvent(std::string text) { return relay_event::FileNotice{std::move(text)}; }

FileProgress finishedProgress(const std::string& id, const std::string& name, std::int64_t size) {
  return FileProgress{id, progressFileName(name), FileProgressStage::receiving, 0, size, true};
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).toLower() == QString::fromStdString(b).toLower();
}

// Reads the file that was written, a slice per job on the worker, and
// returns its digest. Each slice lets the event loop turn and is reported;
// `given up` stops it between slices once nobody waits for the answer.
engine::Task<std::string> digestOfDownload(engine::Scheduler& scheduler, std::shared_ptr<FileWorker> worker,
                                           std::shared_ptr<PartialDownload> download,
                                           std::shared_ptr<const bool> givenUp,
                                           std::function<void(std::int64_t hashed)> onSlice) {
  struct Reading {
    Sha256Hasher hasher;
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(kHashSliceBytes);
    std::int64_t hashed = 0;
    bool ended = false;
  };
  // Touched only by the worker's job while it runs, and read here once it reported back.
  const auto reading = std::make_shared<Reading>();
  while (!reading->ended) {
    auto slice = worker->run([reading, download] {
      const std::size_t n = download->readAt(reading->hashed, reading->buffer);
      reading->hasher.update(std::span(reading->buffer).first(n));
      reading->hashed += static_cast<std::int64_t>(n);
      reading->ended = n < reading->buffer.size();
    });
    co_await std::move(slice);
    if (*givenUp) throw protocol::ProtocolException("file verification was given up");
    onSlice(reading->hashed);
    co_await engine::delay(scheduler, engine::Micros(0));
  }
  co_return reading->hasher.finishHex();
}

}  // namespace

IncomingTransfers::IncomingTransfers(RelayLink& link, std::shared_ptr<FileWorker> worker,
                                     std::string partialDownloadRecord)
    : link_(link), worker_(std::move(worker)), partialDownloadRecord_(std::move(partialDownloadRecord)) {}

IncomingTransfers::~IncomingTransfers() = default;

void IncomingTransfers::handleOffer(const protocol::Json& payload) {
  const protocol::IncomingFileOffer offer = protocol::readFileOffer(payload);
  offers_[offer.id] = offer;
  link_.emitEvent(relay_event::FileOffer{
      .id = offer.id,
      .name = suggestedFileName(offer.name),
      .size = offer.size,
      .sha256 = offer.sha256,
      .text = "Your technician wants to send " + shownFileName(offer.name) + ".",
  });
}

void IncomingTransfers::accept(const std::string& id, const std::string& destinationPath) {
  const auto offer = offers_.find(id);
  if (offer == offers_.end()) throw protocol::ProtocolException("file offer is no longer available");
  if (destinationInUse(destinationPath, id))
    throw protocol::ProtocolException("another file is already using that destination");

  // The technician offered this id again after it had been accepted; the
  // earlier download is dropped (deleting its temporary file) before the new
  // one is created, which may be at the same place.
  files_.erase(id);
  auto download = std::make_shared<PartialDownload>(destinationPath, worker_);
  if (!partialDownloadRecord_.empty()) {
    worker_->runDetached([record = partialDownloadRecord_, folder = folderOf(download->tempPath())] {
      rememberPartialDownloadFolder(record, folder);
    });
  }
  const protocol::IncomingFileOffer accepted = offer->second;
  files_.emplace(id, IncomingFile{.destinationPath = destinationPath,
                                  .name = shownFileName(accepted.name),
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
  const std::string& name = files_.at(id).name;
  link_.emitEvent(fileEvent("Receiving " + name + "\u2026"));
  link_.reportProgress(FileProgress{id, progressFileName(name), FileProgressStage::receiving, 0, accepted.size, false});
}

void IncomingTransfers::reject(const std::string& id) {
  if (offers_.erase(id) == 0) return;
  protocol::Json payload = protocol::Json::object();
  payload["id"] = id;
  link_.sendControl("file.reject", std::move(payload));
}

void IncomingTransfers::handleChunk(const protocol::IncomingFileChunk& chunk) {
  const auto entry = files_.find(chunk.fileId);
  if (entry == files_.end()) {
    if (droppedHere(chunk.fileId)) return;
    throw protocol::ProtocolException("file packet was not accepted");
  }
  IncomingFile& file = entry->second;
  const std::size_t length = chunk.data.size();
  if (length < 1 || length > protocol::kMaxFileChunkData || chunk.offset != static_cast<std::uint64_t>(file.received) ||
      file.received + static_cast<std::int64_t>(length) > file.size) {
    throw protocol::ProtocolException("invalid incoming file offset");
  }
  try {
    file.download->append(chunk.data);
  } catch (const std::filesystem::filesystem_error&) {
    dropUnwritableFile(chunk.fileId);
    return;
  }
  file.received += static_cast<std::int64_t>(length);
  if (file.throttle.due(file.received) || file.received == file.size)
    link_.reportProgress(FileProgress{chunk.fileId, progressFileName(file.name), FileProgressStage::receiving,
                                      file.received, file.size, false});
}

engine::Task<void> IncomingTransfers::handleComplete(protocol::Json payload) {
  const protocol::FileCompletion completion = protocol::readFileCompletion(payload);
  if (!files_.contains(completion.id) && droppedHere(completion.id)) co_return;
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
  // Ours from here on, whatever happens to this object while the file is finished.
  IncomingFile file = std::move(node.mapped());
  const std::uint64_t reservation = ++nextReservation_;
  finishing_.emplace(reservation, Reservation{file.destinationPath, file.download->tempPath()});
  const std::weak_ptr<char> alive = alive_;
  RelayLink& link = link_;
  engine::Scheduler& scheduler = link.scheduler();
  const std::shared_ptr<FileWorker> worker = worker_;  // kept until the file is done with
  const std::shared_ptr<PartialDownload> download = file.download;
  bool saved = false;
  try {
    // Each job holds the download itself: one that overruns its limit still
    // has its file, which goes once the job is done with it.
    auto flushing = engine::withTimeLimit(scheduler, worker->run([download] { download->flush(); }), kFlushTimeLimit,
                                          "flushing a received file");
    co_await std::move(flushing);
    if (file.received != file.size) throw protocol::ProtocolException("file transfer ended before all data arrived");
    // Reported while the owner lives; the count is what was read so far.
    auto onHashed = [alive, &link, &id, &file](std::int64_t hashed) {
      if (!alive.expired())
        link.reportProgress(
            FileProgress{id, progressFileName(file.name), FileProgressStage::verifying, hashed, file.size, false});
    };
    const auto givenUp = std::make_shared<bool>(false);
    std::string digest;
    try {
      auto hashing = engine::withTimeLimit(scheduler, digestOfDownload(scheduler, worker, download, givenUp, onHashed),
                                           kVerifyTimeLimit, "verifying a received file");
      digest = co_await std::move(hashing);
    } catch (...) {
      *givenUp = true;
      throw;
    }
    if (digest != file.sha256) throw protocol::ProtocolException("file verification failed");
    // Nobody is left to hear of the file: it is dropped rather than saved.
    if (alive.expired()) co_return;
    auto publishing = engine::withTimeLimit(
        scheduler, worker->run([download, destination = file.destinationPath] { download->publish(destination); }),
        kPublishTimeLimit, "moving a received file into place");
    co_await std::move(publishing);
    saved = true;
  } catch (...) {
    // The reason stays internal; the temporary file goes with the last holder of the download.
  }
  if (alive.expired()) co_return;
  finishing_.erase(reservation);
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

void IncomingTransfers::dropUnwritableFile(const std::string& id) {
  auto node = files_.extract(id);
  if (node.empty()) return;
  const std::string name = node.mapped().name;
  const std::int64_t size = node.mapped().size;
  node = {};  // closes and deletes the temporary file
  dropped_.push_back(id);
  if (dropped_.size() > kRememberedDrops) dropped_.pop_front();
  try {
    protocol::Json payload = protocol::Json::object();
    payload["id"] = id;
    link_.sendControl("file.cancel", std::move(payload));
  } catch (...) {
    // The link is going; its own end tells the technician.
  }
  link_.emitEvent(fileEvent(name + " could not be saved."));
  link_.reportProgress(finishedProgress(id, name, size));
}

bool IncomingTransfers::droppedHere(const std::string& id) const {
  return std::find(dropped_.begin(), dropped_.end(), id) != dropped_.end();
}

bool IncomingTransfers::destinationInUse(const std::string& destinationPath, const std::string& replacedId) const {
  // A name of our temporary form could be taken for a leftover and swept.
  const auto slash = destinationPath.rfind('/');
  if (isPartialDownloadName(slash == std::string::npos ? destinationPath : destinationPath.substr(slash + 1)))
    return true;
  auto clashes = [&destinationPath](const std::string& destination, const std::string& tempPath) {
    return sameIgnoringCase(destination, destinationPath) || sameIgnoringCase(tempPath, destinationPath);
  };
  for (const auto& [otherId, file] : files_) {
    // An earlier download under this id is about to be replaced, so it does
    // not count as another file, whatever its destination.
    if (otherId != replacedId && clashes(file.destinationPath, file.download->tempPath())) return true;
  }
  for (const auto& [reservation, finishing] : finishing_)
    if (clashes(finishing.destinationPath, finishing.tempPath)) return true;
  return false;
}

void IncomingTransfers::clearOffers() { offers_.clear(); }

void IncomingTransfers::clearFiles() {
  // Taken out at once, so nothing can reach an entry while it is discarded.
  auto discarded = std::exchange(files_, {});
  for (const auto& [id, file] : discarded) link_.reportProgress(finishedProgress(id, file.name, file.size));
  discarded.clear();
}

}  // namespace tolmira

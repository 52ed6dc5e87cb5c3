#include "app/services/relay_client/incoming_transfers.h"

#include <QString>
#include <limits>
#include <optional>
#include <utility>

#include "app/services/relay_client/file_name_rules.h"
#include "app/services/sha256.h"
namespace tolmira {
namespace {

constexpr std::int64_t kMaxFileBytes = 1073741824;
constexpr std::string_view kTempSuffix = ".tolmira-download";

RelayEvent fileEvent(std::string text) { return RelayEvent{RelayEventType::file, std::move(text), std::nullopt}; }

const protocol::Json* member(const protocol::Json& payload, const char* key) {
  if (!payload.is_object()) return nullptr;
  const auto found = payload.find(key);
  return found != payload.end() ? &*found : nullptr;
}

const std::string* stringMember(const protocol::Json& payload, const char* key) {
  const protocol::Json* value = member(payload, key);
  return value != nullptr && value->is_string() ? value->get_ptr<const std::string*>() : nullptr;
}

// An integer member's value, or nothing for an integer beyond the signed
// 64-bit range (no announced size can equal it).
std::optional<std::int64_t> int64Value(const protocol::Json& value) {
  if (value.is_number_unsigned()) {
    const auto unsignedValue = value.get<std::uint64_t>();
    if (unsignedValue > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(unsignedValue);
  }
  return value.get<std::int64_t>();
}

bool sameIgnoringCase(const std::string& a, const std::string& b) {
  return QString::fromStdString(a).toLower() == QString::fromStdString(b).toLower();
}

}  // namespace

IncomingTransfers::IncomingTransfers(RelayLink& link) : link_(link) {}

IncomingTransfers::~IncomingTransfers() = default;

void IncomingTransfers::handleOffer(const protocol::Json& payload) {
  const std::string* id = stringMember(payload, "id");
  const std::string* name = stringMember(payload, "name");
  const protocol::Json* size = member(payload, "size");
  const std::string* sha256 = stringMember(payload, "sha256");
  std::optional<std::int64_t> sizeValue;
  if (size != nullptr && size->is_number_integer()) sizeValue = int64Value(*size);
  if (id == nullptr || !protocol::isValidFileId(*id) || name == nullptr || !isAcceptableIncomingFileName(*name) ||
      !sizeValue || *sizeValue < 1 || *sizeValue > kMaxFileBytes || sha256 == nullptr || !isSha256Hex(*sha256)) {
    throw protocol::ProtocolException("invalid incoming file offer");
  }

  offers_[*id] = Offer{.name = *name, .size = *sizeValue, .sha256 = *sha256};
  engine::ValueMap data{
      {"event", "offer"}, {"id", *id}, {"name", *name}, {"size", *sizeValue}, {"sha256", *sha256},
  };
  link_.emitEvent(RelayEvent{RelayEventType::file, "Your technician wants to send " + *name + ".", std::move(data)});
}

void IncomingTransfers::accept(const std::string& id, const std::string& destinationPath) {
  const auto offer = offers_.find(id);
  if (offer == offers_.end()) throw protocol::ProtocolException("file offer is no longer available");
  const std::string tempPath = destinationPath + std::string(kTempSuffix);
  for (const auto& [otherId, file] : files_) {
    if (sameIgnoringCase(file.download.tempPath(), tempPath)) {
      throw protocol::ProtocolException("another file is already using that destination");
    }
  }

  PartialDownload download(tempPath);
  // The technician offered this id again after it had been accepted; the
  // earlier download is dropped rather than left behind on disk.
  files_.erase(id);
  const Offer accepted = offer->second;
  files_.emplace(id, IncomingFile{.destinationPath = destinationPath,
                                  .name = accepted.name,
                                  .size = accepted.size,
                                  .sha256 = accepted.sha256,
                                  .download = std::move(download)});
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
}

void IncomingTransfers::handleComplete(const protocol::Json& payload) {
  const std::string* id = stringMember(payload, "id");
  const protocol::Json* size = member(payload, "size");
  const std::string* sha256 = stringMember(payload, "sha256");
  if (id == nullptr || size == nullptr || !size->is_number_integer() || sha256 == nullptr) {
    throw protocol::ProtocolException("invalid file completion");
  }
  const std::optional<std::int64_t> sizeValue = int64Value(*size);
  if (!sizeValue) {
    files_.erase(*id);
    throw protocol::ProtocolException("file completion does not match the accepted offer");
  }
  _completeIncomingFile(*id, *sizeValue, *sha256);
}

void IncomingTransfers::_completeIncomingFile(const std::string& id, std::int64_t size, const std::string& sha256) {
  auto node = files_.extract(id);
  if (node.empty() || size != node.mapped().size || sha256 != node.mapped().sha256) {
    // Dropping the node deletes its temporary file.
    throw protocol::ProtocolException("file completion does not match the accepted offer");
  }
  IncomingFile& file = node.mapped();
  try {
    file.download.finish();
    if (file.received != file.size) throw protocol::ProtocolException("file transfer ended before all data arrived");
    if (sha256HexOfFile(file.download.tempPath()) != file.sha256) {
      throw protocol::ProtocolException("file verification failed");
    }
    file.download.moveInto(file.destinationPath);
  } catch (...) {
    // The reason stays internal; the temporary file goes with `node`.
    link_.emitEvent(fileEvent(file.name + " could not be saved."));
    return;
  }
  link_.emitEvent(fileEvent(file.name + " was saved."));
}

void IncomingTransfers::handleCancel(const protocol::Json& payload) {
  const std::string* id = stringMember(payload, "id");
  if (id == nullptr) throw protocol::ProtocolException("invalid file cancellation");
  _cancelIncomingFile(*id);
}

void IncomingTransfers::_cancelIncomingFile(const std::string& id) {
  auto node = files_.extract(id);
  if (node.empty()) return;
  const std::string name = node.mapped().name;
  node = {};  // closes and deletes the temporary file before the customer hears of it
  link_.emitEvent(fileEvent(name + " was cancelled by the technician."));
}

void IncomingTransfers::clearOffers() { offers_.clear(); }

void IncomingTransfers::clearFiles() {
  // Taken out at once, so nothing can reach an entry while it is discarded.
  auto discarded = std::exchange(files_, {});
  discarded.clear();
}

}  // namespace tolmira

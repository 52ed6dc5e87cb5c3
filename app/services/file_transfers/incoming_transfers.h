#pragma once
// Files the technician sends: checking offers, the customer's answer, writing
// chunks to a temporary file beside the destination, and verifying the
// finished file before it is moved into place. Finishing a large file takes
// long: the flush to disk, the reading for the digest (in slices, each
// reported as progress) and the rename run on the file worker, each step
// within a time limit; the handling queue waits for all of it, so no other
// received frame is handled meanwhile. A file being finished still holds its
// destination and its temporary file until it is saved or given up.

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <string>

#include "app/protocol/session_protocol.h"
#include "app/services/file_transfers/partial_download.h"
#include "app/services/file_transfers/relay_link.h"
#include "engine/async/task.h"

namespace tolmira {

class IncomingTransfers {
 public:
  // Time limits of the steps that finish a received file; past one, the file
  // could not be saved and the connection goes on.
  static constexpr engine::Micros kFlushTimeLimit = std::chrono::minutes(2);
  static constexpr engine::Micros kVerifyTimeLimit = std::chrono::minutes(5);
  static constexpr engine::Micros kPublishTimeLimit = std::chrono::minutes(2);

  // `worker` flushes, reads, renames and deletes the files, away from the
  // event loop. The folders of partial downloads are noted in
  // `partialDownloadRecord` (none when empty) so a later start can sweep them.
  IncomingTransfers(RelayLink& link, std::shared_ptr<FileWorker> worker, std::string partialDownloadRecord = {});
  // Deletes every partial download.
  ~IncomingTransfers();
  IncomingTransfers(const IncomingTransfers&) = delete;
  IncomingTransfers& operator=(const IncomingTransfers&) = delete;

  // "file.offer". ProtocolException "invalid incoming file offer".
  void handleOffer(const protocol::Json& payload);
  // The customer's answers. accept throws ProtocolException, the file-system
  // error of creating the temporary file, or the error of the send.
  void accept(const std::string& id, const std::string& destinationPath);
  void reject(const std::string& id);

  // A chunk that passed the packet format checks. Throws ProtocolException
  // "file packet was not accepted" / "invalid incoming file offset". A write
  // that fails here (a full or failing disk) is the customer's side, not the
  // gateway's: that file is dropped with "… could not be saved.", the
  // technician is sent "file.cancel", and the connection goes on.
  void handleChunk(const protocol::IncomingFileChunk& chunk);
  // "file.complete". Throws only for a malformed completion or one that does
  // not match the accepted offer; a file that fails to save is reported as an
  // event and the connection goes on.
  engine::Task<void> handleComplete(protocol::Json payload);
  // "file.cancel". ProtocolException "invalid file cancellation".
  void handleCancel(const protocol::Json& payload);

  void clearOffers();
  // Discards every partial download, without events.
  void clearFiles();

 private:
  struct IncomingFile {
    std::string destinationPath;
    std::string name;
    std::int64_t size = 0;
    std::string sha256;
    std::shared_ptr<PartialDownload> download;  // tempPath and the open handle
    std::int64_t received = 0;                  // also the offset the next chunk must carry
    ProgressThrottle throttle{size};
  };
  // A file taken out of `files_` to be finished: its places stay taken.
  struct Reservation {
    std::string destinationPath;
    std::string tempPath;
  };

  engine::Task<void> _completeIncomingFile(std::string id, std::int64_t size, std::string sha256);
  void _cancelIncomingFile(const std::string& id);
  // Drops a file whose data could not be written and tells both sides.
  void dropUnwritableFile(const std::string& id);
  // Whether `id` names a file dropped here: chunks and the completion the
  // technician sent before hearing of it are let go quietly.
  bool droppedHere(const std::string& id) const;
  // Whether `destinationPath` is taken by a file being received or finished
  // (apart from the entry under `replacedId`), or names a temporary file.
  bool destinationInUse(const std::string& destinationPath, const std::string& replacedId) const;

  RelayLink& link_;
  std::shared_ptr<FileWorker> worker_;
  std::map<std::string, protocol::IncomingFileOffer> offers_;
  std::map<std::string, IncomingFile> files_;
  std::map<std::uint64_t, Reservation> finishing_;
  // Files dropped on a write error, newest last, at most kRememberedDrops.
  static constexpr std::size_t kRememberedDrops = 64;
  std::deque<std::string> dropped_;
  std::uint64_t nextReservation_ = 0;
  std::string partialDownloadRecord_;
  // A verification under way holds a weak copy and stops once it expired.
  std::shared_ptr<char> alive_ = std::make_shared<char>();
};

}  // namespace tolmira

#pragma once
// Files the customer sends: the offer, the technician's decision, and the
// sending loop that streams an accepted file in chunks.

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "app/protocol/session_protocol.h"
#include "app/services/file_transfers/relay_link.h"
#include "engine/async/task.h"

namespace tolmira {

class OutgoingTransfers {
 public:
  explicit OutgoingTransfers(RelayLink& link);
  ~OutgoingTransfers();
  OutgoingTransfers(const OutgoingTransfers&) = delete;
  OutgoingTransfers& operator=(const OutgoingTransfers&) = delete;

  // Announces a file. Throws ProtocolException for a size, digest or name the
  // protocol does not allow, or the error of the send; nothing stays pending
  // then.
  void offer(const std::string& name, const std::string& path, const std::string& sha256, std::int64_t size);
  // "file.accept": starts sending the file and returns at once.
  void handleAccept(const protocol::Json& payload);
  // "file.reject".
  void handleReject(const protocol::Json& payload);
  // Forgets every pending offer; transfers under way go on.
  void clear();
  // Stops sending a file the technician accepted; ignored for any other id.
  void cancel(const std::string& id);

 private:
  struct PendingFile {
    std::string path;
    std::string name;  // as announced
    std::int64_t size = 0;
    std::string sha256;
    bool sending = false;  // set once accepted
  };
  struct State {
    explicit State(RelayLink& l) : link(l) {}
    RelayLink& link;
    std::map<std::string, PendingFile> offers;
    // Files being sent, and those of them the customer asked to stop. Kept
    // apart from `offers`, which a technician leaving empties while sending goes on.
    std::set<std::string> sending;
    std::set<std::string> cancelRequests;
  };

  static std::string _fileId();
  // Runs detached and may outlive this object: it holds only a weak handle to
  // the state and reports its outcome through events, never by throwing.
  static engine::Task<void> _sendAcceptedFile(std::weak_ptr<State> weakState, std::string id);

  std::shared_ptr<State> state_;
};

}  // namespace tolmira

#pragma once
// The app's only link to the support gateway: enrollment, the relay
// connection and every message of a support session. One client lives for
// the whole app; each support session is one connect ... disconnect cycle.

#include <cstdint>
#include <string>

#include "app/services/relay_client/connection/enrollment.h"
#include "app/services/relay_client/file_progress.h"
#include "app/services/relay_client/relay_event.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/task.h"
#include "engine/value.h"

namespace tolmira {

class RelayClient {
 public:
  virtual ~RelayClient() = default;

  // Everything the client has to report, as a broadcast stream that never closes.
  virtual engine::Stream<RelayEvent> events() const = 0;

  virtual engine::Task<Enrollment> enroll(std::string customerName, std::string computerName, std::string platform) = 0;
  // Opens the relay connection and sends "hello"; closes any earlier connection first.
  virtual engine::Task<void> connect(Enrollment enrollment) = 0;
  // Closes the connection, if any, and forgets it. Never fails; emits nothing.
  virtual engine::Task<void> disconnect() = 0;

  virtual engine::Task<void> sendChat(std::string text) = 0;
  // Keeps the newest encoded frame for the pacer; never fails.
  virtual engine::Task<void> sendFrame(engine::Bytes frame) = 0;
  virtual engine::Task<void> sendClipboardData(std::string requestId, std::string text) = 0;
  virtual engine::Task<void> sendClipboardResult(std::string requestId, bool ok, std::string code) = 0;
  virtual engine::Task<void> sendCursorPosition(bool visible, double x, double y) = 0;

  virtual engine::Task<void> offerFile(std::string name, std::string path, std::string sha256, std::int64_t size) = 0;
  virtual engine::Task<void> acceptFile(std::string fileId, std::string destinationPath) = 0;
  virtual engine::Task<void> rejectFile(std::string fileId) = 0;

  // Byte counts of every file on its way, as a broadcast stream that never closes.
  virtual engine::Stream<FileProgress> fileProgress() const = 0;
  // Stops sending an accepted file; the technician hears of it through
  // "file.cancel" and the customer through a `file` event. Unknown ids and
  // files not being sent are ignored. (Nothing on the wire lets the customer
  // stop a file the technician is sending.)
  virtual engine::Task<void> cancelFile(std::string fileId) = 0;
};

}  // namespace tolmira

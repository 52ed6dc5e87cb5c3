#pragma once
// A relay client that records every call, answers as the test scripts it and
// emits the events the test gives it. Like the real one, a disconnect while a
// connect is still opening makes that connect fail, unless the test asks for
// a connect that comes up regardless.

#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "app/services/relay_client/relay_client.h"
#include "call_script.h"

namespace fakes {

class FakeRelayClient final : public tolmira::RelayClient {
 public:
  FakeRelayClient(engine::Scheduler& scheduler, Journal journal);

  CallScript& script(const std::string& operation);

  engine::Stream<tolmira::RelayEvent> events() const override { return events_.stream(); }
  engine::Task<tolmira::Enrollment> enroll(std::string customerName, std::string computerName,
                                           std::string platform) override;
  engine::Task<void> connect(tolmira::Enrollment enrollment) override;
  engine::Task<void> disconnect() override;
  engine::Task<void> sendChat(std::string text) override;
  engine::Task<void> sendFrame(engine::Bytes frame) override;
  engine::Task<void> sendClipboardData(std::string requestId, std::string text) override;
  engine::Task<void> sendClipboardResult(std::string requestId, bool ok, std::string code) override;
  engine::Task<void> sendCursorPosition(bool visible, double x, double y) override;
  engine::Task<void> offerFile(std::string name, std::string path, std::string sha256, std::int64_t size) override;
  engine::Task<void> acceptFile(std::string fileId, std::string destinationPath) override;
  engine::Task<void> rejectFile(std::string fileId) override;
  engine::Stream<tolmira::FileProgress> fileProgress() const override { return progress_.stream(); }
  engine::Task<void> cancelFile(std::string fileId) override;

  void reportProgress(tolmira::FileProgress progress) { progress_.add(std::move(progress)); }

  void emitEvent(tolmira::RelayEvent event) { events_.add(std::move(event)); }
  void releaseAll();

  static tolmira::Enrollment sampleEnrollment();

  // A connect whose socket opened: true from its success until a disconnect.
  bool connected = false;
  // A connect that comes up even after a disconnect overtook it.
  bool connectIgnoresDisconnect = false;
  struct EnrollCall {
    std::string customerName, computerName, platform;
  };
  std::vector<EnrollCall> enrollCalls;
  std::vector<std::tuple<bool, double, double>> cursorPositions;
  std::vector<std::tuple<std::string, bool, std::string>> clipboardResults;
  std::vector<std::pair<std::string, std::string>> clipboardData;
  std::vector<std::string> rejectedFiles;
  std::vector<std::string> cancelledFiles;
  std::vector<std::string> chats;
  struct OfferCall {
    std::string name, path, sha256;
    std::int64_t size;
  };
  std::vector<OfferCall> offers;
  std::vector<std::pair<std::string, std::string>> acceptedFiles;  // id, destination
  int framesSent = 0;

 private:
  engine::Scheduler& scheduler_;
  Journal journal_;
  std::map<std::string, CallScript> scripts_;
  engine::StreamController<tolmira::RelayEvent> events_;
  engine::StreamController<tolmira::FileProgress> progress_;
  std::int64_t generation_ = 0;
};

}  // namespace fakes

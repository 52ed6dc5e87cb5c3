#include "fake_relay_client.h"

#include "app/services/state_error.h"

namespace fakes {

FakeRelayClient::FakeRelayClient(engine::Scheduler& scheduler, Journal journal)
    : scheduler_(scheduler), journal_(std::move(journal)), events_(scheduler), progress_(scheduler) {}

CallScript& FakeRelayClient::script(const std::string& operation) {
  auto found = scripts_.find(operation);
  if (found == scripts_.end())
    found = scripts_.try_emplace(operation, scheduler_, journal_, "relay." + operation).first;
  return found->second;
}

void FakeRelayClient::releaseAll() {
  for (auto& [name, script] : scripts_) script.releaseAll();
}

tolmira::Enrollment FakeRelayClient::sampleEnrollment() {
  return tolmira::Enrollment::fromJson(tolmira::protocol::Json{
      {"support_id", "123456789"},
      {"session_id", "ses_test"},
      {"ticket", "ticket-test"},
      {"relay_url", "wss://localhost:4052/v2/relay"},
      {"expires_at", "2100-01-01T00:00:00Z"},
      {"video_ack", true},
      {"cursor_channel", true},
  });
}

engine::Task<tolmira::Enrollment> FakeRelayClient::enroll(std::string customerName, std::string computerName,
                                                          std::string platform) {
  enrollCalls.push_back({std::move(customerName), std::move(computerName), std::move(platform)});
  auto answering = script("enroll").call();
  co_await std::move(answering);
  co_return sampleEnrollment();
}

engine::Task<void> FakeRelayClient::connect(tolmira::Enrollment) {
  const std::int64_t generation = ++generation_;
  auto answering = script("connect").call();
  co_await std::move(answering);
  if (generation != generation_ && !connectIgnoresDisconnect) throw tolmira::StateError(tolmira::kRelayNotConnected);
  connected = true;
}

engine::Task<void> FakeRelayClient::disconnect() {
  ++generation_;
  connected = false;
  return script("disconnect").call();
}

engine::Task<void> FakeRelayClient::sendChat(std::string text) {
  chats.push_back(std::move(text));
  return script("sendChat").call();
}

engine::Task<void> FakeRelayClient::sendFrame(engine::Bytes) {
  ++framesSent;
  co_return;
}

engine::Task<void> FakeRelayClient::sendClipboardData(std::string requestId, std::string text) {
  clipboardData.emplace_back(std::move(requestId), std::move(text));
  return script("sendClipboardData").call();
}

engine::Task<void> FakeRelayClient::sendClipboardResult(std::string requestId, bool ok, std::string code) {
  clipboardResults.emplace_back(std::move(requestId), ok, std::move(code));
  return script("sendClipboardResult").call();
}

engine::Task<void> FakeRelayClient::sendCursorPosition(bool visible, double x, double y) {
  cursorPositions.emplace_back(visible, x, y);
  return script("sendCursorPosition").call();
}

engine::Task<void> FakeRelayClient::offerFile(std::string name, std::string path, std::string sha256,
                                              std::int64_t size) {
  offers.push_back({std::move(name), std::move(path), std::move(sha256), size});
  return script("offerFile").call();
}

engine::Task<void> FakeRelayClient::acceptFile(std::string fileId, std::string destinationPath) {
  acceptedFiles.emplace_back(std::move(fileId), std::move(destinationPath));
  return script("acceptFile").call();
}

engine::Task<void> FakeRelayClient::cancelFile(std::string fileId) {
  cancelledFiles.push_back(std::move(fileId));
  return script("cancelFile").call();
}

engine::Task<void> FakeRelayClient::rejectFile(std::string fileId) {
  rejectedFiles.push_back(std::move(fileId));
  return script("rejectFile").call();
}

}  // namespace fakes

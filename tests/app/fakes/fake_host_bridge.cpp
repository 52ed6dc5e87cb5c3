#include "fake_host_bridge.h"

#include "engine/channels/channel_errors.h"

namespace fakes {

FakeHostBridge::FakeHostBridge(engine::Scheduler& scheduler, Journal journal)
    : scheduler_(scheduler), journal_(std::move(journal)), frames_(scheduler) {}

CallScript& FakeHostBridge::script(const std::string& method) {
  auto found = scripts_.find(method);
  if (found == scripts_.end()) found = scripts_.try_emplace(method, scheduler_, journal_, "host." + method).first;
  return found->second;
}

void FakeHostBridge::releaseAll() {
  for (auto& [name, script] : scripts_) script.releaseAll();
}

// The fake outlives every call a test makes, so reading its members after
// the wait is safe.
engine::Task<tolmira::HostCapabilities> FakeHostBridge::capabilities() {
  auto answering = script("capabilities").call();
  co_await std::move(answering);
  co_return tolmira::HostCapabilities(capabilitiesValue);
}

engine::Task<tolmira::HostPermissions> FakeHostBridge::permissions() {
  auto answering = script("permissions").call();
  co_await std::move(answering);
  co_return tolmira::HostPermissions(permissionsValue);
}

engine::Task<tolmira::HostPermissions> FakeHostBridge::requestPermissions() {
  auto answering = script("requestPermissions").call();
  co_await std::move(answering);
  co_return tolmira::HostPermissions(permissionsValue);
}

engine::Task<void> FakeHostBridge::startCapture(bool locallyAuthorized, bool unattended) {
  startCaptureCalls.emplace_back(locallyAuthorized, unattended);
  startCaptureTimes.push_back(scheduler_.monotonicMicros());
  return script("startCapture").call();
}

engine::Task<void> FakeHostBridge::configureStream(engine::ValueMap settings) {
  configureStreamCalls.push_back(std::move(settings));
  return script("configureStream").call();
}

engine::Task<void> FakeHostBridge::stopCapture() { return script("stopCapture").call(); }

engine::Task<void> FakeHostBridge::injectInput(engine::ValueMap event) {
  injectedInput.push_back(std::move(event));
  return script("injectInput").call();
}

engine::Task<void> FakeHostBridge::releaseInput() { return script("releaseInput").call(); }

engine::Task<void> FakeHostBridge::createDesktopShortcut() { return script("createDesktopShortcut").call(); }

engine::Stream<engine::Bytes> FakeHostBridge::frames() {
  journal_->push_back("host.frames");
  return frames_.stream();
}

void FakeHostBridge::pushCaptureStop(const std::string& code, const std::string& message) {
  frames_.addError(std::make_exception_ptr(engine::PlatformError(code, message)));
}

}  // namespace fakes

#pragma once
// A host bridge that records every call and answers as the test scripts it.

#include <map>
#include <utility>
#include <vector>

#include "app/platform/host_bridge.h"
#include "call_script.h"

namespace fakes {

class FakeHostBridge final : public tolmira::HostBridge {
 public:
  FakeHostBridge(engine::Scheduler& scheduler, Journal journal);

  // One script per method name ("capabilities", "startCapture", …).
  CallScript& script(const std::string& method);

  engine::Task<tolmira::HostCapabilities> capabilities() override;
  engine::Task<tolmira::HostPermissions> permissions() override;
  engine::Task<tolmira::HostPermissions> requestPermissions() override;
  engine::Task<void> startCapture(bool locallyAuthorized, bool unattended) override;
  engine::Task<void> configureStream(engine::ValueMap settings) override;
  engine::Task<void> stopCapture() override;
  engine::Task<void> injectInput(engine::ValueMap event) override;
  engine::Task<void> releaseInput() override;
  engine::Task<void> createDesktopShortcut() override;
  engine::Stream<engine::Bytes> frames() override;

  // Pictures and capture stops from the host, to whoever listens.
  void pushPicture(engine::Bytes picture) { frames_.add(std::move(picture)); }
  void pushCaptureStop(const std::string& code, const std::string& message);
  bool framesListened() const { return frames_.hasListener(); }
  // Releases every held call of every method.
  void releaseAll();

  tolmira::HostCapabilities capabilitiesValue;
  tolmira::HostPermissions permissionsValue{true, true};
  std::vector<std::pair<bool, bool>> startCaptureCalls;
  std::vector<engine::ValueMap> configureStreamCalls;
  std::vector<engine::ValueMap> injectedInput;
  // When each startCapture call came, on the scheduler's clock.
  std::vector<std::int64_t> startCaptureTimes;

 private:
  engine::Scheduler& scheduler_;
  Journal journal_;
  std::map<std::string, CallScript> scripts_;
  engine::StreamController<engine::Bytes> frames_;
};

}  // namespace fakes

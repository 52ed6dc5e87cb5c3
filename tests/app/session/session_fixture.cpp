#include "session_fixture.h"

#include "app/session/phase_transitions.h"

namespace session_test {

tolmira::HostCapabilities fullHost(const std::string& deviceName) {
  tolmira::HostCapabilities capabilities;
  capabilities.platform = "macos";
  capabilities.deviceName = deviceName;
  capabilities.screenShare = true;
  capabilities.remoteControl = true;
  return capabilities;
}

std::string textOf(const std::exception_ptr& error) {
  if (!error) return "";
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  }
}

SessionTest::SessionTest() {
  host->capabilitiesValue = fullHost();
  // A phase change the table lacks fails the test.
  tolmira::setRefusedTransitionHandler([](SupportPhase from, SupportPhase to) {
    ADD_FAILURE() << "refused phase change " << tolmira::supportPhaseName(from) << " -> "
                  << tolmira::supportPhaseName(to);
  });
}

SessionTest::~SessionTest() {
  tolmira::setRefusedTransitionHandler({});
  unmount();
  // Let every call still held finish, so no coroutine is left waiting.
  for (int round = 0; round < 3; ++round) {
    host->releaseAll();
    relay->releaseAll();
    store->loadScript().releaseAll();
    store->saveScript().releaseAll();
    scheduler.runAllTimers();
  }
}

void SessionTest::mount(bool settleNow) {
  tolmira::SupportHome home{host, relay, store, clipboard};
  tolmira::ScreenServices services{scheduler, lifecycle, frames,
                                   [this](const std::string& line) { diagnostics.push_back(line); }, dialogs.client};
  state_ = std::make_unique<tolmira::SupportSession>(home, services);
  if (settleNow) settle();
}

void SessionTest::unmount() {
  state_.reset();
  settle();
}

void SessionTest::startAttended(const char* name) {
  Access::setName(*state_, QString::fromUtf8(name));
  Access::setAuthorized(*state_, true);
  Access::start(*state_);
}

void SessionTest::reachWaiting() {
  startAttended();
  settle();
  ASSERT_EQ(phase(), SupportPhase::waiting) << status();
}

void SessionTest::reachCapturing() {
  reachWaiting();
  deliver(relay_event::TechnicianConnected{});
  ASSERT_TRUE(Access::capturing(*state_)) << status();
}

void SessionTest::deliver(tolmira::RelayEvent event) {
  relay->emitEvent(std::move(event));
  settle();
}

std::vector<std::string> SessionTest::journalOf(const std::string& prefix) const {
  std::vector<std::string> entries;
  for (const auto& entry : *journal)
    if (entry.rfind(prefix, 0) == 0) entries.push_back(entry);
  return entries;
}

}  // namespace session_test

#pragma once
// The session state on the virtual clock with fakes for the host bridge, the
// relay client, the name store and the clipboard, all writing one journal of
// calls so tests can check their order.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/platform/host_reply_type_error.h"
#include "app/session/support_session.h"
#include "engine/channels/channel_errors.h"
#include "engine/channels/lifecycle_channel.h"
#include "engine/channels/messenger.h"
#include "engine/testing/fake_frame_scheduler.h"
#include "engine/testing/virtual_scheduler.h"
#include "fake_customer_name_store.h"
#include "fake_file_dialogs.h"
#include "fake_host_bridge.h"
#include "fake_relay_client.h"
#include "fake_text_clipboard.h"
#include "support_session_access.h"

namespace session_test {

using namespace std::chrono_literals;
using Access = tolmira::SupportSessionTestAccess;
namespace relay_event = tolmira::relay_event;
using tolmira::SupportPhase;

// A file the technician offers, with the line that announces it.
inline tolmira::relay_event::FileOffer fileOffer(std::string id, const std::string& name) {
  return tolmira::relay_event::FileOffer{.id = std::move(id),
                                         .name = name,
                                         .size = 3,
                                         .sha256 = std::string(64, 'a'),
                                         .text = "Your technician wants to send " + name + "."};
}

inline const char* kWaitingText = "Waiting for a Tolmira technician. Stop support ends access at any time.";

class SessionTest : public ::testing::Test {
 public:
  SessionTest();
  ~SessionTest() override;

  // Makes the screen (start-up runs) and lets the start-up reads finish.
  void mount(bool settle = true);
  // Disposes of the screen as closing the window does.
  void unmount();
  void settle() { scheduler.runUntilIdle(); }
  void advance(engine::Micros by) { scheduler.advance(by); }

  tolmira::SupportSession& state() { return *state_; }
  SupportPhase phase() const { return Access::phase(*state_); }
  const std::string& status() const { return Access::status(*state_); }

  // Types a name, ticks the box and presses Start support.
  void startAttended(const char* name = "Ada Lovelace");
  // An attended session that has reached `waiting`.
  void reachWaiting();
  // A technician joined and capture runs.
  void reachCapturing();
  void deliver(tolmira::RelayEvent event);

  // Timers still pending once the repaint guard of the last state change
  // (a quarter of a second) has passed.
  std::size_t timersBeyondRepaintGuard() {
    advance(250ms);
    return scheduler.pendingTimerCount();
  }
  // Every journal entry that starts with `prefix`, in order.
  std::vector<std::string> journalOf(const std::string& prefix) const;

  engine::testing::VirtualScheduler scheduler;
  engine::Messenger messenger{scheduler};
  engine::Lifecycle lifecycle{messenger.app()};
  engine::testing::FakeFrameScheduler frames{scheduler};
  fakes::Journal journal = std::make_shared<std::vector<std::string>>();
  std::shared_ptr<fakes::FakeHostBridge> host = std::make_shared<fakes::FakeHostBridge>(scheduler, journal);
  std::shared_ptr<fakes::FakeRelayClient> relay = std::make_shared<fakes::FakeRelayClient>(scheduler, journal);
  std::shared_ptr<fakes::FakeCustomerNameStore> store =
      std::make_shared<fakes::FakeCustomerNameStore>(scheduler, journal);
  std::shared_ptr<fakes::FakeTextClipboard> clipboard = std::make_shared<fakes::FakeTextClipboard>();
  fakes::FakeFileDialogs dialogs{messenger};
  std::vector<std::string> diagnostics;

 private:
  std::unique_ptr<tolmira::SupportSession> state_;
};

// A host that offers screen sharing and remote control, as the real one does.
tolmira::HostCapabilities fullHost(const std::string& deviceName = "Reception PC");

// A failure's text form, or "" for none.
std::string textOf(const std::exception_ptr& error);

}  // namespace session_test

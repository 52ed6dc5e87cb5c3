#pragma once
// One development gateway for a whole test suite, and per test a relay client
// with Qt's real HTTPS and WebSocket on the real event loop.

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/relay_client/web_socket_relay_client.h"
#include "engine/qt_scheduler.h"
#include "event_loop_wait.h"
#include "node_process.h"
#include "tests/support/relay_event_testing.h"

namespace tolmira::integration {

using namespace std::chrono_literals;

struct Gateway {
  QTemporaryDir stateDirectory;
  NodeProcess process;
  int port = 0;
  std::string ca;
  std::string enrollUrl;
  std::string origin;
};

class GatewayTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // A client with the given settings (by default the gateway's own) whose
  // diagnostic lines land in `diagnostics`.
  std::unique_ptr<WebSocketRelayClient> makeClient(const std::optional<RelaySettings>& settings = std::nullopt);
  // Enrolls and connects `client`; returns the enrollment.
  Enrollment enrollAndConnect();
  // Starts the scripted technician, which joins the waiting customer.
  void technicianJoins();

  template <class Event>
  std::vector<Event> eventsOf() const {
    return tolmira::testing::eventsOf<Event>(events);
  }
  // Waits for an event of kind `Event`, and with `text` unless it is empty.
  template <class Event>
  bool waitForEvent(const std::string& text = {}, std::chrono::milliseconds limit = 20s) {
    return waitUntil(
        [&] {
          for (const RelayEvent& event : events)
            if (std::holds_alternative<Event>(event) && (text.empty() || tolmira::testing::textOf(event) == text))
              return true;
          return false;
        },
        limit);
  }

  static std::unique_ptr<Gateway> gateway_;
  static std::string missingReason_;  // why the gateway could not be started

  engine::QtScheduler scheduler;
  std::vector<std::string> diagnostics;
  std::unique_ptr<WebSocketRelayClient> client;
  std::vector<RelayEvent> events;
  engine::Subscription eventSubscription;
  std::unique_ptr<NodeProcess> technician;
  QTemporaryDir files;
};

}  // namespace tolmira::integration

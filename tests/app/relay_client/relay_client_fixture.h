#pragma once
// A WebSocketRelayClient on the virtual clock, wired to an in-memory socket
// and HTTP, with helpers to play the gateway's part.

#include <gtest/gtest.h>

#include <QDateTime>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/relay_client/web_socket_relay_client.h"
#include "engine/testing/run_task.h"
#include "fake_enrollment_http.h"
#include "fake_relay_socket.h"
#include "tests/support/relay_event_testing.h"

namespace tolmira::testing {

using engine::testing::TaskProbe;
using engine::testing::VirtualScheduler;
using protocol::Json;

inline constexpr const char* kSessionId = "session-7f3a";
inline constexpr const char* kTicket = "tkt-SECRET-4c1d9e";
inline constexpr const char* kRelayUrl = "wss://relay.example.test/v2/relay";
inline constexpr const char* kOrigin = "https://support.example.test";
inline constexpr const char* kInvalidSessionData = "The gateway sent invalid session data. Please start support again.";
inline constexpr const char* kInvalidFileData = "The gateway sent invalid file data. Please start support again.";
inline constexpr const char* kDiagnosticPrefix = "Tolmira Support connection diagnostic: ";

// Collects every event of a stream.
class EventLog {
 public:
  explicit EventLog(const engine::Stream<RelayEvent>& stream)
      : subscription_(stream.listen([this](const RelayEvent& event) { events.push_back(event); })) {}

  template <class Event>
  std::vector<Event> of() const {
    return eventsOf<Event>(events);
  }
  template <class Event>
  std::vector<std::string> textsOf() const {
    return testing::textsOf<Event>(events);
  }
  std::vector<std::string> fileTexts() const { return testing::fileTexts(events); }

  std::vector<RelayEvent> events;

 private:
  engine::Subscription subscription_;
};

// ISO 8601 text of a virtual-clock instant.
inline std::string isoUtc(engine::UtcTime when) {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when.time_since_epoch()).count();
  return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODateWithMs).toStdString();
}

class RelayClientTest : public ::testing::Test {
 protected:
  RelayClientTest() {
    auto http = std::make_unique<FakeEnrollmentHttp>();
    auto connector = std::make_unique<FakeConnector>(scheduler);
    http_ = http.get();
    connector_ = connector.get();
    RelaySettings settings{"https://gateway.example.test:4052/v2/enroll", kOrigin};
    client = std::make_unique<WebSocketRelayClient>(scheduler, settings, std::move(http), std::move(connector),
                                                    [this](const std::string& line) { diagnostics.push_back(line); });
    log.emplace(client->events());
  }

  ~RelayClientTest() override {
    // Leaves no coroutine waiting: close whatever is open and let it settle.
    TaskProbe<void> closing(client->disconnect());
    scheduler.runAllTimers();
    log.reset();
    client.reset();
    scheduler.runUntilIdle();
  }

  // A valid enrollment response; tests change members before reading it.
  Json enrollmentResponse() const {
    return Json{{"support_id", "123456789"},
                {"session_id", kSessionId},
                {"ticket", kTicket},
                {"relay_url", kRelayUrl},
                {"expires_at", isoUtc(scheduler.utcNow() + std::chrono::hours(1))},
                {"video_ack", true},
                {"cursor_channel", true}};
  }
  Enrollment enrollment(bool videoAck = true, bool cursorChannel = true) const {
    Json response = enrollmentResponse();
    response["video_ack"] = videoAck;
    response["cursor_channel"] = cursorChannel;
    return Enrollment::fromJson(response);
  }

  // Connects and returns the socket; incoming numbering starts over.
  FakeRelaySocket& connect(const Enrollment& with) {
    engine::testing::runTask(scheduler, client->connect(with));
    nextIncoming_ = 0;
    return connector_->latest();
  }
  FakeRelaySocket& connect() { return connect(enrollment()); }

  // Delivers a message from the gateway under the next sequence number and
  // lets the client handle it.
  void receive(const std::string& type, Json payload = Json::object()) {
    receiveEnvelope(type, std::move(payload), nextIncoming_);
  }
  void receiveEnvelope(const std::string& type, Json payload, std::int64_t sequence,
                       const std::string& sessionId = kSessionId) {
    Json envelope{{"v", 2}, {"type", type}, {"session_id", sessionId}, {"sequence", sequence}, {"payload", payload}};
    receiveText(envelope.dump());
    nextIncoming_ = std::max(nextIncoming_, sequence + 1);
  }
  void receiveText(const std::string& text) {
    connector_->latest().receiveText(text);
    scheduler.runUntilIdle();
  }
  std::int64_t nextIncomingSequence() { return nextIncoming_++; }

  // Lets posted work and zero-delay timers run.
  void settle() { scheduler.advance(std::chrono::microseconds(0)); }

  std::vector<Json> sentOfType(const std::string& type) const {
    std::vector<Json> found;
    for (const auto& message : connector_->latest().sentMessages())
      if (message["type"] == type) found.push_back(message);
    return found;
  }

  VirtualScheduler scheduler;
  FakeEnrollmentHttp* http_;
  FakeConnector* connector_;
  std::vector<std::string> diagnostics;
  std::unique_ptr<WebSocketRelayClient> client;
  std::optional<EventLog> log;

 private:
  std::int64_t nextIncoming_ = 0;
};

}  // namespace tolmira::testing

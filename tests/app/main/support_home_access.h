#pragma once
// What the tests read and drive inside the session state, which keeps its
// fields and operations private.

#include "app/main/support_home.h"
#include "engine/async/detach.h"

namespace tolmira {

struct SupportHomeStateTestAccess {
  using S = _SupportHomeState;
  static SupportPhase phase(const S& s) { return s._phase; }
  static const std::string& status(const S& s) { return s._status; }
  static const std::optional<std::string>& transferStatus(const S& s) { return s._transferStatus; }
  static const std::optional<std::string>& technicianNote(const S& s) { return s._technicianNote; }
  static const std::deque<ChatMessage>& messages(const S& s) { return s._messages.lines(); }
  static QString name(const S& s) { return s._nameController.text(); }
  static const std::optional<HostCapabilities>& capabilities(const S& s) { return s._capabilities; }
  static bool loadingCapabilities(const S& s) { return s._loadingCapabilities; }
  static bool customerNameLoaded(const S& s) { return s._customerNameLoaded; }
  static bool authorized(const S& s) { return s._authorized; }
  static bool unattended(const S& s) { return s._unattended; }
  static bool starting(const S& s) { return s._starting; }
  static bool technicianConnected(const S& s) { return s._technicianConnected; }
  static bool capturing(const S& s) { return s._capturing; }
  static bool recoveringCapture(const S& s) { return s._recoveringCapture; }
  static std::int64_t captureGeneration(const S& s) { return s._captureGeneration; }
  static bool hasFrameSubscription(const S& s) { return s._frameSubscription.has_value(); }
  static bool hasUnattendedTimer(const S& s) { return s._unattendedReconnectTimer != nullptr; }
  static int unattendedRetrySeconds(const S& s) { return s._unattendedRetrySeconds; }
  static const std::optional<engine::ValueMap>& streamSettings(const S& s) { return s._streamSettings; }
  static std::int64_t uiRevision(const S& s) { return s._uiRevision; }
  static std::int64_t builtRevision(const S& s) { return s._builtRevision; }
  static HostInputDispatcher& dispatcher(S& s) { return *s._inputDispatcher; }

  static void setName(S& s, const QString& name) { s._nameController.setText(name); }
  static void setAuthorized(S& s, bool authorized) {
    s.setState([&] { s._authorized = authorized; });
  }
  static void touch(S& s) { s.setState({}); }
  static void scheduleUnattendedReconnect(S& s, engine::Micros delay) { s._scheduleUnattendedReconnect(delay); }
  static void start(S& s, bool unattended = false) { engine::detach(s._start(unattended), "test start"); }
  static void stop(S& s) { engine::detach(s._stop(), "test stop"); }
  static QString chatText(const S& s) { return s._chatController.text(); }
  static void setChatText(S& s, const QString& text) { s._chatController.setText(text); }
  static void sendChat(S& s) { engine::detach(s._sendChat(), "test chat"); }
  static void offerFile(S& s) { engine::detach(s._offerFile(), "test offer"); }
  static std::string friendlyError(const S& s, std::exception_ptr error) { return s._friendlyError(error); }
};

}  // namespace tolmira

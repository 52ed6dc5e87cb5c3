#pragma once
// What the tests read and drive inside the support session, which keeps its
// fields and operations private.

#include "app/session/support_session.h"
#include "engine/async/detach.h"

namespace tolmira {

struct SupportSessionTestAccess {
  using S = SupportSession;
  static SupportPhase phase(const S& s) { return s.phase_; }
  static const std::string& status(const S& s) { return s.status_; }
  static const std::optional<std::string>& transferStatus(const S& s) { return s.transferStatus_; }
  static const std::optional<std::string>& technicianNote(const S& s) { return s.technicianNote_; }
  static const std::deque<ChatMessage>& messages(const S& s) { return s.messages_.lines(); }
  static QString name(const S& s) { return s.name_; }
  static const std::optional<HostCapabilities>& capabilities(const S& s) { return s.capabilities_; }
  static bool loadingCapabilities(const S& s) { return s.loadingCapabilities_; }
  static bool customerNameLoaded(const S& s) { return s.customerNameLoaded_; }
  static bool authorized(const S& s) { return s.authorized_; }
  static bool unattended(const S& s) { return s.unattended_; }
  static bool starting(const S& s) { return s.starting_; }
  static bool technicianConnected(const S& s) { return s.technicianConnected_; }
  static bool capturing(const S& s) { return s.capturing_; }
  static bool recoveringCapture(const S& s) { return s.recoveringCapture_; }
  static std::int64_t captureGeneration(const S& s) { return s.captureGeneration_; }
  static bool hasFrameSubscription(const S& s) { return s.frameSubscription_.has_value(); }
  static bool hasUnattendedTimer(const S& s) { return s.unattendedReconnectTimer_ != nullptr; }
  static int unattendedRetrySeconds(const S& s) { return s.unattendedRetrySeconds_; }
  static const std::optional<engine::ValueMap>& streamSettings(const S& s) { return s.streamSettings_; }
  static std::int64_t uiRevision(const S& s) { return s.uiRevision_; }
  static std::int64_t builtRevision(const S& s) { return s.builtRevision_; }
  static HostInputDispatcher& dispatcher(S& s) { return *s.inputDispatcher_; }

  static void setName(S& s, const QString& name) { s.setName(name); }
  static void setAuthorized(S& s, bool authorized) {
    s.setState([&] { s.authorized_ = authorized; });
  }
  static void touch(S& s) { s.setState({}); }
  static void scheduleUnattendedReconnect(S& s, engine::Micros delay) { s.scheduleUnattendedReconnect(delay); }
  static void start(S& s, bool unattended = false) { engine::detach(s.startSupport(unattended), "test start"); }
  static void stop(S& s) { s.stop(); }
  static QString chatText(const S& s) { return s.chatDraft_; }
  static void setChatText(S& s, const QString& text) { s.setChatDraft(text); }
  static void sendChat(S& s) { s.sendChat(s.chatDraft_); }
  static void offerFile(S& s) { s.offerFile(); }
  static void answerOffer(S& s, const std::string& id, std::optional<std::string> destination) {
    s.answerOffer(id, std::move(destination));
  }
  static std::string friendlyError(const S& s, std::exception_ptr error) { return s.friendlyError(error); }
};

}  // namespace tolmira

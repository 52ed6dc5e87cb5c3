#pragma once
// One picture of the support session, published after every change: all a
// screen needs to draw it, and nothing it could change.

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/host_capabilities.h"
#include "app/session/chat_history.h"
#include "app/session/support_phase.h"

namespace tolmira {

// A file on its way, in bytes, for a progress bar.
struct TransferView {
  std::string id;
  std::int64_t done = 0;
  std::int64_t total = 0;
  // Where it stands ("Checking report.pdf…", "Sending report.pdf…"), for assistive tools.
  std::string label;
  // The customer may stop it (SupportSession::cancelTransfer).
  bool cancellable = false;
};

struct SessionState {
  SupportPhase phase = SupportPhase::idle;
  // The agent's own status line.
  std::string status;
  // The technician's last status text, shown apart from `status` and
  // attributed to the technician.
  std::optional<std::string> technicianNote;
  std::optional<std::string> transferStatus;
  // The session's chat history, read where it lives rather than copied at
  // every publication; valid while the session lives.
  const ChatHistory* chat = nullptr;
  // What the customer typed: the name and the chat line not yet sent.
  QString name;
  QString chatDraft;
  // Counts the session's requests to put the keyboard focus on the name.
  std::int64_t nameFocusRequests = 0;
  std::optional<HostCapabilities> capabilities;
  bool loadingCapabilities = true;
  bool authorized = false;
  bool recoveringCapture = false;
  bool creatingShortcut = false;

  // What the customer may do now.
  bool editable = true;  // name and consent
  bool canStart = false;
  bool canStop = false;
  bool canOpenChat = false;
  bool offersShortcut = false;
  bool canCreateShortcut = false;

  // One bar for each file on its way, oldest first.
  std::vector<TransferView> transfers;
};

}  // namespace tolmira

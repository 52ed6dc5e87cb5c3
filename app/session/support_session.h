#pragma once
// The support session, without a window: it takes the customer's intents
// (start, stop, chat, files, the desktop shortcut), drives the relay and the
// host, and publishes one `SessionState` after every change. Its operations
// live in one file per group: lifetime and publication, start and stop with
// the routing of relay events, capture control, unattended retries, ordered
// input, clipboard bridging, and chat with file exchange.

#include <QString>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "app/services/host_input_dispatcher/host_input_dispatcher.h"
#include "app/session/chat_history.h"
#include "app/session/pending_waits.h"
#include "app/session/session_setup.h"
#include "app/session/session_state.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/completer.h"

namespace tolmira {

class SupportSession : private engine::LifecycleObserver {
 public:
  using StateListener = std::function<void(const SessionState& state)>;

  SupportSession(SupportHome home, ScreenServices services);
  ~SupportSession() override;
  SupportSession(const SupportSession&) = delete;
  SupportSession& operator=(const SupportSession&) = delete;

  const SupportHome& home() const { return home_; }

  // Told of the state at each frame that follows a change, and once at once.
  void setStateListener(StateListener listener);
  SessionState state() const;

  // ---- the customer's intents
  void setName(const QString& name);
  void setConsent(bool authorized);
  void start(const QString& name);
  void stop();
  void setChatDraft(const QString& text);
  void sendChat(const QString& text);
  void offerFile();
  // Answers the file offer being answered now (the save dialog shows it):
  // a destination accepts it, nothing declines it. Any other id is ignored,
  // as is an offer answered already.
  void answerOffer(const std::string& id, std::optional<std::string> destination);
  void cancelTransfer(const std::string& id);
  void createShortcut();

 private:
  friend struct SupportSessionTestAccess;
  using Life = std::weak_ptr<bool>;

  // ---- lifetime and publication (session_lifetime.cpp)
  void dispose();
  Life life() const { return mounted_; }
  static bool isMounted(const Life& life) {
    auto mounted = life.lock();
    return mounted && *mounted;
  }
  bool mounted() const { return *mounted_; }
  void setState(const std::function<void()>& change);
  void publish();
  // The one place the phase changes: a move the transition table lacks is
  // refused and reported, and the phase stays. Used inside `setState`.
  bool enter(SupportPhase phase);
  void armUiRecovery();
  void didChangeAppLifecycleState(engine::LifecycleState state) override;
  std::string friendlyError(std::exception_ptr error) const;
  void diagnostic(const std::string& text) const;
  // Runs `function` after the current step, unless the session has gone by then.
  void microtask(std::function<void()> function);
  // Keeps only whole characters: a field cut to its length limit may end in
  // half a character (the first of a surrogate pair), which cannot be shown or sent.
  static QString wholeCharacters(const QString& text);

  // ---- session (support_session.cpp)
  engine::Task<void> loadCustomerName();
  engine::Task<void> loadCapabilities();
  engine::Task<HostCapabilities> readCapabilities();
  engine::Task<void> requestCapabilities(engine::Completer<HostCapabilities> request);
  engine::Task<void> startSupport(bool unattended = false);
  engine::Task<HostPermissions> readPermissions(const std::shared_ptr<HostBridge>& host, bool unattended);
  engine::Task<void> stopSupport();
  engine::Task<void> stopResources();
  void handleRelayEvent(const RelayEvent& event);
  void technicianJoined();
  void technicianLeft();
  engine::Task<void> createDesktopShortcut();

  // ---- capture control (capture_control.cpp)
  bool shouldCapture() const;
  void rearmCapture();
  engine::Task<bool> bringUpCapture(Life life, std::int64_t generation);
  engine::Task<void> startCaptureForTechnician();
  engine::Task<void> stopCaptureForTechnician();
  engine::Task<void> runCaptureStop(std::shared_ptr<engine::Completer<void>> stop);
  void handleCaptureStreamError(std::exception_ptr error);
  engine::Task<void> recoverCapture(std::exception_ptr error);
  engine::Task<void> handleRelayLoss(std::optional<std::string> message, bool reconnect = true);
  std::optional<engine::ValueMap> takeStreamSettings();
  // Applies the newest pending settings to the running capture, one host call
  // at a time; settings that arrive during a call wait for its end.
  engine::Task<void> applyNewestStreamSettings();

  // ---- unattended mode (unattended_retry.cpp)
  void beginUnattendedMode(const HostCapabilities& capabilities);
  void scheduleUnattendedReconnect(std::optional<engine::Micros> delay = std::nullopt);

  // ---- ordered input (remote_input.cpp)
  engine::Task<void> applyStreamSettings(engine::ValueMap settings);
  engine::Task<void> applyInput(engine::ValueMap record);
  engine::Task<void> reportAppliedInput(std::shared_ptr<const engine::ValueMap> record);
  void handleInputError(std::exception_ptr error);
  engine::Task<void> releaseInput();

  // ---- clipboard (clipboard_bridge.cpp)
  engine::Task<void> serveClipboardRead(relay_event::ClipboardReadRequest request);
  engine::Task<void> serveClipboardWrite(relay_event::ClipboardWriteRequest request);
  // Answers "unavailable" when no technician may use the clipboard now.
  engine::Task<bool> refuseClipboardRequest(const std::string& id);
  engine::Task<void> writeClipboardForTechnician(std::string id, std::string text, bool paste);
  engine::Task<void> copySelectionForTechnician(std::string id);
  engine::Task<void> readClipboardForTechnician(std::string id);
  engine::Task<void> sendClipboardText(std::string id, std::string text);
  engine::Task<bool> sendMacClipboardShortcut(std::int64_t keyCode);
  // Static: answers may still go out after the session has gone.
  static engine::Task<void> sendClipboardResult(std::shared_ptr<RelayClient> relay, std::string id, bool ok,
                                                std::string code);

  // ---- chat and files (chat_and_files.cpp)
  std::vector<TransferView> transferViews() const;
  engine::Task<void> sendChatDraft();
  engine::Task<void> chooseFileToOffer();
  void handleFileProgress(const FileProgress& progress);
  // Ends the session's file progress: bars go, digests being computed stop.
  void dropTransferProgress();
  // The offer being answered, shared with the coroutines that answer it so
  // they may still read it after the session has gone.
  struct OfferAnswer {
    relay_event::FileOffer offer;
    bool answered = false;
    engine::Completer<void> done;  // the answer has gone out (or failed)
  };
  // Offers are answered one save dialog at a time, the others waiting in order.
  void queueIncomingFile(relay_event::FileOffer offer);
  engine::Task<void> answerIncomingFiles();
  engine::Task<void> chooseIncomingFile(relay_event::FileOffer offer);
  // The one way an offer is answered, by the dialog or by `answerOffer`:
  // nothing when `id` is not the offer being answered.
  std::optional<engine::Task<void>> takeOfferAnswer(const std::string& id, std::optional<std::string> destination);
  engine::Task<void> sendOfferAnswer(std::shared_ptr<OfferAnswer> answer, std::optional<std::string> destination);
  engine::Task<void> rejectUnattendedFile(std::string id);

  const SupportHome home_;
  ScreenServices services_;
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
  // Shared so a coroutine may still reach it after an await; ended at disposal.
  std::shared_ptr<PendingWaits> waits_;
  StateListener listener_;

  // ---- the session's state
  SupportPhase phase_ = SupportPhase::idle;
  std::string status_;
  std::optional<std::string> transferStatus_;
  // The technician's last status text, shown apart from `status_` and
  // attributed to the technician; `status_` is only ever the agent's own.
  std::optional<std::string> technicianNote_;
  ChatHistory messages_;
  QString name_;
  std::int64_t nameFocusRequests_ = 0;
  QString chatDraft_;
  std::optional<HostCapabilities> capabilities_;
  std::optional<engine::Completer<HostCapabilities>> capabilitiesRequest_;
  bool loadingCapabilities_ = true;
  bool customerNameLoaded_ = false;
  bool authorized_ = false;
  bool unattended_ = false;
  bool starting_ = false;
  bool handlingRelayLoss_ = false;
  bool technicianConnected_ = false;
  bool capturing_ = false;
  bool recoveringCapture_ = false;
  std::int64_t captureGeneration_ = 0;
  std::optional<std::int64_t> captureStartToken_;
  std::shared_ptr<engine::Completer<void>> captureStop_;
  // The teardown in flight, completed when it has ended (also when it failed);
  // a new start waits for it.
  std::shared_ptr<engine::Completer<void>> teardown_;
  // Counts the starts; a teardown closes the relay only for the session it began in.
  std::int64_t sessionSerial_ = 0;
  std::optional<engine::ValueMap> streamSettings_;
  std::optional<engine::ValueMap> pendingStreamSettings_;
  // The capture generation whose configureStream call is running, if any.
  std::optional<std::int64_t> configuringIn_;
  std::optional<engine::Subscription> relaySubscription_;
  // Files on their way, by id, for the progress bars; digests the customer
  // may still cancel have a flag of their own.
  std::map<std::string, FileProgress> transferProgress_;
  std::map<std::string, std::shared_ptr<bool>> hashCancels_;
  std::int64_t nextHashId_ = 0;
  std::optional<engine::Subscription> progressSubscription_;
  // File offers waiting for the save dialog, oldest first, and whether one is open.
  std::deque<relay_event::FileOffer> waitingOffers_;
  bool answeringOffers_ = false;
  std::shared_ptr<OfferAnswer> offerBeingAnswered_;
  bool choosingFileToSend_ = false;
  std::optional<engine::Subscription> frameSubscription_;
  std::unique_ptr<HostInputDispatcher> inputDispatcher_;
  bool creatingShortcut_ = false;
  engine::TimerPtr unattendedReconnectTimer_;
  int unattendedRetrySeconds_ = 5;
  std::int64_t uiRevision_ = 0;
  std::int64_t builtRevision_ = 0;
  engine::TimerPtr uiRecoveryTimer_;
};

}  // namespace tolmira

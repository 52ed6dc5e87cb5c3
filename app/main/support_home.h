#pragma once
// The single support screen: its configuration (`SupportHome`) and its state
// (`_SupportHomeState`), which is the support session itself. The state's
// operations live in one file per group: session (start, stop, teardown,
// relay events), capture control and unattended mode, ordered input,
// clipboard, files, and the screen's widgets.

#include <QPointer>
#include <QWidget>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/main/chat_panel.h"
#include "app/main/pending_waits.h"
#include "app/main/text_edit_controller.h"
#include "app/platform/host_bridge.h"
#include "app/services/customer_name_store/customer_name_store.h"
#include "app/services/host_input_dispatcher/host_input_dispatcher.h"
#include "app/services/relay_client/relay_client.h"
#include "app/services/text_clipboard/text_clipboard.h"
#include "app/session/support_phase.h"
#include "engine/async/broadcast_stream.h"
#include "engine/async/completer.h"
#include "engine/channels/lifecycle_channel.h"
#include "engine/frame_scheduler.h"
#include "engine/plugins/file_dialogs.h"
#include "engine/scheduler.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QScrollArea;

namespace tolmira {

class _BrandButton;
class _MatchedHeader;
class ElidedLabel;

// The screen's immutable configuration, made by the application root. The
// collaborators are shared so that work a session started can finish after
// the screen has gone.
struct SupportHome {
  std::shared_ptr<HostBridge> hostBridge;
  std::shared_ptr<RelayClient> relayClient;
  std::shared_ptr<CustomerNameStore> customerNameStore;
  std::shared_ptr<TextClipboard> clipboard;
};

// What the toolkit lends the screen for its whole life.
struct ScreenServices {
  engine::Scheduler& scheduler;
  engine::Lifecycle& lifecycle;
  engine::FrameScheduler& frames;
  // Capture diagnostic lines, each ending in a line break; standard error when empty.
  std::function<void(const std::string& line)> diagnostics;
  // The native open and save dialogs, behind the engine's plug-in.
  std::shared_ptr<engine::plugins::FileDialogs> fileDialogs;
};

// Stable names of the screen's controls, for tests and accessibility tools.
namespace support_key {
inline constexpr const char* kBrandHeader = "brand-header";
inline constexpr const char* kAppVersion = "app-version";
inline constexpr const char* kSupportCard = "support-card";
inline constexpr const char* kCustomerName = "customer-name";
inline constexpr const char* kConsent = "support-consent";
inline constexpr const char* kSupportAction = "support-action";
inline constexpr const char* kStopSupport = "stop-support";
inline constexpr const char* kChatFiles = "chat-files";
inline constexpr const char* kComputerName = "computer-name";
inline constexpr const char* kCreateDesktopShortcut = "create-desktop-shortcut";
inline constexpr const char* kConnectionStatusCard = "connection-status-card";
inline constexpr const char* kConnectionStatus = "connection-status";
}  // namespace support_key

class _SupportHomeState : public QWidget, private engine::LifecycleObserver {
  Q_OBJECT
 public:
  _SupportHomeState(SupportHome widget, ScreenServices services, QWidget* parent = nullptr);
  ~_SupportHomeState() override;
  _SupportHomeState(const _SupportHomeState&) = delete;
  _SupportHomeState& operator=(const _SupportHomeState&) = delete;

  const SupportHome& widget() const { return widget_; }

 signals:
  // The status line changed; assistive tools have been told (a live region).
  void statusAnnounced(const QString& status);

 private:
  friend struct SupportHomeStateTestAccess;
  using Life = std::weak_ptr<bool>;

  // ---- lifetime (support_home_state.cpp)
  void initState();
  void dispose();
  Life _life() const { return mounted_; }
  static bool _isMounted(const Life& life) {
    auto mounted = life.lock();
    return mounted && *mounted;
  }
  bool mounted() const { return *mounted_; }
  void setState(const std::function<void()>& change);
  // The one place the phase changes: a move the transition table lacks is
  // refused and reported, and the phase stays. Used inside `setState`.
  bool enter(SupportPhase phase);
  void _armUiRecovery();
  void didChangeAppLifecycleState(engine::LifecycleState state) override;
  std::string _friendlyError(std::exception_ptr error) const;
  void _diagnostic(const std::string& text) const;
  // Runs `function` after the current step, unless the screen has gone by then.
  void _microtask(std::function<void()> function);

  // ---- session (support_session.cpp)
  engine::Task<void> _loadCustomerName();
  engine::Task<void> _loadCapabilities();
  engine::Task<HostCapabilities> _readCapabilities();
  engine::Task<void> _requestCapabilities(engine::Completer<HostCapabilities> request);
  void _customerNameChanged();
  engine::Task<void> _start(bool unattended = false);
  engine::Task<HostPermissions> _readPermissions(const std::shared_ptr<HostBridge>& host, bool unattended);
  engine::Task<void> _stop();
  engine::Task<void> _stopResources();
  void _handleRelayEvent(const RelayEvent& event);

  // ---- capture control and unattended mode (capture_control.cpp)
  bool _shouldCapture() const;
  void _rearmCapture();
  engine::Task<void> _startCaptureForTechnician();
  engine::Task<void> _stopCaptureForTechnician();
  engine::Task<void> _runCaptureStop(std::shared_ptr<engine::Completer<void>> stop);
  void _handleCaptureStreamError(std::exception_ptr error);
  engine::Task<void> _recoverCapture(std::exception_ptr error);
  engine::Task<void> _handleRelayLoss(std::optional<std::string> message, bool reconnect = true);
  void _beginUnattendedMode(const HostCapabilities& capabilities);
  void _scheduleUnattendedReconnect(std::optional<engine::Micros> delay = std::nullopt);
  std::optional<engine::ValueMap> _takeStreamSettings();
  // Applies the newest pending settings to the running capture, one host call
  // at a time; settings that arrive during a call wait for its end.
  engine::Task<void> _applyNewestStreamSettings();

  // ---- ordered input (remote_input.cpp)
  engine::Task<void> _applyHostEvent(RelayEvent event);
  engine::Task<void> _reportAppliedInput(std::shared_ptr<const engine::ValueMap> record);
  void _handleInputError(std::exception_ptr error);
  engine::Task<void> _releaseInput();

  // ---- clipboard (clipboard_bridge.cpp)
  engine::Task<void> _applyClipboardEvent(RelayEvent event);
  engine::Task<void> _writeClipboardForTechnician(std::string id, std::optional<std::string> text, bool paste);
  engine::Task<void> _copySelectionForTechnician(std::string id);
  engine::Task<void> _readClipboardForTechnician(std::string id);
  engine::Task<void> _sendClipboardText(std::string id, std::string text);
  engine::Task<bool> _sendMacClipboardShortcut(std::int64_t keyCode);
  // Static: answers may still go out after the screen has gone.
  static engine::Task<void> _sendClipboardResult(std::shared_ptr<RelayClient> relay, std::string id, bool ok,
                                                 std::string code);

  // ---- chat and files (chat_and_files.cpp)
  engine::Task<void> _openChatAndFiles();
  _ChatPanel _chatPanel();
  engine::Task<void> _sendChat();
  engine::Task<void> _offerFile();
  void _handleFileProgress(const FileProgress& progress);
  // Ends the session's file progress: bars go, digests being computed stop.
  void _dropTransferProgress();
  // Offers are answered one save dialog at a time, the others waiting in order.
  void _queueIncomingFile(engine::ValueMap data);
  engine::Task<void> _answerIncomingFiles();
  engine::Task<void> _chooseIncomingFile(engine::ValueMap data);
  engine::Task<void> _rejectUnattendedFile(std::string id);

  // ---- the screen (support_screen.cpp)
  void _createWidgets();
  void build();
  void _placeFocusAfterBuild(QWidget* focusBefore);
  void _announceStatus(const QString& status);
  void _pressStart();
  void _pressStop();
  void _pressChatAndFiles();
  void _pressCreateDesktopShortcut();
  void _consentToggled(bool checked);
  engine::Task<void> _createDesktopShortcut();

  const SupportHome widget_;
  ScreenServices services_;
  std::shared_ptr<bool> mounted_ = std::make_shared<bool>(true);
  // Shared so a coroutine may still reach it after an await; ended at disposal.
  std::shared_ptr<PendingWaits> waits_;

  // ---- the session's state
  SupportPhase _phase = SupportPhase::idle;
  std::string _status;
  std::optional<std::string> _transferStatus;
  // The technician's last status text, shown apart from `_status` and
  // attributed to the technician; `_status` is only ever the agent's own.
  std::optional<std::string> _technicianNote;
  ChatHistory _messages;
  TextEditController _nameController;
  FocusNode _nameFocus;
  TextEditController _chatController;
  std::optional<HostCapabilities> _capabilities;
  std::optional<engine::Completer<HostCapabilities>> _capabilitiesRequest;
  bool _loadingCapabilities = true;
  bool _customerNameLoaded = false;
  bool _authorized = false;
  bool _unattended = false;
  bool _starting = false;
  bool _handlingRelayLoss = false;
  bool _technicianConnected = false;
  bool _capturing = false;
  bool _recoveringCapture = false;
  std::int64_t _captureGeneration = 0;
  std::optional<std::int64_t> _captureStartToken;
  std::shared_ptr<engine::Completer<void>> _captureStop;
  // The teardown in flight, completed when it has ended (also when it failed);
  // a new start waits for it.
  std::shared_ptr<engine::Completer<void>> _teardown;
  // Counts the starts; a teardown closes the relay only for the session it began in.
  std::int64_t _sessionSerial = 0;
  std::optional<engine::ValueMap> _streamSettings;
  std::optional<engine::ValueMap> _pendingStreamSettings;
  // The capture generation whose configureStream call is running, if any.
  std::optional<std::int64_t> _configuringIn;
  std::optional<engine::Subscription> _relaySubscription;
  // Files on their way, by id, for the panel's progress bars; digests the
  // customer may still cancel have a flag of their own.
  std::map<std::string, FileProgress> _transferProgress;
  std::map<std::string, std::shared_ptr<bool>> _hashCancels;
  std::int64_t _nextHashId = 0;
  std::optional<engine::Subscription> _progressSubscription;
  // File offers waiting for the save dialog, oldest first, and whether one is open.
  std::deque<engine::ValueMap> _waitingOffers;
  bool _answeringOffers = false;
  bool _choosingFileToSend = false;
  std::optional<engine::Subscription> _frameSubscription;
  std::unique_ptr<HostInputDispatcher> _inputDispatcher;
  bool _creatingShortcut = false;
  engine::TimerPtr _unattendedReconnectTimer;
  int _unattendedRetrySeconds = 5;
  std::int64_t _uiRevision = 0;
  std::int64_t _builtRevision = 0;
  engine::TimerPtr _uiRecoveryTimer;

  // ---- the screen's widgets, made once and updated by `build`
  _MatchedHeader* header_ = nullptr;
  QScrollArea* scroll_ = nullptr;
  QWidget* card_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  QCheckBox* consentBox_ = nullptr;
  QLabel* consentText_ = nullptr;
  _BrandButton* startButton_ = nullptr;
  _BrandButton* stopButton_ = nullptr;
  _BrandButton* chatButton_ = nullptr;
  ElidedLabel* computerName_ = nullptr;
  _BrandButton* shortcutButton_ = nullptr;
  QWidget* statusCard_ = nullptr;
  ElidedLabel* statusLine_ = nullptr;
  QLabel* technicianNote_ = nullptr;
  QString shownStatus_;
  QPointer<ChatFilesDialog> chatDialog_;
};

}  // namespace tolmira

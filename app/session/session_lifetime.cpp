// The session's life: start-up, disposal, state changes, their publication
// and the repaint guard.

#include <iostream>

#include "app/platform/host_records.h"
#include "app/session/friendly_error.h"
#include "app/session/phase_transitions.h"
#include "app/session/support_session.h"
#include "app/session/support_texts.h"
#include "engine/async/detach.h"

namespace tolmira {

namespace {
constexpr engine::Micros kUiRecoveryDelay = std::chrono::milliseconds(250);

engine::Task<void> nothing() { co_return; }
}  // namespace

SupportSession::SupportSession(SupportHome home, ScreenServices services)
    : home_(std::move(home)),
      services_(std::move(services)),
      waits_(std::make_shared<PendingWaits>(services_.scheduler)),
      status_(support_text::kDisconnected) {
  services_.lifecycle.addObserver(this);
  const Life life = this->life();
  inputDispatcher_ = std::make_unique<HostInputDispatcher>(
      home_.hostBridge, services_.scheduler,
      [this, life](std::shared_ptr<const engine::ValueMap> record) -> engine::Task<void> {
        if (!isMounted(life)) return nothing();
        return reportAppliedInput(std::move(record));
      },
      [this, life](std::exception_ptr error) {
        if (isMounted(life)) handleInputError(std::move(error));
      });
  services_.frames.setFrameCallback([this, life] {
    if (isMounted(life)) publish();
  });
  engine::detach(loadCustomerName(), "loading the customer name");
  engine::detach(loadCapabilities(), "loading the computer's capabilities");
  relaySubscription_ = home_.relayClient->events().listen([this, life](const RelayEvent& event) {
    if (isMounted(life)) handleRelayEvent(event);
  });
  progressSubscription_ = home_.relayClient->fileProgress().listen([this, life](const FileProgress& progress) {
    if (isMounted(life)) handleFileProgress(progress);
  });
}

SupportSession::~SupportSession() { dispose(); }

void SupportSession::dispose() {
  if (!mounted()) return;
  *mounted_ = false;
  services_.lifecycle.removeObserver(this);
  retireTimer(services_.scheduler, uiRecoveryTimer_);
  retireTimer(services_.scheduler, unattendedReconnectTimer_);
  // Time limits and recovery delays in flight end now; their coroutines find
  // the session gone and stop.
  waits_->cancelAll();
  if (inputDispatcher_) inputDispatcher_->close();
  if (frameSubscription_) frameSubscription_->cancel();
  if (relaySubscription_) relaySubscription_->cancel();
  if (progressSubscription_) progressSubscription_->cancel();
  progressSubscription_.reset();
  for (auto& [id, cancelled] : hashCancels_) *cancelled = true;
  frameSubscription_.reset();
  relaySubscription_.reset();
  engine::detach(home_.hostBridge->stopCapture(), "stopping capture as the screen closes");
  engine::detach(home_.relayClient->disconnect(), "closing the relay as the screen closes");
  listener_ = nullptr;
  services_.frames.setFrameCallback({});
}

void SupportSession::setStateListener(StateListener listener) {
  listener_ = std::move(listener);
  publish();
}

SessionState SupportSession::state() const {
  SessionState state;
  state.phase = phase_;
  state.status = status_;
  state.technicianNote = technicianNote_;
  state.transferStatus = transferStatus_;
  state.chat = &messages_;
  state.name = name_;
  state.chatDraft = chatDraft_;
  state.nameFocusRequests = nameFocusRequests_;
  state.capabilities = capabilities_;
  state.loadingCapabilities = loadingCapabilities_;
  state.authorized = authorized_;
  state.recoveringCapture = recoveringCapture_;
  state.creatingShortcut = creatingShortcut_;
  state.editable = !isBusy(phase_);
  const bool named = !normalizeCustomerName(name_.toStdString()).empty();
  state.canStart = state.editable && authorized_ && named && customerNameLoaded_;
  state.canStop = isSessionActive(phase_);
  state.canOpenChat = phase_ == SupportPhase::connected;
  state.offersShortcut = capabilities_ && offersDesktopShortcut(*capabilities_);
  state.canCreateShortcut = state.offersShortcut && !creatingShortcut_;
  state.transfers = transferViews();
  return state;
}

void SupportSession::publish() {
  builtRevision_ = uiRevision_;
  if (listener_) listener_(state());
}

bool SupportSession::enter(SupportPhase phase) {
  if (!isPhaseTransitionAllowed(phase_, phase)) {
    reportRefusedTransition(phase_, phase);
    return false;
  }
  phase_ = phase;
  return true;
}

void SupportSession::setState(const std::function<void()>& change) {
  if (change) change();
  ++uiRevision_;
  services_.frames.scheduleFrame();
  armUiRecovery();
}

// A state change must reach the screen even when the toolkit holds a frame it
// does not produce (a window in the background may stop drawing): a quarter
// of a second later the pending frame is forced once.
void SupportSession::armUiRecovery() {
  if (uiRecoveryTimer_) return;
  const Life life = this->life();
  uiRecoveryTimer_ = services_.scheduler.startTimer(kUiRecoveryDelay, [this, life] {
    if (!isMounted(life)) return;
    retireTimer(services_.scheduler, uiRecoveryTimer_);
    engine::FrameScheduler& frames = services_.frames;
    if (builtRevision_ < uiRevision_ && frames.framesEnabled() && frames.readyToProduceFrames() &&
        frames.hasScheduledFrame()) {
      frames.scheduleWarmUpFrame();
    }
  });
}

void SupportSession::didChangeAppLifecycleState(engine::LifecycleState state) {
  if (state == engine::LifecycleState::resumed || state == engine::LifecycleState::inactive) armUiRecovery();
}

std::string SupportSession::friendlyError(std::exception_ptr error) const {
  return friendlyErrorText(std::move(error));
}

void SupportSession::diagnostic(const std::string& text) const {
  const std::string line = std::string(support_text::kCaptureDiagnosticPrefix) + text + "\n";
  if (services_.diagnostics) {
    services_.diagnostics(line);
  } else {
    std::cerr << line << std::flush;
  }
}

void SupportSession::microtask(std::function<void()> function) {
  services_.scheduler.post([life = this->life(), function = std::move(function)] {
    if (isMounted(life)) function();
  });
}

QString SupportSession::wholeCharacters(const QString& text) {
  QString whole = text;
  if (!whole.isEmpty() && whole.back().isHighSurrogate()) whole.chop(1);
  return whole;
}

// ---- the customer's intents ------------------------------------------------------

void SupportSession::setName(const QString& name) {
  const QString whole = wholeCharacters(name);
  // Nothing changes but what Start support makes of the name; a field that
  // shows half a character is put right by the next publication.
  if (whole == name_ && whole == name) return;
  name_ = whole;
  setState({});
}

void SupportSession::setConsent(bool authorized) {
  if (isBusy(phase_)) return;
  setState([this, authorized] { authorized_ = authorized; });
}

void SupportSession::start(const QString& name) {
  setName(name);
  engine::detach(startSupport(false), "starting support");
}

void SupportSession::stop() { engine::detach(stopSupport(), "stopping support"); }

void SupportSession::setChatDraft(const QString& text) {
  const QString whole = wholeCharacters(text);
  if (whole == chatDraft_ && whole == text) return;
  chatDraft_ = whole;
  setState({});
}

void SupportSession::sendChat(const QString& text) {
  setChatDraft(text);
  engine::detach(sendChatDraft(), "sending a chat message");
}

void SupportSession::offerFile() { engine::detach(chooseFileToOffer(), "offering a file"); }

void SupportSession::createShortcut() { engine::detach(createDesktopShortcut(), "creating the desktop shortcut"); }

}  // namespace tolmira

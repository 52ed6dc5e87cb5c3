// The session's life: start-up, disposal, state changes and the repaint guard.

#include <QVBoxLayout>
#include <iostream>

#include "app/main/friendly_error.h"
#include "app/main/support_home.h"
#include "app/main/support_texts.h"
#include "app/session/phase_transitions.h"
#include "engine/async/detach.h"

namespace tolmira {

namespace {
constexpr engine::Micros kUiRecoveryDelay = std::chrono::milliseconds(250);

engine::Task<void> nothing() { co_return; }
}  // namespace

_SupportHomeState::_SupportHomeState(SupportHome widget, ScreenServices services, QWidget* parent)
    : QWidget(parent),
      widget_(std::move(widget)),
      services_(std::move(services)),
      waits_(std::make_shared<PendingWaits>(services_.scheduler)),
      _status(support_text::kDisconnected) {
  setObjectName(QStringLiteral("support-home"));
  _createWidgets();
  initState();
  build();
}

_SupportHomeState::~_SupportHomeState() { dispose(); }

void _SupportHomeState::initState() {
  services_.lifecycle.addObserver(this);
  const Life life = _life();
  _inputDispatcher = std::make_unique<HostInputDispatcher>(
      widget_.hostBridge, services_.scheduler,
      [this, life](std::shared_ptr<const engine::ValueMap> record) -> engine::Task<void> {
        if (!_isMounted(life)) return nothing();
        return _reportAppliedInput(std::move(record));
      },
      [this, life](std::exception_ptr error) {
        if (_isMounted(life)) _handleInputError(std::move(error));
      });
  connect(&_nameController, &TextEditController::textChanged, this, &_SupportHomeState::_customerNameChanged);
  services_.frames.setFrameCallback([this, life] {
    if (_isMounted(life)) build();
  });
  engine::detach(_loadCustomerName(), "loading the customer name");
  engine::detach(_loadCapabilities(), "loading the computer's capabilities");
  _relaySubscription = widget_.relayClient->events().listen([this, life](const RelayEvent& event) {
    if (_isMounted(life)) _handleRelayEvent(event);
  });
  _progressSubscription = widget_.relayClient->fileProgress().listen([this, life](const FileProgress& progress) {
    if (_isMounted(life)) _handleFileProgress(progress);
  });
}

void _SupportHomeState::dispose() {
  if (!mounted()) return;
  *mounted_ = false;
  services_.lifecycle.removeObserver(this);
  retireTimer(services_.scheduler, _uiRecoveryTimer);
  retireTimer(services_.scheduler, _unattendedReconnectTimer);
  // Time limits and recovery delays in flight end now; their coroutines find
  // the screen gone and stop.
  waits_->cancelAll();
  if (_inputDispatcher) _inputDispatcher->close();
  if (_frameSubscription) _frameSubscription->cancel();
  if (_relaySubscription) _relaySubscription->cancel();
  if (_progressSubscription) _progressSubscription->cancel();
  _progressSubscription.reset();
  for (auto& [id, cancelled] : _hashCancels) *cancelled = true;
  _frameSubscription.reset();
  _relaySubscription.reset();
  engine::detach(widget_.hostBridge->stopCapture(), "stopping capture as the screen closes");
  engine::detach(widget_.relayClient->disconnect(), "closing the relay as the screen closes");
  delete chatDialog_.data();
  disconnect(&_nameController, nullptr, this, nullptr);
  services_.frames.setFrameCallback({});
}

bool _SupportHomeState::enter(SupportPhase phase) {
  if (!isPhaseTransitionAllowed(_phase, phase)) {
    reportRefusedTransition(_phase, phase);
    return false;
  }
  _phase = phase;
  return true;
}

void _SupportHomeState::setState(const std::function<void()>& change) {
  if (change) change();
  ++_uiRevision;
  services_.frames.scheduleFrame();
  _armUiRecovery();
}

// A state change must reach the screen even when the toolkit holds a frame it
// does not produce (a window in the background may stop drawing): a quarter
// of a second later the pending frame is forced once.
void _SupportHomeState::_armUiRecovery() {
  if (_uiRecoveryTimer) return;
  const Life life = _life();
  _uiRecoveryTimer = services_.scheduler.startTimer(kUiRecoveryDelay, [this, life] {
    if (!_isMounted(life)) return;
    retireTimer(services_.scheduler, _uiRecoveryTimer);
    engine::FrameScheduler& frames = services_.frames;
    if (_builtRevision < _uiRevision && frames.framesEnabled() && frames.readyToProduceFrames() &&
        frames.hasScheduledFrame()) {
      frames.scheduleWarmUpFrame();
    }
  });
}

void _SupportHomeState::didChangeAppLifecycleState(engine::LifecycleState state) {
  if (state == engine::LifecycleState::resumed || state == engine::LifecycleState::inactive) _armUiRecovery();
}

std::string _SupportHomeState::_friendlyError(std::exception_ptr error) const {
  return friendlyErrorText(std::move(error));
}

void _SupportHomeState::_diagnostic(const std::string& text) const {
  const std::string line = std::string(support_text::kCaptureDiagnosticPrefix) + text + "\n";
  if (services_.diagnostics) {
    services_.diagnostics(line);
  } else {
    std::cerr << line << std::flush;
  }
}

void _SupportHomeState::_microtask(std::function<void()> function) {
  services_.scheduler.post([life = _life(), function = std::move(function)] {
    if (_isMounted(life)) function();
  });
}

}  // namespace tolmira

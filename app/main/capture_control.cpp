// Capture control: starting and stopping the host's capture as technicians
// come and go, recovering a capture that broke, ending a session whose relay
// was lost, and unattended mode with its reconnect delays. Every piece of
// capture work remembers the capture generation it began in and gives up, or
// undoes what it started, once the generation has moved on.

#include <QString>
#include <algorithm>
#include <array>
#include <chrono>

#include "app/main/support_home.h"
#include "app/main/support_texts.h"
#include "app/services/error_text.h"
#include "contract/frames_events.h"
#include "engine/async/detach.h"
#include "engine/channels/channel_errors.h"

namespace tolmira {

namespace {

using namespace std::chrono_literals;

// Waits before each recovery attempt, by attempts already made; the last repeats.
constexpr std::array<engine::Micros, 5> kRecoveryDelays{0us, 250ms, 1s, 2s, 5s};

constexpr int kUnattendedMinRetrySeconds = 5;
constexpr int kUnattendedMaxRetrySeconds = 60;

engine::Task<void> ignoringFailure(engine::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // Best effort: the caller goes on either way.
  }
}

}  // namespace

bool _SupportHomeState::_shouldCapture() const {
  return mounted() && _technicianConnected && _phase == SupportPhase::connected && (_authorized || _unattended) &&
         _frameSubscription.has_value();
}

// Run at the end of capture starts and stops: a start refused because other
// capture work was in flight is tried again as soon as that work has ended.
void _SupportHomeState::_rearmCapture() {
  if (!_shouldCapture() || _capturing || _captureStartToken || _recoveringCapture) return;
  _microtask([this] { engine::detach(_startCaptureForTechnician(), "starting capture for the technician"); });
}

std::optional<engine::ValueMap> _SupportHomeState::_takeStreamSettings() {
  std::optional<engine::ValueMap> settings = std::exchange(_pendingStreamSettings, std::nullopt);
  if (!settings) settings = _streamSettings;
  return settings;
}

engine::Task<void> _SupportHomeState::_applyNewestStreamSettings() {
  const std::int64_t generation = _captureGeneration;
  if (_configuringIn == generation) co_return;  // the running call takes them when it ends
  const Life life = _life();
  auto host = widget_.hostBridge;
  while (_isMounted(life) && _captureGeneration == generation && _capturing && _pendingStreamSettings) {
    engine::ValueMap settings = std::move(*_pendingStreamSettings);
    _pendingStreamSettings.reset();
    _configuringIn = generation;
    std::exception_ptr failure;
    try {
      auto configuring = host->configureStream(std::move(settings));
      co_await std::move(configuring);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!_isMounted(life)) co_return;
    if (_configuringIn == generation) _configuringIn.reset();
    if (failure && isSessionActive(_phase)) setState([&] { _status = _friendlyError(failure); });
  }
}

engine::Task<void> _SupportHomeState::_startCaptureForTechnician() {
  if (!_shouldCapture() || _capturing || _captureStartToken || _recoveringCapture) co_return;
  const Life life = _life();
  auto host = widget_.hostBridge;
  const std::int64_t generation = _captureGeneration;
  _captureStartToken = generation;
  auto stillWanted = [&] { return _isMounted(life) && _captureGeneration == generation && _shouldCapture(); };

  std::exception_ptr failure;
  try {
    if (_captureStop) {
      auto previousStop = _captureStop;  // the stop of the technician before
      co_await previousStop->future();
    }
    if (stillWanted()) {
      const bool locallyAuthorized = _authorized && !_unattended;
      auto starting = host->startCapture(locallyAuthorized, _unattended);
      co_await std::move(starting);
      bool started = false;
      if (stillWanted()) {
        if (auto settings = _takeStreamSettings()) {
          _configuringIn = generation;
          auto configuring = host->configureStream(std::move(*settings));
          co_await std::move(configuring);
          if (_isMounted(life) && _configuringIn == generation) _configuringIn.reset();
        }
        if (stillWanted()) {
          _capturing = true;
          setState([this] { _status = support_text::kTechnicianConnected; });
          started = true;
          // Settings that came while the first were applied follow at once.
          engine::detach(_applyNewestStreamSettings(), "applying the technician's picture settings");
        }
      }
      if (!started) {
        // Overtaken while starting: what was started is undone.
        auto stopping = host->stopCapture();
        co_await std::move(stopping);
      }
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_isMounted(life)) co_return;
  if (failure && _captureGeneration == generation && _shouldCapture()) {
    _microtask([this, failure] { engine::detach(_recoverCapture(failure), "recovering screen sharing"); });
  }
  if (_captureStartToken == generation) _captureStartToken.reset();
  if (_captureGeneration != generation) _rearmCapture();
}

engine::Task<void> _SupportHomeState::_stopCaptureForTechnician() {
  const Life life = _life();
  ++_captureGeneration;
  _recoveringCapture = false;
  _capturing = false;
  // A later technician starts from the host's defaults until it sends settings.
  _streamSettings.reset();
  _pendingStreamSettings.reset();

  auto stop = std::make_shared<engine::Completer<void>>(services_.scheduler);
  _captureStop = stop;
  engine::detach(_runCaptureStop(stop), "stopping capture");
  std::exception_ptr failure;
  try {
    co_await stop->future();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_isMounted(life)) co_return;
  if (_captureStop == stop) _captureStop.reset();
  _rearmCapture();
  if (failure) std::rethrow_exception(failure);
}

engine::Task<void> _SupportHomeState::_runCaptureStop(std::shared_ptr<engine::Completer<void>> stop) {
  auto host = widget_.hostBridge;
  try {
    auto releasing = _releaseInput();  // never fails
    co_await std::move(releasing);
    auto stopping = host->stopCapture();
    co_await std::move(stopping);
    stop->complete();
  } catch (...) {
    stop->completeError(std::current_exception());
  }
}

void _SupportHomeState::_handleCaptureStreamError(std::exception_ptr error) {
  bool stoppedByCustomer = false;
  try {
    std::rethrow_exception(error);
  } catch (const engine::PlatformError& e) {
    stoppedByCustomer = e.code() == contract::frames::kCaptureUserStopped;
  } catch (...) {
  }
  if (stoppedByCustomer) {
    // The customer ended sharing with the system's own controls: the whole
    // session ends, and an unattended run does not come back by itself.
    engine::detach(_handleRelayLoss(std::string(support_text::kScreenSharingStoppedOnMac), false),
                   "ending a session the customer stopped");
  } else {
    engine::detach(_recoverCapture(std::move(error)), "recovering screen sharing");
  }
}

engine::Task<void> _SupportHomeState::_recoverCapture(std::exception_ptr error) {
  if (_recoveringCapture || !_shouldCapture()) co_return;
  const Life life = _life();
  auto host = widget_.hostBridge;
  auto waits = waits_;
  _recoveringCapture = true;
  const std::int64_t generation = ++_captureGeneration;
  _capturing = false;
  _diagnostic("recovery started: " + errorTextOf(error));
  setState([this] { _status = support_text::kScreenSharingPaused; });
  // Input queued before the capture broke must not reach the host after it
  // restarts, when the matching key-up has already been dropped: the queue
  // goes and every held button and key is released.
  engine::detach(_releaseInput(), "releasing input as capture recovers");

  auto stillWanted = [&] { return _isMounted(life) && _captureGeneration == generation && _shouldCapture(); };
  std::size_t attempts = 0;
  while (stillWanted()) {
    const engine::Micros wait = kRecoveryDelays[std::min(attempts, kRecoveryDelays.size() - 1)];
    if (wait.count() > 0) {
      auto waiting = waits->delay(wait);
      const bool waited = co_await std::move(waiting);
      if (!waited) co_return;  // the screen went away
    }
    if (!stillWanted()) break;
    ++attempts;
    std::exception_ptr attemptFailure;
    try {
      auto starting = host->startCapture(_authorized && !_unattended, _unattended);
      co_await std::move(starting);
      bool recovered = false;
      if (stillWanted()) {
        auto settings = _takeStreamSettings();
        if (settings && _phase == SupportPhase::connected) {
          _configuringIn = generation;
          auto configuring = host->configureStream(std::move(*settings));
          co_await std::move(configuring);
          if (_isMounted(life) && _configuringIn == generation) _configuringIn.reset();
        }
        // The technician may have left while the settings were applied.
        if (stillWanted()) {
          _capturing = true;
          setState([this] { _status = support_text::kTechnicianConnected; });
          _diagnostic("recovery succeeded.");
          recovered = true;
          engine::detach(_applyNewestStreamSettings(), "applying the technician's picture settings");
        }
      }
      if (!recovered) {
        auto stopping = host->stopCapture();
        co_await std::move(stopping);
      }
      break;
    } catch (...) {
      attemptFailure = std::current_exception();
    }
    if (!_isMounted(life)) co_return;
    _diagnostic("recovery attempt failed: " + errorTextOf(attemptFailure));
    engine::detach(ignoringFailure(host->stopCapture()), "stopping a failed capture");
  }
  if (_isMounted(life) && _captureGeneration == generation) _recoveringCapture = false;
}

engine::Task<void> _SupportHomeState::_handleRelayLoss(std::optional<std::string> message, bool reconnect) {
  const bool sessionRunning = _phase == SupportPhase::connecting || isSessionActive(_phase);
  if (_handlingRelayLoss || !sessionRunning) co_return;
  const Life life = _life();
  std::string text = message ? QString::fromStdString(*message).trimmed().toStdString() : std::string();
  if (text.empty()) text = support_text::kConnectionEnded;
  _handlingRelayLoss = true;
  setState([&] {
    enter(SupportPhase::error);
    // An attended customer ticks the box again before the next start.
    _authorized = _unattended;
    _status = text;
    _transferStatus.reset();
    _technicianNote.reset();
    _dropTransferProgress();
  });
  std::exception_ptr failure;
  try {
    auto stopping = _stopResources();
    co_await std::move(stopping);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!_isMounted(life)) co_return;
  setState([&] { _status = text; });  // teardown may have changed it
  _handlingRelayLoss = false;
  // Also after a failed teardown: unattended access keeps trying.
  if (reconnect && _unattended) _scheduleUnattendedReconnect();
  if (failure) std::rethrow_exception(failure);
}

void _SupportHomeState::_beginUnattendedMode(const HostCapabilities& capabilities) {
  const std::string name = normalizeCustomerName(capabilities.unattendedName);
  if (_unattended || name.empty()) return;
  _nameController.setText(QString::fromStdString(name));
  setState([this] {
    _unattended = true;
    _authorized = true;
    _customerNameLoaded = true;
    _status = support_text::kUnattendedStarting;
  });
  _scheduleUnattendedReconnect(engine::Micros(0));
}

void _SupportHomeState::_scheduleUnattendedReconnect(std::optional<engine::Micros> delay) {
  if (!mounted() || !_unattended) return;
  retireTimer(services_.scheduler, _unattendedReconnectTimer);
  engine::Micros wait;
  if (delay) {
    wait = *delay;
  } else {
    wait = std::chrono::seconds(_unattendedRetrySeconds);
    _unattendedRetrySeconds =
        std::clamp(_unattendedRetrySeconds * 2, kUnattendedMinRetrySeconds, kUnattendedMaxRetrySeconds);
  }
  const Life life = _life();
  _unattendedReconnectTimer = services_.scheduler.startTimer(wait, [this, life] {
    if (!_isMounted(life)) return;
    retireTimer(services_.scheduler, _unattendedReconnectTimer);
    if (_unattended && !isSessionActive(_phase) && !_starting)
      engine::detach(_start(true), "starting unattended support");
  });
}

}  // namespace tolmira

// Capture control: starting and stopping the host's capture as technicians
// come and go, recovering a capture that broke, and ending a session whose
// relay was lost. Every piece of capture work remembers the capture
// generation it began in and gives up, or undoes what it started, once the
// generation has moved on.

#include <QString>
#include <algorithm>
#include <array>
#include <chrono>

#include "app/platform/host_records.h"
#include "app/services/error_text.h"
#include "app/session/support_session.h"
#include "app/session/support_texts.h"
#include "engine/async/detach.h"
#include "engine/channels/channel_errors.h"

namespace tolmira {

namespace {

using namespace std::chrono_literals;

// Waits before each recovery attempt, by attempts already made; the last repeats.
constexpr std::array<engine::Micros, 5> kRecoveryDelays{0us, 250ms, 1s, 2s, 5s};

engine::Task<void> ignoringFailure(engine::Task<void> task) {
  try {
    co_await std::move(task);
  } catch (...) {
    // Best effort: the caller goes on either way.
  }
}

}  // namespace

bool SupportSession::shouldCapture() const {
  return mounted() && technicianConnected_ && phase_ == SupportPhase::connected && (authorized_ || unattended_) &&
         frameSubscription_.has_value();
}

// Run at the end of capture starts and stops: a start refused because other
// capture work was in flight is tried again as soon as that work has ended.
void SupportSession::rearmCapture() {
  if (!shouldCapture() || capturing_ || captureStartToken_ || recoveringCapture_) return;
  microtask([this] { engine::detach(startCaptureForTechnician(), "starting capture for the technician"); });
}

std::optional<engine::ValueMap> SupportSession::takeStreamSettings() {
  std::optional<engine::ValueMap> settings = std::exchange(pendingStreamSettings_, std::nullopt);
  if (!settings) settings = streamSettings_;
  return settings;
}

engine::Task<void> SupportSession::applyNewestStreamSettings() {
  const std::int64_t generation = captureGeneration_;
  if (configuringIn_ == generation) co_return;  // the running call takes them when it ends
  const Life life = this->life();
  auto host = home_.hostBridge;
  while (isMounted(life) && captureGeneration_ == generation && capturing_ && pendingStreamSettings_) {
    engine::ValueMap settings = std::move(*pendingStreamSettings_);
    pendingStreamSettings_.reset();
    configuringIn_ = generation;
    std::exception_ptr failure;
    try {
      auto configuring = host->configureStream(std::move(settings));
      co_await std::move(configuring);
    } catch (...) {
      failure = std::current_exception();
    }
    if (!isMounted(life)) co_return;
    if (configuringIn_ == generation) configuringIn_.reset();
    if (failure && isSessionActive(phase_)) setState([&] { status_ = friendlyError(failure); });
  }
}

// The one sequence of every capture start, first or after a failure: start
// the host's capture, apply the newest settings, and only then call it
// running. Work overtaken on the way (the technician left, Stop support, a
// newer generation) undoes the start and reports false; host failures throw.
engine::Task<bool> SupportSession::bringUpCapture(Life life, std::int64_t generation) {
  auto host = home_.hostBridge;
  auto stillWanted = [&] { return isMounted(life) && captureGeneration_ == generation && shouldCapture(); };
  const bool locallyAuthorized = authorized_ && !unattended_;
  auto starting = host->startCapture(locallyAuthorized, unattended_);
  co_await std::move(starting);
  if (stillWanted()) {
    if (auto settings = takeStreamSettings()) {
      configuringIn_ = generation;
      auto configuring = host->configureStream(std::move(*settings));
      co_await std::move(configuring);
      if (isMounted(life) && configuringIn_ == generation) configuringIn_.reset();
    }
    // The technician may have left while the settings were applied.
    if (stillWanted()) {
      capturing_ = true;
      setState([this] { status_ = support_text::kTechnicianConnected; });
      // Settings that came while the first were applied follow at once.
      engine::detach(applyNewestStreamSettings(), "applying the technician's picture settings");
      co_return true;
    }
  }
  auto stopping = host->stopCapture();
  co_await std::move(stopping);
  co_return false;
}

engine::Task<void> SupportSession::startCaptureForTechnician() {
  if (!shouldCapture() || capturing_ || captureStartToken_ || recoveringCapture_) co_return;
  const Life life = this->life();
  const std::int64_t generation = captureGeneration_;
  captureStartToken_ = generation;
  auto stillWanted = [&] { return isMounted(life) && captureGeneration_ == generation && shouldCapture(); };

  std::exception_ptr failure;
  try {
    if (captureStop_) {
      auto previousStop = captureStop_;  // the stop of the technician before
      co_await previousStop->future();
    }
    if (stillWanted()) {
      auto bringingUp = bringUpCapture(life, generation);
      co_await std::move(bringingUp);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isMounted(life)) co_return;
  if (failure && captureGeneration_ == generation && shouldCapture()) {
    microtask([this, failure] { engine::detach(recoverCapture(failure), "recovering screen sharing"); });
  }
  if (captureStartToken_ == generation) captureStartToken_.reset();
  if (captureGeneration_ != generation) rearmCapture();
}

engine::Task<void> SupportSession::stopCaptureForTechnician() {
  const Life life = this->life();
  ++captureGeneration_;
  recoveringCapture_ = false;
  capturing_ = false;
  // A later technician starts from the host's defaults until it sends settings.
  streamSettings_.reset();
  pendingStreamSettings_.reset();

  auto stop = std::make_shared<engine::Completer<void>>(services_.scheduler);
  captureStop_ = stop;
  engine::detach(runCaptureStop(stop), "stopping capture");
  std::exception_ptr failure;
  try {
    co_await stop->future();
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isMounted(life)) co_return;
  if (captureStop_ == stop) captureStop_.reset();
  rearmCapture();
  if (failure) std::rethrow_exception(failure);
}

engine::Task<void> SupportSession::runCaptureStop(std::shared_ptr<engine::Completer<void>> stop) {
  auto host = home_.hostBridge;
  try {
    auto releasing = releaseInput();  // never fails
    co_await std::move(releasing);
    auto stopping = host->stopCapture();
    co_await std::move(stopping);
    stop->complete();
  } catch (...) {
    stop->completeError(std::current_exception());
  }
}

void SupportSession::handleCaptureStreamError(std::exception_ptr error) {
  bool stoppedByCustomer = false;
  try {
    std::rethrow_exception(error);
  } catch (const engine::PlatformError& e) {
    stoppedByCustomer = isCaptureStoppedByCustomer(e);
  } catch (...) {
  }
  if (stoppedByCustomer) {
    // The customer ended sharing with the system's own controls: the whole
    // session ends, and an unattended run does not come back by itself.
    engine::detach(handleRelayLoss(std::string(support_text::kScreenSharingStoppedOnMac), false),
                   "ending a session the customer stopped");
  } else {
    engine::detach(recoverCapture(std::move(error)), "recovering screen sharing");
  }
}

engine::Task<void> SupportSession::recoverCapture(std::exception_ptr error) {
  if (recoveringCapture_ || !shouldCapture()) co_return;
  const Life life = this->life();
  auto host = home_.hostBridge;
  auto waits = waits_;
  recoveringCapture_ = true;
  const std::int64_t generation = ++captureGeneration_;
  capturing_ = false;
  diagnostic("recovery started: " + errorTextOf(error));
  setState([this] { status_ = support_text::kScreenSharingPaused; });
  // Input queued before the capture broke must not reach the host after it
  // restarts, when the matching key-up has already been dropped: the queue
  // goes and every held button and key is released.
  engine::detach(releaseInput(), "releasing input as capture recovers");

  auto stillWanted = [&] { return isMounted(life) && captureGeneration_ == generation && shouldCapture(); };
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
      auto bringingUp = bringUpCapture(life, generation);
      if (co_await std::move(bringingUp)) diagnostic("recovery succeeded.");
      break;
    } catch (...) {
      attemptFailure = std::current_exception();
    }
    if (!isMounted(life)) co_return;
    diagnostic("recovery attempt failed: " + errorTextOf(attemptFailure));
    engine::detach(ignoringFailure(host->stopCapture()), "stopping a failed capture");
  }
  if (isMounted(life) && captureGeneration_ == generation) recoveringCapture_ = false;
}

engine::Task<void> SupportSession::handleRelayLoss(std::optional<std::string> message, bool reconnect) {
  const bool sessionRunning = phase_ == SupportPhase::connecting || isSessionActive(phase_);
  if (handlingRelayLoss_ || !sessionRunning) co_return;
  const Life life = this->life();
  std::string text = message ? QString::fromStdString(*message).trimmed().toStdString() : std::string();
  if (text.empty()) text = support_text::kConnectionEnded;
  handlingRelayLoss_ = true;
  setState([&] {
    enter(SupportPhase::error);
    // An attended customer ticks the box again before the next start.
    authorized_ = unattended_;
    status_ = text;
    transferStatus_.reset();
    technicianNote_.reset();
    dropTransferProgress();
  });
  std::exception_ptr failure;
  try {
    auto stopping = stopResources();
    co_await std::move(stopping);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!isMounted(life)) co_return;
  setState([&] { status_ = text; });  // teardown may have changed it
  handlingRelayLoss_ = false;
  // Also after a failed teardown: unattended access keeps trying.
  if (reconnect && unattended_) scheduleUnattendedReconnect();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace tolmira

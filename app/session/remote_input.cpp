// Ordered remote input, session side: live input and stream settings from
// the technician, the pointer echo, input failures and the release barrier.

#include "app/platform/host_records.h"
#include "app/session/support_session.h"

namespace tolmira {

engine::Task<void> SupportSession::applyStreamSettings(engine::ValueMap settings) {
  // Applied at every later capture start or recovery, whoever is capturing then.
  streamSettings_ = settings;
  if (phase_ != SupportPhase::connected || !(authorized_ || unattended_)) co_return;
  // The host rebuilds its encoder for each call: settings that arrive faster
  // than that replace each other, and only the newest is applied next.
  // Without a running capture they wait for the next start.
  pendingStreamSettings_ = std::move(settings);
  if (!capturing_) co_return;
  auto applying = applyNewestStreamSettings();
  co_await std::move(applying);
}

engine::Task<void> SupportSession::applyInput(engine::ValueMap record) {
  // Input without a running capture is dropped.
  if (phase_ != SupportPhase::connected || !(authorized_ || unattended_) || !capturing_) co_return;
  inputDispatcher_->add(record);
}

// Echoes each applied pointer position to the technician, whose console
// draws the pointer from it.
engine::Task<void> SupportSession::reportAppliedInput(std::shared_ptr<const engine::ValueMap> record) {
  const std::optional<PointerPosition> position = pointerPositionOf(*record);
  if (!position || !isSessionActive(phase_) || !(authorized_ || unattended_)) co_return;
  auto relay = home_.relayClient;
  try {
    auto sending = relay->sendCursorPosition(true, position->x, position->y);
    co_await std::move(sending);
  } catch (...) {
    // The relay refuses positions outside the display and sends nothing
    // without a cursor channel; neither is worth a word to the customer.
  }
}

void SupportSession::handleInputError(std::exception_ptr error) {
  // Input failures never end the session; they show on the status line.
  if (mounted() && isSessionActive(phase_)) setState([&] { status_ = friendlyError(error); });
}

engine::Task<void> SupportSession::releaseInput() {
  if (!inputDispatcher_) co_return;
  try {
    auto releasing = inputDispatcher_->release();
    co_await std::move(releasing);
  } catch (...) {
    // Releasing is best effort wherever it is asked for.
  }
}

}  // namespace tolmira

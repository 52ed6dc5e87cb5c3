// Unattended mode: a computer set up for unattended access starts support
// by itself under the name it was given, and starts again after a failure
// or a lost connection, waiting longer each time up to a minute.

#include <algorithm>
#include <chrono>

#include "app/session/support_session.h"
#include "app/session/support_texts.h"
#include "engine/async/detach.h"

namespace tolmira {

namespace {

constexpr int kUnattendedMinRetrySeconds = 5;
constexpr int kUnattendedMaxRetrySeconds = 60;

}  // namespace

void SupportSession::beginUnattendedMode(const HostCapabilities& capabilities) {
  const std::string name = normalizeCustomerName(capabilities.unattendedName);
  if (unattended_ || name.empty()) return;
  name_ = wholeCharacters(QString::fromStdString(name));
  setState([this] {
    unattended_ = true;
    authorized_ = true;
    customerNameLoaded_ = true;
    status_ = support_text::kUnattendedStarting;
  });
  scheduleUnattendedReconnect(engine::Micros(0));
}

void SupportSession::scheduleUnattendedReconnect(std::optional<engine::Micros> delay) {
  if (!mounted() || !unattended_) return;
  retireTimer(services_.scheduler, unattendedReconnectTimer_);
  engine::Micros wait;
  if (delay) {
    wait = *delay;
  } else {
    wait = std::chrono::seconds(unattendedRetrySeconds_);
    unattendedRetrySeconds_ =
        std::clamp(unattendedRetrySeconds_ * 2, kUnattendedMinRetrySeconds, kUnattendedMaxRetrySeconds);
  }
  const Life life = this->life();
  unattendedReconnectTimer_ = services_.scheduler.startTimer(wait, [this, life] {
    if (!isMounted(life)) return;
    retireTimer(services_.scheduler, unattendedReconnectTimer_);
    if (unattended_ && !isSessionActive(phase_) && !starting_)
      engine::detach(startSupport(true), "starting unattended support");
  });
}

}  // namespace tolmira

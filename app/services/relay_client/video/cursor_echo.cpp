#include "app/services/relay_client/video/cursor_echo.h"

#include <utility>

namespace tolmira {

CursorEcho::CursorEcho(engine::Scheduler& scheduler, HasRoom hasRoom, Send send)
    : scheduler_(scheduler), hasRoom_(std::move(hasRoom)), send_(std::move(send)) {}

void CursorEcho::offer(const Position& position) {
  waiting_ = position;
  if (retry_ && retry_->isActive()) return;  // the retry sends the newest
  flush();
}

void CursorEcho::clear() {
  waiting_.reset();
  retry_.reset();
}

void CursorEcho::flush() {
  if (!waiting_) return;
  if (!hasRoom_()) {
    retry_ = scheduler_.startTimer(kRetryInterval, [this] { flush(); });
    return;
  }
  const Position position = *std::exchange(waiting_, std::nullopt);
  send_(position);
}

}  // namespace tolmira

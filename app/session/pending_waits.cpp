#include "app/session/pending_waits.h"

namespace tolmira {

void retireTimer(engine::Scheduler& scheduler, engine::TimerPtr& timer) {
  if (!timer) return;
  timer->cancel();
  auto retired = std::make_shared<engine::TimerPtr>(std::move(timer));
  scheduler.post([retired] {});
}

PendingWaits::PendingWaits(engine::Scheduler& scheduler) : shared_(std::make_shared<Shared>(scheduler)) {}

PendingWaits::~PendingWaits() { cancelAll(); }

std::optional<std::uint64_t> PendingWaits::arm(const std::shared_ptr<Shared>& shared, engine::Micros duration,
                                               std::function<void()> onFire, std::function<void()> onCancel) {
  if (shared->cancelled) {
    onCancel();
    return std::nullopt;
  }
  const std::uint64_t id = shared->nextId++;
  std::weak_ptr<Shared> weak = shared;
  auto fire = [weak, id, onFire = std::move(onFire)] {
    auto owner = weak.lock();
    if (!owner) return;
    auto found = owner->entries.find(id);
    if (found == owner->entries.end()) return;
    retireTimer(owner->scheduler, found->second.timer);
    owner->entries.erase(found);
    onFire();
  };
  Entry entry;
  entry.onCancel = std::move(onCancel);
  entry.timer = shared->scheduler.startTimer(duration, std::move(fire));
  shared->entries.emplace(id, std::move(entry));
  return id;
}

void PendingWaits::disarm(const std::shared_ptr<Shared>& shared, std::optional<std::uint64_t> id) {
  if (!id) return;
  auto found = shared->entries.find(*id);
  if (found == shared->entries.end()) return;
  retireTimer(shared->scheduler, found->second.timer);
  shared->entries.erase(found);
}

engine::Task<bool> PendingWaits::delay(engine::Micros duration) {
  engine::Completer<bool> completer(shared_->scheduler);
  auto onFire = [completer]() mutable { completer.complete(true); };
  auto onCancel = [completer]() mutable { completer.complete(false); };
  auto id = arm(shared_, duration, std::move(onFire), std::move(onCancel));
  return awaitLimited(shared_, id, std::move(completer));
}

void PendingWaits::cancelAll() {
  shared_->cancelled = true;
  auto entries = std::exchange(shared_->entries, {});
  for (auto& [id, entry] : entries) {
    retireTimer(shared_->scheduler, entry.timer);
    entry.onCancel();
  }
}

}  // namespace tolmira

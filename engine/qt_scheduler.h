#pragma once

#include <QElapsedTimer>
#include <QObject>

#include "engine/scheduler.h"

namespace engine {

// Scheduler on the Qt event loop of the thread that created it.
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;

  void post(Callback callback) override;
  std::int64_t monotonicMicros() const override;
  UtcTime utcNow() const override;
  TimerPtr startTimer(Micros delay, Callback callback) override;
  TimerPtr startPeriodicTimer(Micros interval, Callback callback) override;

 private:
  QObject context_;  // posted calls die with the scheduler
  QElapsedTimer stopwatch_;
};

}  // namespace engine

#include "engine/qt_scheduler.h"

#include <QMetaObject>
#include <QTimer>

namespace engine {
namespace {

class QtTimer final : public Timer {
 public:
  QtTimer(Micros interval, bool repeat, Scheduler::Callback callback) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setSingleShot(!repeat);
    // Qt timers count whole milliseconds; round up so a timer never fires early.
    const auto ms = (interval.count() + 999) / 1000;
    timer_.setInterval(static_cast<int>(std::min<std::int64_t>(ms, INT32_MAX)));
    QObject::connect(&timer_, &QTimer::timeout, [this, cb = std::move(callback)] {
      fired_ = timer_.isSingleShot();
      cb();
    });
    timer_.start();
  }
  void cancel() override { timer_.stop(); }
  bool isActive() const override { return timer_.isActive() && !fired_; }

 private:
  QTimer timer_;
  bool fired_ = false;
};

}  // namespace

QtScheduler::QtScheduler() { stopwatch_.start(); }
QtScheduler::~QtScheduler() = default;

void QtScheduler::post(Callback callback) {
  QMetaObject::invokeMethod(&context_, std::move(callback), Qt::QueuedConnection);
}

std::int64_t QtScheduler::monotonicMicros() const { return stopwatch_.nsecsElapsed() / 1000; }

UtcTime QtScheduler::utcNow() const { return std::chrono::system_clock::now(); }

TimerPtr QtScheduler::startTimer(Micros delay, Callback callback) {
  return std::make_unique<QtTimer>(delay, false, std::move(callback));
}

TimerPtr QtScheduler::startPeriodicTimer(Micros interval, Callback callback) {
  return std::make_unique<QtTimer>(interval, true, std::move(callback));
}

}  // namespace engine

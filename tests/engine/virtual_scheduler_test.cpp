#include "engine/testing/virtual_scheduler.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using engine::Micros;
using engine::testing::VirtualScheduler;
using namespace std::chrono_literals;

TEST(VirtualSchedulerTest, FiresTimersInDueOrderAndStartOrderForTies) {
  VirtualScheduler scheduler;
  std::vector<std::string> fired;
  auto c = scheduler.startTimer(30ms, [&] { fired.push_back("c@" + std::to_string(scheduler.monotonicMicros())); });
  auto a = scheduler.startTimer(10ms, [&] { fired.push_back("a@" + std::to_string(scheduler.monotonicMicros())); });
  auto b1 = scheduler.startTimer(20ms, [&] { fired.push_back("b1"); });
  auto b2 = scheduler.startTimer(20ms, [&] { fired.push_back("b2"); });
  scheduler.advance(25ms);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@10000", "b1", "b2"}));
  EXPECT_EQ(scheduler.monotonicMicros(), 25000);
  scheduler.advance(5ms);
  EXPECT_EQ(fired.back(), "c@30000");
}

TEST(VirtualSchedulerTest, PostedWorkRunsAfterTheCurrentStepAndBeforeTimers) {
  VirtualScheduler scheduler;
  std::vector<std::string> order;
  auto timer = scheduler.startTimer(0us, [&] { order.push_back("timer"); });
  scheduler.post([&] {
    order.push_back("first");
    scheduler.post([&] { order.push_back("posted by first"); });
  });
  EXPECT_TRUE(order.empty());
  scheduler.advance(0us);
  EXPECT_EQ(order, (std::vector<std::string>{"first", "posted by first", "timer"}));
}

TEST(VirtualSchedulerTest, CancelledAndDroppedTimersNeverFire) {
  VirtualScheduler scheduler;
  int fired = 0;
  auto cancelled = scheduler.startTimer(5ms, [&] { ++fired; });
  cancelled->cancel();
  scheduler.startTimer(5ms, [&] { ++fired; });  // handle dropped at once
  scheduler.advance(1s);
  EXPECT_EQ(fired, 0);
  EXPECT_FALSE(cancelled->isActive());
}

TEST(VirtualSchedulerTest, TimersStartedByATimerFireWithinTheSameAdvance) {
  VirtualScheduler scheduler;
  std::vector<std::int64_t> at;
  engine::TimerPtr second;
  auto first = scheduler.startTimer(10ms, [&] {
    at.push_back(scheduler.monotonicMicros());
    second = scheduler.startTimer(10ms, [&] { at.push_back(scheduler.monotonicMicros()); });
  });
  scheduler.advance(25ms);
  EXPECT_EQ(at, (std::vector<std::int64_t>{10000, 20000}));
}

TEST(VirtualSchedulerTest, PeriodicTimerRepeatsUntilCancelled) {
  VirtualScheduler scheduler;
  int ticks = 0;
  auto timer = scheduler.startPeriodicTimer(20s, [&] { ++ticks; });
  scheduler.advance(65s);
  EXPECT_EQ(ticks, 3);
  timer->cancel();
  scheduler.advance(65s);
  EXPECT_EQ(ticks, 3);
}

TEST(VirtualSchedulerTest, WallClockMovesWithVirtualTime) {
  VirtualScheduler scheduler;
  const auto start = scheduler.utcNow();
  scheduler.advance(90s);
  EXPECT_EQ(scheduler.utcNow() - start, 90s);
}

// A real event loop fires a timer that is due without the clock moving, so
// tests that only run posted work must see it too.
TEST(VirtualSchedulerTest, RunUntilIdleFiresTimersAlreadyDueButNotLaterOnes) {
  VirtualScheduler scheduler;
  std::vector<std::string> order;
  engine::TimerPtr chained;
  auto zero = scheduler.startTimer(0us, [&] {
    order.push_back("zero");
    scheduler.post([&] { order.push_back("posted by zero"); });
    chained = scheduler.startTimer(0us, [&] { order.push_back("chained"); });
  });
  auto later = scheduler.startTimer(1us, [&] { order.push_back("later"); });
  scheduler.post([&] { order.push_back("posted"); });

  scheduler.runUntilIdle();
  EXPECT_EQ(order, (std::vector<std::string>{"posted", "zero", "posted by zero", "chained"}));
  EXPECT_EQ(scheduler.monotonicMicros(), 0);
  scheduler.advance(1us);
  EXPECT_EQ(order.back(), "later");
}

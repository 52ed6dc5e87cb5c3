#include "os/serial_queue.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <future>
#include <mutex>

#include "os/codecs/vfr_rate_control.h"
#include "os/testing/manual_queues.h"

namespace {

using namespace std::chrono_literals;

// Waits, with a deadline, for a count the queue's thread raises.
struct Counter {
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<int> seen;
  void add(int value) {
    std::lock_guard lock(mutex);
    seen.push_back(value);
    changed.notify_all();
  }
  bool waitFor(std::size_t count) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return seen.size() >= count; });
  }
};

TEST(ThreadSerialQueueTest, RunsWorkInOrderOnItsOwnThread) {
  auto queue = tolmira::os::makeThreadSerialQueue("test-queue");
  Counter counter;
  bool onQueue = true;
  for (int i = 0; i < 100; ++i) {
    queue->post([&, i] {
      onQueue = onQueue && queue->isCurrent();
      counter.add(i);
    });
  }
  ASSERT_TRUE(counter.waitFor(100));
  std::lock_guard lock(counter.mutex);
  for (int i = 0; i < 100; ++i) EXPECT_EQ(counter.seen[std::size_t(i)], i);
  EXPECT_TRUE(onQueue);
  EXPECT_FALSE(queue->isCurrent());
}

TEST(ThreadSerialQueueTest, TimersRepeatUntilCancelledEvenFromTheirOwnWork) {
  auto queue = tolmira::os::makeThreadSerialQueue("test-timer");
  Counter counter;
  std::unique_ptr<tolmira::os::SerialQueue::Timer> timer;
  std::mutex timerMutex;
  {
    std::lock_guard lock(timerMutex);
    timer = queue->startTimer(0ns, 1ms, [&] {
      counter.add(1);
      if (counter.seen.size() == 3) {
        std::lock_guard inner(timerMutex);
        timer->cancel();
      }
    });
  }
  ASSERT_TRUE(counter.waitFor(3));
  // Work posted after the cancel runs after any tick that was due, so the
  // count is final once it has run.
  std::promise<void> drained;
  queue->post([&] { drained.set_value(); });
  drained.get_future().wait();
  std::lock_guard lock(counter.mutex);
  EXPECT_EQ(counter.seen.size(), 3u);
}

TEST(ThreadSerialQueueTest, DestroyingTheQueueRunsWhatWasPostedAndDropsTimers) {
  int ran = 0;
  std::unique_ptr<tolmira::os::SerialQueue::Timer> timer;  // outlives its queue on purpose
  {
    auto queue = tolmira::os::makeThreadSerialQueue("test-close");
    for (int i = 0; i < 10; ++i) queue->post([&] { ++ran; });
    timer = queue->startTimer(1h, 1h, [&] { ran += 1000; });
  }
  EXPECT_EQ(ran, 10);
  timer->cancel();
}

TEST(ManualSerialQueueTest, TimersFireInTimeOrderAsTheClockMoves) {
  tolmira::os::testing::ManualSerialQueue queue;
  std::vector<std::string> fired;
  auto a = queue.startTimer(3s, 2s, [&] { fired.push_back("a@" + std::to_string(queue.nowNanos() / 1'000'000'000)); });
  auto b = queue.startTimer(4s, 0s, [&] { fired.push_back("b@" + std::to_string(queue.nowNanos() / 1'000'000'000)); });
  queue.advance(8s);
  EXPECT_EQ(fired, (std::vector<std::string>{"a@4", "b@5", "a@6", "a@8"}));  // the clock starts at 1 s
  a->cancel();
  queue.advance(10s);
  EXPECT_EQ(fired.size(), 4u);
}

TEST(VfrRateControlTest, APictureMaySpendTheRateOfTheTimeSinceTheLastOne) {
  tolmira::os::VfrRateControl rate(7'000'000, 30);
  const int first = rate.quantiserFor(0);
  EXPECT_EQ(first, tolmira::os::VfrRateControl::kStartQp);
  // Pictures four times over a frame's budget raise the quantiser.
  std::int64_t t = 0;
  for (int i = 0; i < 5; ++i) {
    rate.quantiserFor(t += 33'333);
    rate.pictureCost(4 * 7'000'000 / 30 / 8);
  }
  const int busy = rate.quantiserFor(t += 33'333);
  EXPECT_GT(busy, first);
  // The same pictures one second apart fit the budget well: it comes down.
  for (int i = 0; i < 5; ++i) {
    rate.quantiserFor(t += 1'000'000);
    rate.pictureCost(4 * 7'000'000 / 30 / 8);
  }
  EXPECT_LT(rate.quantiserFor(t += 1'000'000), busy);
  // And it stays in range whatever happens.
  for (int i = 0; i < 50; ++i) {
    rate.quantiserFor(t += 1);
    rate.pictureCost(std::int64_t(1) << 40);
  }
  EXPECT_EQ(rate.quantiserFor(t += 1), tolmira::os::VfrRateControl::kMaxQp);
}

}  // namespace

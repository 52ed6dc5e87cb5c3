#include <gtest/gtest.h>

#include "engine/async/completer.h"
#include "engine/async/delay.h"
#include "engine/async/time_limit.h"
#include "engine/testing/run_task.h"

using engine::Completer;
using engine::Task;
using engine::testing::TaskProbe;
using engine::testing::VirtualScheduler;
using namespace std::chrono_literals;

namespace {

Task<int> valueAfter(engine::Scheduler& scheduler, engine::Micros wait, int value) {
  co_await engine::delay(scheduler, wait);
  co_return value;
}

Task<int> awaitCompleter(Completer<int> completer) { co_return co_await completer; }

}  // namespace

TEST(AsyncTest, DelayResumesOnlyWhenVirtualTimeHasPassed) {
  VirtualScheduler scheduler;
  TaskProbe<int> probe(valueAfter(scheduler, 3s, 7));
  scheduler.advance(2999ms);
  EXPECT_FALSE(probe.done());
  scheduler.advance(1ms);
  ASSERT_TRUE(probe.done());
  EXPECT_EQ(probe.get(), 7);
}

TEST(AsyncTest, CompleterResumesWaitersAfterTheCompletingStep) {
  VirtualScheduler scheduler;
  Completer<int> completer(scheduler);
  TaskProbe<int> first(awaitCompleter(completer));
  TaskProbe<int> second(awaitCompleter(completer));
  completer.complete(5);
  EXPECT_FALSE(first.done()) << "a waiter must not run inside complete()";
  completer.complete(6);  // ignored
  scheduler.runUntilIdle();
  EXPECT_EQ(first.get(), 5);
  EXPECT_EQ(second.get(), 5);
}

TEST(AsyncTest, CompleterErrorReachesEveryWaiter) {
  VirtualScheduler scheduler;
  Completer<int> completer(scheduler);
  TaskProbe<int> probe(awaitCompleter(completer));
  completer.completeError(std::make_exception_ptr(std::runtime_error("boom")));
  scheduler.runUntilIdle();
  EXPECT_EQ(probe.errorText(), "boom");
}

TEST(AsyncTest, TimeLimitFailsWithItsMessageWhenTheWorkIsLate) {
  VirtualScheduler scheduler;
  TaskProbe<int> probe(engine::withTimeLimit(scheduler, valueAfter(scheduler, 5s, 1), 3s, "too slow"));
  scheduler.advance(3s);
  ASSERT_TRUE(probe.failed());
  EXPECT_EQ(probe.errorText(), "TimeoutException: too slow");
  scheduler.advance(5s);  // the late result is dropped quietly
}

TEST(AsyncTest, TimeLimitPassesResultAndErrorsThroughWhenInTime) {
  VirtualScheduler scheduler;
  TaskProbe<int> fast(engine::withTimeLimit(scheduler, valueAfter(scheduler, 1s, 4), 3s));
  Completer<int> failing(scheduler);
  TaskProbe<int> failed(engine::withTimeLimit(scheduler, awaitCompleter(failing), 3s));
  failing.completeError(std::make_exception_ptr(std::runtime_error("refused")));
  scheduler.advance(1s);
  EXPECT_EQ(fast.get(), 4);
  EXPECT_EQ(failed.errorText(), "refused");
  EXPECT_EQ(scheduler.pendingTimerCount(), 0u) << "the limit's timer must be cancelled";
}

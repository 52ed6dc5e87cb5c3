// The file worker on a real thread and the real event loop: work runs away
// from the loop, in order, and its outcome comes back on the loop.

#include "app/services/file_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "engine/qt_scheduler.h"
#include "event_loop_wait.h"

namespace tolmira::integration {
namespace {

TEST(FileWorkerTest, WorkRunsOffTheEventLoopInOrderAndReportsBack) {
  engine::QtScheduler scheduler;
  const auto worker = makeThreadFileWorker(scheduler);
  const auto loop = std::this_thread::get_id();
  std::vector<int> order;  // touched by the worker only, read after it reported back
  std::thread::id ranOn;

  worker->runDetached([&order] { order.push_back(1); });
  awaitTask(worker->run([&] {
    ranOn = std::this_thread::get_id();
    order.push_back(2);
  }));
  EXPECT_NE(ranOn, loop);
  EXPECT_EQ(order, (std::vector<int>{1, 2}));

  std::string error;
  try {
    awaitTask(worker->run([] { throw std::runtime_error("cannot flush file"); }));
  } catch (const std::runtime_error& e) {
    error = e.what();
  }
  EXPECT_EQ(error, "cannot flush file");
}

// The app ends right after dropping a download: the deletion it queued must
// still happen, not be dropped with the thread.
TEST(FileWorkerTest, EndingTheWorkerFinishesTheWorkAlreadyGiven) {
  engine::QtScheduler scheduler;
  auto worker = makeThreadFileWorker(scheduler);
  constexpr int kJobs = 200;
  std::atomic<bool> ending{false};
  std::vector<int> done;  // touched by the worker only, read after it ended
  // The worker is still busy with the first job when it is told to end.
  worker->runDetached([&ending] {
    while (!ending.load()) std::this_thread::yield();
  });
  for (int i = 1; i < kJobs; ++i) worker->runDetached([&done, i] { done.push_back(i); });
  ending.store(true);
  worker.reset();
  EXPECT_EQ(done.size(), std::size_t{kJobs - 1});
}

}  // namespace
}  // namespace tolmira::integration

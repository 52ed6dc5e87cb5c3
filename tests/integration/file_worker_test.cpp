// The file worker on a real thread and the real event loop: work runs away
// from the loop, in order, and its outcome comes back on the loop.

#include "app/services/file_worker.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tolmira::integration

#pragma once
// A file worker whose jobs wait until the test runs them, one at a time: the
// moments between the steps of finishing a file, and a step that hangs.

#include <deque>
#include <functional>

#include "app/services/file_worker.h"
#include "engine/async/completer.h"

namespace tolmira::testing {

class ManualFileWorker final : public FileWorker {
 public:
  explicit ManualFileWorker(engine::Scheduler& scheduler) : scheduler_(scheduler) {}

  engine::Task<void> run(std::function<void()> work) override {
    engine::Completer<void> done(scheduler_);
    jobs_.push_back([work = std::move(work), done]() mutable {
      try {
        work();
        done.complete();
      } catch (...) {
        done.completeError(std::current_exception());
      }
    });
    co_await done;
  }

  void runDetached(std::function<void()> work) override {
    jobs_.push_back([work = std::move(work)] {
      try {
        work();
      } catch (...) {
      }
    });
  }

  // Runs the oldest job waiting; false when none is.
  bool runNext() {
    if (jobs_.empty()) return false;
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    job();
    return true;
  }
  std::size_t waiting() const { return jobs_.size(); }

 private:
  engine::Scheduler& scheduler_;
  std::deque<std::function<void()>> jobs_;
};

}  // namespace tolmira::testing

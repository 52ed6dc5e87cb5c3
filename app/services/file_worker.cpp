#include "app/services/file_worker.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <exception>
#include <utility>

#include "engine/async/completer.h"

namespace tolmira {

engine::Task<void> InlineFileWorker::run(std::function<void()> work) {
  work();
  co_return;
}

void InlineFileWorker::runDetached(std::function<void()> work) {
  try {
    work();
  } catch (...) {
  }
}

namespace {

class ThreadFileWorker final : public FileWorker {
 public:
  explicit ThreadFileWorker(engine::Scheduler& scheduler) : scheduler_(scheduler) {
    worker_.moveToThread(&thread_);
    thread_.start();
  }

  ~ThreadFileWorker() override {
    thread_.quit();
    thread_.wait();
  }

  engine::Task<void> run(std::function<void()> work) override {
    engine::Completer<void> done(scheduler_);
    // Both hops are queued calls: onto the worker's thread, then back onto
    // the event loop's, where the completer is touched.
    QMetaObject::invokeMethod(
        &worker_,
        [work = std::move(work), done, home = &home_]() mutable {
          std::exception_ptr failure;
          try {
            work();
          } catch (...) {
            failure = std::current_exception();
          }
          QMetaObject::invokeMethod(
              home,
              [done, failure]() mutable {
                if (failure) {
                  done.completeError(failure);
                } else {
                  done.complete();
                }
              },
              Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    co_await done;
  }

  void runDetached(std::function<void()> work) override {
    QMetaObject::invokeMethod(
        &worker_,
        [work = std::move(work)] {
          try {
            work();
          } catch (...) {
          }
        },
        Qt::QueuedConnection);
  }

 private:
  engine::Scheduler& scheduler_;
  QObject home_;  // lives on the event loop's thread; answers land here
  QThread thread_;
  QObject worker_;  // lives on thread_; work runs here
};

}  // namespace

std::unique_ptr<FileWorker> makeThreadFileWorker(engine::Scheduler& scheduler) {
  return std::make_unique<ThreadFileWorker>(scheduler);
}

}  // namespace tolmira

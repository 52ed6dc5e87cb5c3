#include "app/services/file_worker.h"

#include <QDeadlineTimer>
#include <QMetaObject>
#include <QObject>
#include <QThread>
#include <chrono>
#include <exception>
#include <memory>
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

// How long the end of the app waits for file work still queued.
constexpr std::chrono::seconds kDrainLimit(30);

class ThreadFileWorker final : public FileWorker {
 public:
  explicit ThreadFileWorker(engine::Scheduler& scheduler)
      : scheduler_(scheduler),
        home_(std::make_unique<QObject>()),
        thread_(std::make_unique<QThread>()),
        worker_(std::make_unique<QObject>()) {
    worker_->moveToThread(thread_.get());
    thread_->start();
  }

  ~ThreadFileWorker() override {
    // Queued behind the work already given, so that work (a partial download
    // still to delete, say) is done before the thread ends, not dropped.
    QMetaObject::invokeMethod(
        worker_.get(), [thread = thread_.get()] { thread->quit(); }, Qt::QueuedConnection);
    if (thread_->wait(QDeadlineTimer(kDrainLimit))) return;
    // A file system that stopped answering must not hold the app's exit
    // forever: the thread, and what its work may still reach, are left to
    // the end of the process.
    (void)home_.release();
    (void)thread_.release();
    (void)worker_.release();
  }

  engine::Task<void> run(std::function<void()> work) override {
    engine::Completer<void> done(scheduler_);
    // Both hops are queued calls: onto the worker's thread, then back onto
    // the event loop's, where the completer is touched.
    QMetaObject::invokeMethod(
        worker_.get(),
        [work = std::move(work), done, home = home_.get()]() mutable {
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
        worker_.get(),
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
  // Destroyed in reverse order: the work's object before its thread, which
  // has ended by then.
  std::unique_ptr<QObject> home_;  // lives on the event loop's thread; answers land here
  std::unique_ptr<QThread> thread_;
  std::unique_ptr<QObject> worker_;  // lives on thread_; work runs here
};

}  // namespace

std::unique_ptr<FileWorker> makeThreadFileWorker(engine::Scheduler& scheduler) {
  return std::make_unique<ThreadFileWorker>(scheduler);
}

}  // namespace tolmira

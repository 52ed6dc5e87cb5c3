#pragma once
// Blocking file operations that can take long on a slow or busy disk
// (flushing a file to disk, renaming over or deleting a large file), run away
// from the event loop. The work touches only its own descriptors and paths,
// never state the event loop uses, and hands its outcome back through the
// event loop: no locks anywhere in the app library.

#include <functional>
#include <memory>

#include "engine/async/task.h"
#include "engine/scheduler.h"

namespace tolmira {

class FileWorker {
 public:
  virtual ~FileWorker() = default;
  // Runs `work`, then resumes on the event loop; an exception of `work` is
  // rethrown here. Work runs in the order it was given.
  virtual engine::Task<void> run(std::function<void()> work) = 0;
  // Runs `work` when its turn comes; its failure is ignored.
  virtual void runDetached(std::function<void()> work) = 0;
};

// Runs the work at once on the calling thread: for tests on the virtual
// clock, and wherever a short stall does not matter.
class InlineFileWorker final : public FileWorker {
 public:
  engine::Task<void> run(std::function<void()> work) override;
  void runDetached(std::function<void()> work) override;
};

// One thread of its own that takes the work in order. Destroying it finishes
// all the work given so far (within a limit of seconds, so a file system that
// stopped answering cannot hold the app's exit), then ends the thread.
std::unique_ptr<FileWorker> makeThreadFileWorker(engine::Scheduler& scheduler);

}  // namespace tolmira

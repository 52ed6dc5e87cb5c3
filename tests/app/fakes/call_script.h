#pragma once
// How a faked asynchronous call behaves: answer on the next turn (the
// default, as a channel would), fail, or wait until the test lets it finish.

#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/async/completer.h"
#include "engine/async/task.h"
#include "engine/scheduler.h"

namespace fakes {

// Every call of every fake, in order: "host.stopCapture", "relay.disconnect", …
using Journal = std::shared_ptr<std::vector<std::string>>;

class CallScript {
 public:
  CallScript(engine::Scheduler& scheduler, Journal journal, std::string name)
      : scheduler_(scheduler), journal_(std::move(journal)), name_(std::move(name)) {}

  void answer() { mode_ = Mode::answer; }
  void fail(std::exception_ptr error) {
    mode_ = Mode::fail;
    error_ = std::move(error);
  }
  template <typename E>
  void fail(E error) {
    fail(std::make_exception_ptr(std::move(error)));
  }
  void hold() { mode_ = Mode::hold; }

  int calls() const { return calls_; }
  std::size_t held() const { return held_.size(); }
  // Finishes the oldest held call.
  void release() { take().complete(); }
  void releaseWith(std::exception_ptr error) { take().completeError(std::move(error)); }
  template <typename E>
  void releaseWith(E error) {
    releaseWith(std::make_exception_ptr(std::move(error)));
  }
  // Finishes every held call and answers every later one at once, so no
  // coroutine waits forever.
  void releaseAll() {
    mode_ = Mode::answer;
    while (!held_.empty()) release();
  }
  void failAllHeld(std::exception_ptr error) {
    while (!held_.empty()) releaseWith(error);
  }

  // What the fake runs for one call.
  engine::Task<void> call();

 private:
  enum class Mode { answer, fail, hold };
  engine::Completer<void> take() {
    auto completer = held_.front();
    held_.pop_front();
    return completer;
  }

  engine::Scheduler& scheduler_;
  Journal journal_;
  std::string name_;
  Mode mode_ = Mode::answer;
  std::exception_ptr error_;
  int calls_ = 0;
  std::deque<engine::Completer<void>> held_;
};

}  // namespace fakes

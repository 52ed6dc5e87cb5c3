#include "call_script.h"

namespace fakes {

engine::Task<void> CallScript::call() {
  ++calls_;
  journal_->push_back(name_);
  engine::Completer<void> answered(scheduler_);
  switch (mode_) {
    case Mode::answer:
      scheduler_.post([answered]() mutable { answered.complete(); });
      break;
    case Mode::fail:
      scheduler_.post([answered, error = error_]() mutable { answered.completeError(error); });
      break;
    case Mode::hold:
      held_.push_back(answered);
      break;
  }
  co_await answered.future();
}

}  // namespace fakes

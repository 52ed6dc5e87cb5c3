#pragma once
// Stand-ins that remember what they were asked: an input poster that keeps
// the events it was given, and a keep-awake that counts its activities.

#include <string>
#include <vector>

#include "os/input_poster.h"
#include "os/keep_awake.h"

namespace tolmira::os::testing {

class RecordingInputPoster final : public InputPoster {
 public:
  std::vector<InputEvent> events;
  void post(const InputEvent& event) override { events.push_back(event); }
};

class RecordingKeepAwake final : public KeepAwake {
 public:
  int begun = 0;
  int ended = 0;
  std::vector<std::string> reasons;
  int active() const { return begun - ended; }

  std::unique_ptr<Activity> begin(const std::string& reason) override {
    ++begun;
    reasons.push_back(reason);
    return std::make_unique<RecordedActivity>(*this);
  }

 private:
  class RecordedActivity final : public Activity {
   public:
    explicit RecordedActivity(RecordingKeepAwake& owner) : owner_(owner) {}
    ~RecordedActivity() override { ++owner_.ended; }

   private:
    RecordingKeepAwake& owner_;
  };
};

}  // namespace tolmira::os::testing

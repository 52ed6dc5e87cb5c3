#include "os/keep_awake.h"

namespace tolmira::os {
namespace {

class CombinedActivity final : public KeepAwake::Activity {
 public:
  explicit CombinedActivity(std::vector<std::unique_ptr<KeepAwake::Activity>> parts) : parts_(std::move(parts)) {}
  ~CombinedActivity() override {
    // Ended in the reverse order of their beginning.
    while (!parts_.empty()) parts_.pop_back();
  }

 private:
  std::vector<std::unique_ptr<KeepAwake::Activity>> parts_;
};

class CombinedKeepAwake final : public KeepAwake {
 public:
  explicit CombinedKeepAwake(std::vector<std::unique_ptr<KeepAwake>> parts) : parts_(std::move(parts)) {}
  std::unique_ptr<Activity> begin(const std::string& reason) override {
    std::vector<std::unique_ptr<Activity>> activities;
    for (const auto& part : parts_) activities.push_back(part->begin(reason));
    return std::make_unique<CombinedActivity>(std::move(activities));
  }

 private:
  std::vector<std::unique_ptr<KeepAwake>> parts_;
};

}  // namespace

std::unique_ptr<KeepAwake> combineKeepAwake(std::vector<std::unique_ptr<KeepAwake>> parts) {
  return std::make_unique<CombinedKeepAwake>(std::move(parts));
}

}  // namespace tolmira::os

#pragma once
// Stand-ins for the settings store, the helper-program runner and the window
// lifecycle, for tests: they keep what they were given and do what they are told.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "os/process_runner.h"
#include "os/user_defaults.h"
#include "os/window_lifecycle.h"

namespace tolmira::os::testing {

class FakeUserDefaults final : public UserDefaults {
 public:
  std::map<std::string, DefaultsValue> values;
  // When set, reads (or saves) fail with this message.
  std::optional<std::string> readFailure;
  std::optional<std::string> saveFailure;
  int saves = 0;

  std::optional<bool> boolValue(const std::string& key) const override {
    const auto* value = find(key);
    const bool* flag = value ? std::get_if<bool>(value) : nullptr;
    return flag ? std::optional<bool>(*flag) : std::nullopt;
  }
  std::optional<std::string> stringValue(const std::string& key) const override {
    const auto* value = find(key);
    const std::string* text = value ? std::get_if<std::string>(value) : nullptr;
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }
  void update(const std::vector<DefaultsChange>& changes) override {
    if (readFailure) throw UserDefaultsError(*readFailure);
    if (saveFailure) throw UserDefaultsError(*saveFailure);
    for (const auto& [key, value] : changes) {
      if (value)
        values[key] = *value;
      else
        values.erase(key);
    }
    ++saves;
  }

 private:
  const DefaultsValue* find(const std::string& key) const {
    if (readFailure) throw UserDefaultsError(*readFailure);
    const auto found = values.find(key);
    return found == values.end() ? nullptr : &found->second;
  }
};

// Keeps every call; answers each with `respond` (exit status 0 when unset).
class RecordingProcessRunner final : public ProcessRunner {
 public:
  struct Call {
    std::filesystem::path program;
    std::vector<std::string> arguments;
  };
  std::vector<Call> calls;
  // May throw ProcessError to play a program that cannot start or hangs.
  std::function<int(const Call&)> respond;

  int run(const std::filesystem::path& program, const std::vector<std::string>& arguments) override {
    calls.push_back({program, arguments});
    return respond ? respond(calls.back()) : 0;
  }
};

class FakeWindowLifecycle final : public WindowLifecycle {
 public:
  bool active = true;
  bool hidden = false;
  bool visible = true;
  bool minimised = false;
  bool occlusionVisible = true;

  bool applicationActive() const override { return active; }
  bool applicationHidden() const override { return hidden; }
  bool windowVisible() const override { return visible; }
  bool windowMinimised() const override { return minimised; }
  bool windowOcclusionVisible() const override { return occlusionVisible; }
  void setChangeHandler(std::function<void()> handler) override { handler_ = std::move(handler); }
  // Plays a desktop notification.
  void notify() const {
    if (handler_) handler_();
  }

 private:
  std::function<void()> handler_;
};

}  // namespace tolmira::os::testing

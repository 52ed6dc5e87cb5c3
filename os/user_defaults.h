#pragma once
// The application's own settings store, shared by every run of the program
// for this user: typed values (true/false and text) under string keys. On
// Linux it is one JSON file under $XDG_CONFIG_HOME; the command line and the
// program the login item starts read and write the same file.

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tolmira::os {

// The store cannot be read, is damaged, or a change cannot be saved; the
// message is one sentence naming the file.
class UserDefaultsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

using DefaultsValue = std::variant<bool, std::string>;
// A key and its new value; no value removes the key.
using DefaultsChange = std::pair<std::string, std::optional<DefaultsValue>>;

class UserDefaults {
 public:
  virtual ~UserDefaults() = default;
  // The stored value as it is now (nothing is cached between calls); nothing
  // when the key is absent or holds another type. Throws UserDefaultsError.
  virtual std::optional<bool> boolValue(const std::string& key) const = 0;
  virtual std::optional<std::string> stringValue(const std::string& key) const = 0;
  // Applies every change and saves, all or nothing; keys it does not name keep
  // their values. Throws UserDefaultsError, leaving the store as it was.
  virtual void update(const std::vector<DefaultsChange>& changes) = 0;
};

// "$XDG_CONFIG_HOME/tolmira-support/user-defaults.json" (XDG_CONFIG_HOME
// defaults to "$HOME/.config").
std::filesystem::path defaultUserDefaultsPath();

// The store kept in `file`, a JSON object. A missing file is an empty store;
// its folder is made on the first save.
std::unique_ptr<UserDefaults> makeJsonUserDefaults(std::filesystem::path file);

}  // namespace tolmira::os

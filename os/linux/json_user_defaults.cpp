#include <nlohmann/json.hpp>
#include <system_error>

#include "os/files/atomic_file.h"
#include "os/files/config_folder.h"
#include "os/user_defaults.h"

namespace tolmira::os {
namespace {

using Json = nlohmann::ordered_json;

constexpr const char* kWhat = "settings file";

class JsonUserDefaults final : public UserDefaults {
 public:
  explicit JsonUserDefaults(std::filesystem::path file) : file_(std::move(file)) {}

  std::optional<bool> boolValue(const std::string& key) const override {
    const Json stored = load();
    const auto found = stored.find(key);
    if (found == stored.end() || !found->is_boolean()) return std::nullopt;
    return found->get<bool>();
  }

  std::optional<std::string> stringValue(const std::string& key) const override {
    const Json stored = load();
    const auto found = stored.find(key);
    if (found == stored.end() || !found->is_string()) return std::nullopt;
    return found->get<std::string>();
  }

  void update(const std::vector<DefaultsChange>& changes) override {
    Json stored = load();
    for (const auto& [key, value] : changes) {
      if (!value)
        stored.erase(key);
      else if (const bool* flag = std::get_if<bool>(&*value))
        stored[key] = *flag;
      else
        stored[key] = std::get<std::string>(*value);
    }
    std::string text;
    try {
      text = stored.dump(2) + "\n";
    } catch (const Json::exception&) {
      // Text that is not UTF-8 cannot be stored in the file.
      throw UserDefaultsError("The settings could not be saved in \"" + file_.string() +
                              "\": a value is not valid UTF-8 text.");
    }
    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    if (error) throw UserDefaultsError(fileError(kWhat, file_, "saved", error).what());
    try {
      // The owner's alone: it holds what lets the unattended agent open a
      // desktop portal session without asking.
      writePrivateFileAtomically(file_, text, kWhat);
    } catch (const FileError& failure) {
      throw UserDefaultsError(failure.what());
    }
  }

 private:
  // The whole store, read afresh: another run of the program may have changed it.
  Json load() const {
    std::optional<std::string> text;
    try {
      text = readWholeFile(file_, kWhat);
    } catch (const FileError& failure) {
      throw UserDefaultsError(failure.what());
    }
    if (!text) return Json::object();
    Json stored = Json::parse(*text, nullptr, /*allow_exceptions=*/false);
    // Never overwrite a file we cannot understand: what it holds would be lost.
    if (stored.is_discarded() || !stored.is_object())
      throw UserDefaultsError("The settings file \"" + file_.string() +
                              "\" is damaged. Repair or delete it, then try again.");
    return stored;
  }

  std::filesystem::path file_;
};

}  // namespace

std::filesystem::path defaultUserDefaultsPath() {
  return userConfigFolder() / "tolmira-support" / "user-defaults.json";
}

std::unique_ptr<UserDefaults> makeJsonUserDefaults(std::filesystem::path file) {
  return std::make_unique<JsonUserDefaults>(std::move(file));
}

}  // namespace tolmira::os

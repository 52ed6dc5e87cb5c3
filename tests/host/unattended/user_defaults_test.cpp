#include "os/user_defaults.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "os/files/atomic_file.h"
#include "tests/host/unattended/temporary_folder.h"

namespace tolmira::os {
namespace {

class JsonUserDefaultsTest : public ::testing::Test {
 protected:
  std::filesystem::path file() const { return folder.path() / "tolmira-support" / "user-defaults.json"; }
  void write(const std::string& text) {
    std::filesystem::create_directories(file().parent_path());
    std::ofstream(file(), std::ios::binary) << text;
  }
  tolmira::testing::TemporaryFolder folder;
  std::unique_ptr<UserDefaults> defaults = makeJsonUserDefaults(file());
};

TEST_F(JsonUserDefaultsTest, AMissingFileIsAnEmptyStoreAndTheFirstSaveMakesIt) {
  EXPECT_EQ(defaults->boolValue("unattendedAccessEnabled"), std::nullopt);
  EXPECT_FALSE(std::filesystem::exists(file()));
  defaults->update({{"unattendedAccessEnabled", DefaultsValue(true)},
                    {"unattendedAccessDeviceName", DefaultsValue(std::string("Front desk"))}});
  EXPECT_EQ(readWholeFile(file()),
            "{\n  \"unattendedAccessEnabled\": true,\n  \"unattendedAccessDeviceName\": \"Front desk\"\n}\n");
}

TEST_F(JsonUserDefaultsTest, ValuesKeepTheirTypeAndAnyText) {
  const std::vector<std::string> names = {
      "a, b",       "@x",          "x=y", ";z", "#q", "\"quoted\"", "back\\slash", "Ünïcødé 🖥",
      "  spaces  ", "line\nbreak", ""};
  for (const auto& name : names) {
    defaults->update({{"name", DefaultsValue(name)}});
    EXPECT_EQ(makeJsonUserDefaults(file())->stringValue("name"), name);
  }
  defaults->update({{"flag", DefaultsValue(false)}});
  EXPECT_EQ(defaults->boolValue("flag"), false);
  EXPECT_EQ(defaults->stringValue("flag"), std::nullopt) << "a true/false value is no text";
  EXPECT_EQ(defaults->boolValue("name"), std::nullopt) << "a text is no true/false value";
}

TEST_F(JsonUserDefaultsTest, ChangesKeepOtherKeysAndRemoveWhatTheyName) {
  write(R"({"other": [1, 2], "unattendedAccessEnabled": "true", "gone": 1})");
  EXPECT_EQ(defaults->boolValue("unattendedAccessEnabled"), std::nullopt) << "text \"true\" is not true";
  defaults->update({{"unattendedAccessEnabled", DefaultsValue(true)}, {"gone", std::nullopt}});
  EXPECT_EQ(readWholeFile(file()), "{\n  \"other\": [\n    1,\n    2\n  ],\n  \"unattendedAccessEnabled\": true\n}\n");
}

// The file holds the desktop portal's restore token, which opens a screen
// sharing session without asking: nobody but its owner may read it, whatever
// the umask and whatever the old file's bits were.
TEST_F(JsonUserDefaultsTest, TheFileIsTheOwnersAlone) {
  write("{}");
  std::filesystem::permissions(file(), std::filesystem::perms::all);
  const mode_t previous = ::umask(0);
  defaults->update({{"unattendedAccessPortalRestoreToken", DefaultsValue(std::string("secret"))}});
  ::umask(previous);
  struct stat status {};
  ASSERT_EQ(::stat(file().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(JsonUserDefaultsTest, EveryReadSeesTheFileAsItIsNow) {
  const auto other = makeJsonUserDefaults(file());
  EXPECT_EQ(defaults->boolValue("k"), std::nullopt);
  other->update({{"k", DefaultsValue(true)}});
  EXPECT_EQ(defaults->boolValue("k"), true);
}

TEST_F(JsonUserDefaultsTest, ADamagedFileIsReportedAndNeverOverwritten) {
  const std::vector<std::string> damaged = {"{\"unattendedAccessEnabled\": tru",
                                            "[true]",
                                            "\"text\"",
                                            "garbage",
                                            std::string("{\"a\": \"\xff\xfe\"}"),
                                            std::string("\0\1\2", 3),
                                            "{} {}"};
  for (const auto& text : damaged) {
    write(text);
    const std::string message =
        "The settings file \"" + file().string() + "\" is damaged. Repair or delete it, then try again.";
    try {
      defaults->boolValue("unattendedAccessEnabled");
      ADD_FAILURE() << "read: " << text;
    } catch (const UserDefaultsError& error) {
      EXPECT_EQ(error.what(), message);
    }
    EXPECT_THROW(defaults->update({{"unattendedAccessEnabled", DefaultsValue(true)}}), UserDefaultsError) << text;
    EXPECT_EQ(readWholeFile(file()), text);
  }
}

TEST_F(JsonUserDefaultsTest, AnUnreadableFileIsReported) {
  std::filesystem::create_directories(file());  // a folder where the file should be
  try {
    defaults->stringValue("unattendedAccessDeviceName");
    ADD_FAILURE();
  } catch (const UserDefaultsError& error) {
    EXPECT_EQ(error.what(), "The settings file \"" + file().string() + "\" could not be read: Is a directory.");
  }
  EXPECT_THROW(defaults->update({{"k", DefaultsValue(true)}}), UserDefaultsError);
}

TEST_F(JsonUserDefaultsTest, ASaveThatFailsLeavesTheOldFile) {
  write("{\"k\": false}\n");
  const auto blocked = makeJsonUserDefaults(folder.path() / "file" / "user-defaults.json");
  std::ofstream(folder.path() / "file") << "in the folder's place";
  EXPECT_THROW(blocked->update({{"k", DefaultsValue(true)}}), UserDefaultsError);
  // Text that is not UTF-8 cannot be kept in the file: refused, nothing written.
  EXPECT_THROW(defaults->update({{"k", DefaultsValue(true)}, {"name", DefaultsValue(std::string("\xff"))}}),
               UserDefaultsError);
  EXPECT_EQ(readWholeFile(file()), "{\"k\": false}\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(file().parent_path()), {}), 1) << "no temporary left";
}

TEST_F(JsonUserDefaultsTest, TheDefaultFileIsInTheUsersConfigurationFolder) {
  ::setenv("XDG_CONFIG_HOME", "/somewhere/config", 1);
  EXPECT_EQ(defaultUserDefaultsPath(), "/somewhere/config/tolmira-support/user-defaults.json");
  ::setenv("XDG_CONFIG_HOME", "relative", 1);
  ::setenv("HOME", "/home/customer", 1);
  EXPECT_EQ(defaultUserDefaultsPath(), "/home/customer/.config/tolmira-support/user-defaults.json");
}

}  // namespace
}  // namespace tolmira::os

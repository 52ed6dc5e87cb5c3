#include "os/user_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "os/bundle.h"

namespace tolmira::os {
namespace {

TEST(BundlePathTest, IsTheNearestAncestorEndingInApp) {
  struct Case {
    const char* executable;
    const char* bundle;
  };
  const Case cases[] = {
      {"/Applications/Tolmira Support.app/bin/tolmira-support", "/Applications/Tolmira Support.app"},
      {"/home/a/Applications/Utilities/T.app/bin/../bin/tolmira-support", "/home/a/Applications/Utilities/T.app"},
      {"/Outer.app/Inner.app/tolmira-support", "/Outer.app/Inner.app"},
      {"/home/a/Downloads/tolmira-support", "/home/a/Downloads"},
      {"/tolmira-support", "/"},
  };
  for (const auto& c : cases) EXPECT_EQ(bundlePathFor(c.executable), std::filesystem::path(c.bundle)) << c.executable;
}

class UserFoldersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    home_ = std::filesystem::temp_directory_path() / ("tolmira-home-" + std::to_string(::getpid()));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_ / ".config");
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
  }
  void TearDown() override { std::filesystem::remove_all(home_); }
  std::filesystem::path home_;
};

TEST_F(UserFoldersTest, DesktopIsMissingUntilTheFolderExists) {
  auto folders = makeLinuxUserFolders();
  EXPECT_EQ(folders->home(), home_);
  EXPECT_FALSE(folders->desktop());
  std::filesystem::create_directory(home_ / "Desktop");
  EXPECT_EQ(folders->desktop(), home_ / "Desktop");
}

TEST_F(UserFoldersTest, FollowsTheUsersConfiguredDesktopFolder) {
  std::filesystem::create_directory(home_ / "Schreibtisch");
  std::ofstream(home_ / ".config" / "user-dirs.dirs") << "# written by xdg-user-dirs-update\n"
                                                      << "XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\n";
  EXPECT_EQ(makeLinuxUserFolders()->desktop(), home_ / "Schreibtisch");
}

}  // namespace
}  // namespace tolmira::os

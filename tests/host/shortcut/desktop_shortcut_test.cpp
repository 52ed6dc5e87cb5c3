#include "host/shortcut/desktop_shortcut.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "os/testing/fake_desktop_basics.h"

namespace {

namespace fs = std::filesystem;
using tolmira::host::createDesktopShortcut;
using tolmira::host::ShortcutFailure;

const ShortcutFailure kDifferentItem{"shortcut_failed",
                                     "A different item named Tolmira Support already exists on the Desktop."};

// A home folder of its own with a Desktop and an installed bundle in
// ~/Applications.
struct ShortcutFixture : testing::Test {
  fs::path root;
  tolmira::os::testing::FakeBundle bundle;
  tolmira::os::testing::FakeUserFolders folders;

  ShortcutFixture() {
    std::string pattern = (fs::temp_directory_path() / "tolmira-shortcut-XXXXXX").string();
    root = mkdtemp(pattern.data());
    folders.homePath = root / "home";
    folders.desktopPath = root / "home" / "Desktop";
    fs::create_directories(*folders.desktopPath);
    install(folders.homePath / "Applications" / "Tolmira Support.app");
  }
  ~ShortcutFixture() override { fs::remove_all(root); }

  void install(const fs::path& app) {
    fs::create_directories(app / "bin");
    bundle.executablePath = app / "bin" / "tolmira-support";
  }
  fs::path shortcut() const { return *folders.desktopPath / "Tolmira Support.app"; }
  std::optional<ShortcutFailure> create() const { return createDesktopShortcut(bundle, folders); }
};

TEST_F(ShortcutFixture, CreatesALinkToTheBundleAndAcceptsItTheSecondTime) {
  EXPECT_EQ(create(), std::nullopt);
  ASSERT_TRUE(fs::is_symlink(shortcut()));
  EXPECT_EQ(fs::read_symlink(shortcut()), folders.homePath / "Applications" / "Tolmira Support.app");
  EXPECT_EQ(create(), std::nullopt);
  EXPECT_TRUE(fs::is_symlink(shortcut()));
}

TEST_F(ShortcutFixture, NestedApplicationFoldersCountAsInstalled) {
  install(folders.homePath / "Applications" / "Utilities" / "Tolmira Support.app");
  EXPECT_EQ(create(), std::nullopt);
}

TEST_F(ShortcutFixture, NotInstalledAnswersInstallFirstAndCreatesNothing) {
  const ShortcutFailure installFirst{"install_first",
                                     "Move Tolmira Support to Applications, open it there, then create the shortcut."};
  for (const fs::path& elsewhere : {root / "Downloads" / "Tolmira Support.app", root / "home" / "Applications" / "bin",
                                    root / "home" / "Applicationsx" / "Tolmira Support.app"}) {
    install(elsewhere);
    EXPECT_EQ(create(), installFirst) << elsewhere;
  }
  EXPECT_FALSE(fs::exists(fs::symlink_status(shortcut())));
}

TEST_F(ShortcutFixture, NoDesktopFolderAnswersDesktopUnavailable) {
  folders.desktopPath.reset();
  EXPECT_EQ(create(), (ShortcutFailure{"desktop_unavailable", "The Desktop folder is unavailable."}));
}

TEST_F(ShortcutFixture, AnythingElseOfThatNameIsRefusedAndLeftAlone) {
  const fs::path other = root / "other" / "Tolmira Support.app";
  fs::create_directories(other);
  fs::create_directory_symlink(other, shortcut());
  EXPECT_EQ(create(), kDifferentItem);
  EXPECT_EQ(fs::read_symlink(shortcut()), other);

  fs::remove(shortcut());
  fs::create_directory(shortcut());
  EXPECT_EQ(create(), kDifferentItem);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(shortcut())));

  fs::remove(shortcut());
  std::ofstream(shortcut()) << "not a link";
  EXPECT_EQ(create(), kDifferentItem);
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(shortcut())));
}

TEST_F(ShortcutFixture, ARelativeLinkToTheBundleIsAccepted) {
  fs::create_directory_symlink("../Applications/./Tolmira Support.app", shortcut());
  EXPECT_EQ(create(), std::nullopt);
}

TEST_F(ShortcutFixture, ADanglingLinkMakesTheCreationFailWithTheSystemsReason) {
  fs::create_directory_symlink(root / "gone.app", shortcut());
  auto failure = create();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, "shortcut_failed");
  EXPECT_EQ(failure->message, std::make_error_code(std::errc::file_exists).message() + ".");
  EXPECT_EQ(fs::read_symlink(shortcut()), root / "gone.app") << "left alone";
}

}  // namespace

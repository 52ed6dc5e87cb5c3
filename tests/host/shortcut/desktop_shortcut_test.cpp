#include "host/shortcut/desktop_shortcut.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "os/testing/fake_desktop_basics.h"

namespace {

namespace fs = std::filesystem;
using tolmira::host::createDesktopShortcut;
using tolmira::host::ShortcutFailure;

const ShortcutFailure kDifferentItem{"shortcut_failed",
                                     "A different item named Tolmira Support already exists on the Desktop."};

std::string launcherFor(const std::string& program, const std::string& bundle) {
  return "[Desktop Entry]\nType=Application\nVersion=1.0\nName=Tolmira Support\n"
         "Comment=Let a technician see and control this computer\n"
         "Exec=\"" +
         program + "\"\nIcon=" + bundle +
         "/share/icons/hicolor/scalable/apps/com.tolmira.support.svg\n"
         "Terminal=false\nCategories=Network;RemoteAccess;\nStartupNotify=true\n";
}

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

// A home folder of its own with a Desktop and an installed bundle in
// ~/Applications; the launchers marked trusted are recorded.
struct ShortcutFixture : testing::Test {
  fs::path root;
  tolmira::os::testing::FakeBundle bundle;
  tolmira::os::testing::FakeUserFolders folders;
  std::vector<fs::path> trusted;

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
  fs::path shortcut() const { return *folders.desktopPath / "Tolmira Support.desktop"; }
  std::optional<ShortcutFailure> create() {
    return createDesktopShortcut(bundle, folders, [this](const fs::path& launcher) { trusted.push_back(launcher); });
  }
};

TEST_F(ShortcutFixture, PutsAnExecutableTrustedLauncherOfTheProgramThereAndAcceptsItTheSecondTime) {
  EXPECT_EQ(create(), std::nullopt);
  const fs::path app = folders.homePath / "Applications" / "Tolmira Support.app";
  ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(shortcut())));
  EXPECT_EQ(contentsOf(shortcut()), launcherFor((app / "bin" / "tolmira-support").string(), app.string()));
  struct stat status {};
  ASSERT_EQ(::stat(shortcut().c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0755u) << "whatever the umask";
  EXPECT_EQ(trusted, std::vector<fs::path>{shortcut()});

  EXPECT_EQ(create(), std::nullopt);
  EXPECT_EQ(contentsOf(shortcut()), launcherFor((app / "bin" / "tolmira-support").string(), app.string()));
  EXPECT_EQ(trusted, (std::vector<fs::path>{shortcut(), shortcut()})) << "trusted again where it was lost";
}

TEST_F(ShortcutFixture, TheLauncherRunsExactlyTheProgramWhateverItsPathHolds) {
  const fs::path app = folders.homePath / "Applications" / "A \"q\" $HOME `x` 100% b\\s.app";
  install(app);
  EXPECT_EQ(create(), std::nullopt);
  // Quoted: " ` $ \ escaped inside the quotes, % doubled; then every
  // backslash doubled once more by the string escaping.
  const std::string program = folders.homePath.string() +
                              "/Applications/A \\\\\"q\\\\\" \\\\$HOME \\\\`x\\\\` 100%% b\\\\\\\\s.app"
                              "/bin/tolmira-support";
  const std::string icon = folders.homePath.string() + "/Applications/A \"q\" $HOME `x` 100% b\\\\s.app";
  EXPECT_EQ(contentsOf(shortcut()), launcherFor(program, icon));
}

TEST_F(ShortcutFixture, NestedApplicationFoldersPackagesAndALinkedHomeCountAsInstalled) {
  // Where the Debian package installs it.
  bundle.executablePath = "/usr/lib/tolmira-support/Tolmira Support.app/bin/tolmira-support";
  EXPECT_EQ(create(), std::nullopt);
  fs::remove(shortcut());

  install(folders.homePath / "Applications" / "Utilities" / "Tolmira Support.app");
  EXPECT_EQ(create(), std::nullopt);

  // $HOME is a link to the real home; the program's path is reported with
  // links resolved.
  fs::remove(shortcut());
  fs::create_directory_symlink(folders.homePath, root / "linked-home");
  folders.homePath = root / "linked-home";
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
  EXPECT_TRUE(trusted.empty());
}

TEST_F(ShortcutFixture, NoDesktopFolderAnswersDesktopUnavailable) {
  folders.desktopPath.reset();
  EXPECT_EQ(create(), (ShortcutFailure{"desktop_unavailable", "The Desktop folder is unavailable."}));
}

TEST_F(ShortcutFixture, AnythingElseOfThatNameIsRefusedAndLeftAlone) {
  // Another copy's launcher.
  std::ofstream(shortcut()) << launcherFor("/opt/other/bin/tolmira-support", "/opt/other");
  EXPECT_EQ(create(), kDifferentItem);
  EXPECT_EQ(contentsOf(shortcut()), launcherFor("/opt/other/bin/tolmira-support", "/opt/other"));

  fs::remove(shortcut());
  fs::create_directory(shortcut());
  EXPECT_EQ(create(), kDifferentItem);
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(shortcut())));

  fs::remove(shortcut());
  const fs::path other = root / "other.desktop";
  std::ofstream(other) << "[Desktop Entry]\n";
  fs::create_symlink(other, shortcut());
  EXPECT_EQ(create(), kDifferentItem);
  EXPECT_EQ(fs::read_symlink(shortcut()), other);
  EXPECT_TRUE(trusted.empty());
}

TEST_F(ShortcutFixture, ADanglingLinkMakesTheCreationFailWithTheSystemsReason) {
  fs::create_symlink(root / "gone.desktop", shortcut());
  auto failure = create();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->code, "shortcut_failed");
  EXPECT_EQ(failure->message, std::make_error_code(std::errc::file_exists).message() + ".");
  EXPECT_EQ(fs::read_symlink(shortcut()), root / "gone.desktop") << "left alone";
}

}  // namespace

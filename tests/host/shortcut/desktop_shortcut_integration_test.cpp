// The desktop shortcut with the real bundle and folder services: the program
// copied into "~/Applications/Tolmira Support.app" of a temporary HOME puts
// its link on that HOME's Desktop, and a second run accepts it.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

std::string run(const fs::path& program, const fs::path& home) {
  const std::string command = "env HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / ".config").string() +
                              "' '" + program.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pipe) pclose(pipe);
  return output;
}

TEST(DesktopShortcutIntegration, TheInstalledProgramPutsItsLinkOnTheDesktopOnce) {
  std::string pattern = (fs::temp_directory_path() / "tolmira-home-XXXXXX").string();
  const fs::path home = mkdtemp(pattern.data());
  const fs::path bundle = home / "Applications" / "Tolmira Support.app";
  fs::create_directories(bundle / "bin");
  fs::create_directories(home / "Desktop");
  fs::copy_file(TOLMIRA_SHORTCUT_PROBE, bundle / "bin" / "tolmira-support");
  fs::permissions(bundle / "bin" / "tolmira-support", fs::perms::owner_all);

  EXPECT_EQ(run(bundle / "bin" / "tolmira-support", home), "ok\n");
  const fs::path link = home / "Desktop" / "Tolmira Support.app";
  ASSERT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), bundle);
  EXPECT_EQ(run(bundle / "bin" / "tolmira-support", home), "ok\n") << "the second run accepts the link";

  // The same program outside Applications is not installed.
  fs::copy_file(TOLMIRA_SHORTCUT_PROBE, home / "tolmira-support");
  EXPECT_EQ(run(home / "tolmira-support", home),
            "install_first: Move Tolmira Support to Applications, open it there, then create the shortcut.\n");
  fs::remove_all(home);
}

}  // namespace

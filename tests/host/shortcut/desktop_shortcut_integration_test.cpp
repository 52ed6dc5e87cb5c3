// The desktop shortcut with the real bundle, folder and trust services: the
// program copied into "~/Applications/Tolmira Support.app" of a temporary
// HOME puts its launcher on that HOME's Desktop and has gio mark it trusted,
// and a second run accepts it. A recording gio stands first on PATH, since
// the metadata store it writes to belongs to a running desktop.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCryptographicHash>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

std::string contentsOf(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string run(const fs::path& program, const fs::path& home, const std::string& path) {
  const std::string command = "env HOME='" + home.string() + "' XDG_CONFIG_HOME='" + (home / ".config").string() +
                              "' PATH='" + path + "' '" + program.string() + "'";
  FILE* pipe = popen(command.c_str(), "r");
  std::string output;
  char buffer[512];
  while (pipe && fgets(buffer, sizeof buffer, pipe)) output += buffer;
  if (pipe) pclose(pipe);
  return output;
}

TEST(DesktopShortcutIntegration, TheInstalledProgramPutsATrustedLauncherOnTheDesktopOnce) {
  std::string pattern = (fs::temp_directory_path() / "tolmira-home-XXXXXX").string();
  const fs::path home = mkdtemp(pattern.data());
  const fs::path bundle = home / "Applications" / "Tolmira Support.app";
  fs::create_directories(bundle / "bin");
  fs::create_directories(home / "Desktop");
  fs::copy_file(TOLMIRA_SHORTCUT_PROBE, bundle / "bin" / "tolmira-support");
  fs::permissions(bundle / "bin" / "tolmira-support", fs::perms::owner_all);
  const fs::path tools = home / "tools";
  fs::create_directories(tools);
  std::ofstream(tools / "gio") << "#!/bin/sh\nprintf '%s|' \"$@\" >> '" << (home / "gio-calls").string()
                               << "'\necho >> '" << (home / "gio-calls").string() << "'\n";
  fs::permissions(tools / "gio", fs::perms::owner_all);

  EXPECT_EQ(run(bundle / "bin" / "tolmira-support", home, tools.string()), "ok\n");
  const fs::path launcher = home / "Desktop" / "Tolmira Support.desktop";
  ASSERT_TRUE(fs::is_regular_file(launcher));
  const std::string text = contentsOf(launcher);
  EXPECT_NE(text.find("\nExec=\"" + (bundle / "bin" / "tolmira-support").string() + "\"\n"), std::string::npos) << text;
  struct stat status {};
  ASSERT_EQ(::stat(launcher.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0755u);
  const std::string checksum =
      QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256).toHex().toStdString();
  const std::string marks = "set|" + launcher.string() + "|metadata::trusted|true|\nset|-t|string|" +
                            launcher.string() + "|metadata::xfce-exe-checksum|" + checksum + "|\n";
  EXPECT_EQ(contentsOf(home / "gio-calls"), marks);

  EXPECT_EQ(run(bundle / "bin" / "tolmira-support", home, tools.string()), "ok\n")
      << "the second run accepts the launcher";
  EXPECT_EQ(contentsOf(launcher), text);

  // Without gio the launcher is still made.
  fs::remove(launcher);
  fs::remove(tools / "gio");
  EXPECT_EQ(run(bundle / "bin" / "tolmira-support", home, (home / "nothing").string()), "ok\n");
  EXPECT_TRUE(fs::is_regular_file(launcher));

  // The same program outside Applications is not installed.
  fs::copy_file(TOLMIRA_SHORTCUT_PROBE, home / "tolmira-support");
  EXPECT_EQ(run(home / "tolmira-support", home, tools.string()),
            "install_first: Move Tolmira Support to Applications, open it there, then create the shortcut.\n");
  fs::remove_all(home);
}

}  // namespace

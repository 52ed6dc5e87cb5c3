// The launchctl helper program against a stand-in systemctl that records its
// calls: the service file it writes, the systemctl calls it makes, and what
// it refuses. Also the installed program using the helper from its bundle.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "tests/host/unattended/installed_bundle_home.h"
#include "tests/host/unattended/text_file.h"
#include "tests/support/private_x_server.h"

namespace tolmira::testing {
namespace {

constexpr const char* kUnit = "com.tolmira.support.unattended.service";

class LaunchctlHelperTest : public ::testing::Test {
 protected:
  LaunchctlHelperTest() {
    std::filesystem::create_directories(folder.path() / "bin");
    // systemctl records "[arg]…" per call and fails for a verb named in fail-<verb>.
    std::ofstream(folder.path() / "bin" / "systemctl")
        << "#!/bin/sh\nline=''\nfor a; do line=\"$line[$a]\"; done\n"
           "printf '%s\\n' \"$line\" >> '"
        << (folder.path() / "systemctl-calls").string()
        << "'\n"
           "[ -e '"
        << folder.path().string() << "/fail-'\"$2\" ] && exit 1\nexit 0\n";
    std::filesystem::permissions(folder.path() / "bin" / "systemctl", std::filesystem::perms::owner_all);
    plist = folder.path() / "agent.plist";
    std::ofstream(plist) << R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict>
  <key>Label</key><string>com.tolmira.support.unattended</string>
  <key>ProgramArguments</key><array><string>/home/a/Applications/T S.app/bin/tolmira-support</string><string>--unattended</string></array>
  <key>RunAtLoad</key><true/><key>KeepAlive</key><true/>
  <key>ProcessType</key><string>Interactive</string><key>LimitLoadToSessionType</key><string>Aqua</string>
</dict></plist>
)";
  }

  struct Result {
    int status;
    std::string calls;
  };
  Result launchctl(const QStringList& arguments) {
    std::filesystem::remove(folder.path() / "systemctl-calls");
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH",
                       QString::fromStdString((folder.path() / "bin").string()) + ":" + environment.value("PATH"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder.path() / "config").string()));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOLMIRA_BUILD_DIR "/bin/launchctl"), arguments);
    EXPECT_TRUE(process.waitForFinished(30'000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            readTextFile(folder.path() / "systemctl-calls").value_or("")};
  }
  std::filesystem::path unitFile() const { return folder.path() / "config" / "systemd" / "user" / kUnit; }
  QString domain() const { return "gui/" + QString::number(::getuid()); }
  QString path() const { return QString::fromStdString(plist.string()); }

  TemporaryFolder folder;
  std::filesystem::path plist;
};

TEST_F(LaunchctlHelperTest, BootstrapInstallsEnablesAndStartsTheServiceAndBootoutTakesItAway) {
  const auto bootstrap = launchctl({"bootstrap", domain(), path()});
  EXPECT_EQ(bootstrap.status, 0);
  EXPECT_EQ(bootstrap.calls,
            std::string("[--user][daemon-reload]\n[--user][enable][") + kUnit + "]\n[--user][start][" + kUnit + "]\n");
  const auto unit = readTextFile(unitFile());
  ASSERT_TRUE(unit);
  EXPECT_NE(unit->find("ExecStart=\"/home/a/Applications/T S.app/bin/tolmira-support\" \"--unattended\"\n"),
            std::string::npos);
  EXPECT_NE(unit->find("Restart=always\n"), std::string::npos);
  EXPECT_NE(unit->find("WantedBy=graphical-session.target\n"), std::string::npos);

  const auto again = launchctl({"bootstrap", domain(), path()});
  EXPECT_NE(again.status, 0) << "already loaded";
  EXPECT_EQ(again.calls, "");

  const auto bootout = launchctl({"bootout", domain(), path()});
  EXPECT_EQ(bootout.status, 0);
  EXPECT_EQ(bootout.calls, std::string("[--user][disable][--now][") + kUnit + "]\n[--user][reset-failed][" + kUnit +
                               "]\n[--user][daemon-reload]\n");
  EXPECT_FALSE(std::filesystem::exists(unitFile()));
  const auto nothingLoaded = launchctl({"bootout", domain(), path()});
  EXPECT_NE(nothingLoaded.status, 0);
  EXPECT_EQ(nothingLoaded.calls, "");
}

TEST_F(LaunchctlHelperTest, AServiceThatCannotStartIsTakenAwayAgain) {
  std::ofstream(folder.path() / "fail-start") << "";
  const auto bootstrap = launchctl({"bootstrap", domain(), path()});
  EXPECT_NE(bootstrap.status, 0);
  EXPECT_EQ(bootstrap.calls, std::string("[--user][daemon-reload]\n[--user][enable][") + kUnit + "]\n[--user][start][" +
                                 kUnit + "]\n[--user][disable][" + kUnit + "]\n[--user][daemon-reload]\n");
  EXPECT_FALSE(std::filesystem::exists(unitFile()));
}

TEST_F(LaunchctlHelperTest, EverythingElseFailsWithoutTouchingTheServiceManager) {
  std::ofstream(folder.path() / "broken.plist") << "<plist><dict><key>Label</key></dict></plist>";
  const QString broken = QString::fromStdString((folder.path() / "broken.plist").string());
  const QString otherUser = "gui/" + QString::number(::getuid() + 1);
  const std::vector<QStringList> refused = {
      {},
      {"list"},
      {"load", path()},
      {"kickstart", domain() + "/com.tolmira.support.unattended"},
      {"bootstrap", domain()},
      {"bootstrap", domain(), path(), "extra"},
      {"bootstrap", otherUser, path()},
      {"bootstrap", "user/" + QString::number(::getuid()), path()},
      {"bootstrap", domain(), QString::fromStdString((folder.path() / "missing.plist").string())},
      {"bootstrap", domain(), broken},
      {"bootout", domain(), broken},
      {"BOOTSTRAP", domain(), path()},
  };
  for (const auto& arguments : refused) {
    const auto result = launchctl(arguments);
    EXPECT_NE(result.status, 0) << arguments.join(' ').toStdString();
    EXPECT_EQ(result.calls, "") << arguments.join(' ').toStdString();
  }
  EXPECT_FALSE(std::filesystem::exists(unitFile()));
}

// The program installs and removes unattended access through the helper in
// its own bundle: the per-user setup without root.
TEST(InstalledLaunchctlHelperTest, TheProgramRegistersItsLoginItemThroughTheBundledHelper) {
  const auto display = PrivateXServer::start({});
  InstalledBundleHome bundle;
  const auto stub = bundle.home() / "stub";
  std::filesystem::create_directories(stub);
  std::ofstream(stub / "systemctl") << "#!/bin/sh\nfor a; do printf '[%s]' \"$a\"; done >> '"
                                    << (bundle.home() / "systemctl-calls").string() << "'\necho >> '"
                                    << (bundle.home() / "systemctl-calls").string() << "'\n";
  std::filesystem::permissions(stub / "systemctl", std::filesystem::perms::owner_all);
  // The setting a per-user install writes once, instead of an environment variable.
  std::filesystem::create_directories(bundle.home() / ".config" / "tolmira-support");
  std::ofstream(bundle.home() / ".config" / "tolmira-support" / "host.ini")
      << "launchctl_program=" << bundle.bundledLaunchctl().string() << "\n";
  auto environment = bundle.environment(display->display());
  environment.remove("TOLMIRA_LAUNCHCTL");
  environment.insert("PATH", QString::fromStdString(stub.string()) + ":" + environment.value("PATH"));

  const auto install = bundle.run({"--install-unattended", "--name", "Desk"}, environment);
  EXPECT_EQ(install.status, 0) << install.error.toStdString();
  const auto unitFile = bundle.home() / ".config" / "systemd" / "user" / kUnit;
  const auto unit = readTextFile(unitFile);
  ASSERT_TRUE(unit);
  EXPECT_NE(unit->find("ExecStart=\"" + bundle.program().string() + "\" \"--unattended\"\n"), std::string::npos)
      << *unit;
  const auto remove = bundle.run({"--remove-unattended"}, environment);
  EXPECT_EQ(remove.status, 0);
  EXPECT_FALSE(std::filesystem::exists(unitFile));
  EXPECT_EQ(readTextFile(bundle.home() / "systemctl-calls"),
            std::string("[--user][daemon-reload]\n[--user][enable][") + kUnit + "]\n[--user][start][" + kUnit +
                "]\n[--user][disable][--now][" + kUnit + "]\n[--user][reset-failed][" + kUnit +
                "]\n[--user][daemon-reload]\n");
}

}  // namespace
}  // namespace tolmira::testing

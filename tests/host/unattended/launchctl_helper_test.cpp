// The launchctl helper program against a stand-in systemctl that records its
// calls: the service file it writes, the systemctl calls it makes, and what
// it refuses. Also the installed program using the helper from its bundle.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "tests/host/unattended/exec_line.h"
#include "tests/host/unattended/installed_bundle_home.h"
#include "tests/host/unattended/text_file.h"
#include "tests/support/xvfb_server.h"

namespace tolmira::testing {
namespace {

constexpr const char* kUnit = "com.tolmira.support.unattended.service";
constexpr const char* kEntry = "com.tolmira.support.unattended.desktop";
// The question that tells a session started by systemd from one that is not.
constexpr const char* kIsActive = "[--user][is-active][--quiet][graphical-session.target]\n";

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
  QProcessEnvironment environment() const {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("PATH",
                       QString::fromStdString((folder.path() / "bin").string()) + ":" + environment.value("PATH"));
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((folder.path() / "config").string()));
    environment.remove("DISPLAY");
    return environment;
  }
  Result launchctl(const QStringList& arguments) {
    std::filesystem::remove(folder.path() / "systemctl-calls");
    const QProcessEnvironment environment = this->environment();
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral(TOLMIRA_BUILD_DIR "/bin/launchctl"), arguments);
    EXPECT_TRUE(process.waitForFinished(30'000));
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            readTextFile(folder.path() / "systemctl-calls").value_or("")};
  }
  std::filesystem::path unitFile() const { return folder.path() / "config" / "systemd" / "user" / kUnit; }
  std::filesystem::path entryFile() const { return folder.path() / "config" / "autostart" / kEntry; }
  std::filesystem::path runs() const { return folder.path() / "runs"; }

  // A session whose desktop does not start systemd's graphical target.
  void withoutGraphicalTarget() const { std::ofstream(folder.path() / "fail-is-active") << ""; }
  // The login item of a program that is this shell script.
  void agentRunning(const std::string& script, bool runAtLoad) {
    const auto program = folder.path() / "the agent's program";
    std::ofstream(program) << "#!/bin/sh\necho $$ >> '" << runs().string() << "'\n" << script;
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    std::ofstream(plist)
        << "<plist version=\"1.0\"><dict><key>Label</key><string>com.tolmira.support.unattended</string>"
           "<key>ProgramArguments</key><array><string>"
        << program.string() << "</string><string>--unattended</string></array><key>RunAtLoad</key>"
        << (runAtLoad ? "<true/>" : "<false/>")
        << "<key>KeepAlive</key><true/><key>LimitLoadToSessionType</key><string>Aqua</string>"
           "</dict></plist>\n";
  }
  std::vector<std::string> runLines() const {
    std::vector<std::string> lines;
    std::istringstream text(readTextFile(runs()).value_or(""));
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  // Waits (up to 20 s) until `done` holds.
  template <typename Done>
  static bool eventually(Done done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // The command the autostart entry runs, as the desktop reads it.
  QStringList entryCommand() const {
    const auto entry = readTextFile(entryFile());
    const auto exec = entry ? entryValue(*entry, "Exec") : std::nullopt;
    QStringList command;
    if (exec)
      for (const auto& argument : execArguments(*exec)) command << QString::fromStdString(argument);
    return command;
  }
  QString domain() const { return "gui/" + QString::number(::getuid()); }
  QString path() const { return QString::fromStdString(plist.string()); }

  TemporaryFolder folder;
  std::filesystem::path plist;
};

TEST_F(LaunchctlHelperTest, BootstrapInstallsEnablesAndStartsTheServiceAndBootoutTakesItAway) {
  const auto bootstrap = launchctl({"bootstrap", domain(), path()});
  EXPECT_EQ(bootstrap.status, 0);
  EXPECT_EQ(bootstrap.calls, std::string(kIsActive) + "[--user][daemon-reload]\n[--user][enable][" + kUnit +
                                 "]\n[--user][start][" + kUnit + "]\n");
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
  EXPECT_EQ(bootstrap.calls, std::string(kIsActive) + "[--user][daemon-reload]\n[--user][enable][" + kUnit +
                                 "]\n[--user][start][" + kUnit + "]\n[--user][disable][" + kUnit +
                                 "]\n[--user][daemon-reload]\n");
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

TEST_F(LaunchctlHelperTest, WithoutTheGraphicalTargetTheAgentBecomesAnAutostartEntryStartedAtOnceAndEndedByBootout) {
  withoutGraphicalTarget();
  agentRunning("exec /bin/sleep 1000\n", true);
  const auto bootstrap = launchctl({"bootstrap", domain(), path()});
  EXPECT_EQ(bootstrap.status, 0);
  EXPECT_EQ(bootstrap.calls, kIsActive) << "no service";
  EXPECT_FALSE(std::filesystem::exists(unitFile()));
  const QStringList command = entryCommand();
  ASSERT_EQ(command.size(), 6) << command.join('|').toStdString();
  EXPECT_EQ(command[0], "/bin/sh");
  EXPECT_EQ(command.mid(3),
            (QStringList{"com.tolmira.support.unattended",
                         QString::fromStdString((folder.path() / "the agent's program").string()), "--unattended"}));
  ASSERT_TRUE(eventually([&] { return runLines().size() == 1; })) << "started at load";
  const pid_t program = std::stoi(runLines().front());

  const auto again = launchctl({"bootstrap", domain(), path()});
  EXPECT_NE(again.status, 0) << "already loaded";
  EXPECT_EQ(again.calls, "");

  const auto bootout = launchctl({"bootout", domain(), path()});
  EXPECT_EQ(bootout.status, 0);
  EXPECT_EQ(bootout.calls, "") << "no service to stop";
  EXPECT_FALSE(std::filesystem::exists(entryFile()));
  EXPECT_TRUE(eventually([&] { return ::kill(program, 0) != 0; })) << "the running program ended with its loop";
  EXPECT_EQ(runLines().size(), 1u) << "and not started again";
  EXPECT_NE(launchctl({"bootout", domain(), path()}).status, 0) << "nothing loaded";
}

// The loop the entry runs, started as the desktop starts it: the program
// comes back after it exits, until it refuses to run (status 2). The
// 10-second pause is a stand-in sleep that returns at once.
TEST_F(LaunchctlHelperTest, TheAutostartLoopStartsTheProgramAgainUntilItRefusesToRun) {
  withoutGraphicalTarget();
  agentRunning("[ $(wc -l < '" + runs().string() + "') -ge 3 ] && exit 2\nexit 1\n", false);
  std::ofstream(folder.path() / "bin" / "sleep")
      << "#!/bin/sh\necho \"$@\" >> '" << (folder.path() / "pauses").string() << "'\n";
  std::filesystem::permissions(folder.path() / "bin" / "sleep", std::filesystem::perms::owner_all);
  ASSERT_EQ(launchctl({"bootstrap", domain(), path()}).status, 0);
  EXPECT_TRUE(runLines().empty()) << "not RunAtLoad";

  const QStringList command = entryCommand();
  ASSERT_FALSE(command.isEmpty());
  QProcess loop;
  loop.setProcessEnvironment(environment());
  loop.start(command.front(), command.mid(1));
  ASSERT_TRUE(loop.waitForFinished(30'000));
  EXPECT_EQ(loop.exitCode(), 2);
  EXPECT_EQ(runLines().size(), 3u);
  EXPECT_EQ(readTextFile(folder.path() / "pauses"), "10\n10\n");
}

// At logout the X server goes: the loop stops instead of starting the
// program again and again without a display.
TEST_F(LaunchctlHelperTest, TheAutostartLoopEndsWithTheSessionsDisplay) {
  withoutGraphicalTarget();
  agentRunning("while [ ! -e '" + (folder.path() / "go").string() + "' ]; do /bin/sleep 0.02; done\nexit 1\n", false);
  ASSERT_EQ(launchctl({"bootstrap", domain(), path()}).status, 0);
  auto display = std::make_unique<XvfbServer>(XvfbServer::Options{});
  QProcessEnvironment environment = this->environment();
  environment.insert("DISPLAY", QString::fromStdString(display->display()));
  const QStringList command = entryCommand();
  ASSERT_FALSE(command.isEmpty());
  QProcess loop;
  loop.setProcessEnvironment(environment);
  loop.start(command.front(), command.mid(1));
  ASSERT_TRUE(eventually([&] { return runLines().size() == 1; }));
  display.reset();
  std::ofstream(folder.path() / "go") << "";
  ASSERT_TRUE(loop.waitForFinished(30'000));
  EXPECT_EQ(loop.exitCode(), 0);
  EXPECT_EQ(runLines().size(), 1u);
}

// The program installs and removes unattended access through the helper in
// its own bundle: the per-user setup without root.
TEST(InstalledLaunchctlHelperTest, TheProgramRegistersItsLoginItemThroughTheBundledHelper) {
  const auto display = std::make_unique<XvfbServer>(XvfbServer::Options{});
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
            std::string("[--user][is-active][--quiet][graphical-session.target]\n[--user][daemon-reload]\n"
                        "[--user][enable][") +
                kUnit + "]\n[--user][start][" + kUnit + "]\n[--user][disable][--now][" + kUnit +
                "]\n[--user][reset-failed][" + kUnit + "]\n[--user][daemon-reload]\n");
}

}  // namespace
}  // namespace tolmira::testing

// The installed program on the command line, in a throwaway home: exact
// bytes on standard output and standard error, exit statuses, and the files
// and registrations each command leaves behind.

#include <gtest/gtest.h>

#include <fstream>

#include "tests/host/unattended/installed_bundle_home.h"
#include "tests/host/unattended/text_file.h"
#include "tests/support/xvfb_server.h"

namespace tolmira::testing {
namespace {

const std::string kHelp =
    "Tolmira unattended commands:\n  --install-unattended [--name \"My device\"]\n"
    "  --status-unattended\n  --remove-unattended\n";
const std::string kDisabled = "Tolmira unattended access is disabled.\n";
const std::string kRemoved = "Tolmira unattended access is disabled for this Mac account.\n";
const std::string kNotEnabled = "Tolmira unattended access is not enabled. Run --install-unattended first.\n";

std::string installed(const std::string& name) {
  return "Tolmira unattended access is enabled for \"" + name + "\" and will start at login.\n";
}
std::string enabled(const std::string& name) { return "Tolmira unattended access is enabled for \"" + name + "\".\n"; }
std::string failed(const std::string& description) { return "Tolmira unattended access error: " + description + "\n"; }

class CommandLineTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { display_ = new XvfbServer(XvfbServer::Options{}); }
  static void TearDownTestSuite() {
    delete display_;
    display_ = nullptr;
  }

  // Runs the installed program on the private display; checks nothing.
  InstalledBundleHome::Result run(const QStringList& arguments) const {
    return bundle.run(arguments, bundle.environment(display_->display()));
  }
  // Runs it and expects exactly these bytes and this status.
  void expectRun(const QStringList& arguments, int status, const std::string& output, const std::string& error = {}) {
    const auto result = run(arguments);
    EXPECT_EQ(result.status, status) << arguments.join(' ').toStdString();
    EXPECT_EQ(result.output.toStdString(), output) << arguments.join(' ').toStdString();
    EXPECT_EQ(result.error.toStdString(), error) << arguments.join(' ').toStdString();
  }
  std::string call(const std::string& verb) const {
    return "[" + verb + "][gui/" + std::to_string(::getuid()) + "][" + bundle.agentFile().string() + "]\n";
  }

  static XvfbServer* display_;
  InstalledBundleHome bundle;
};

XvfbServer* CommandLineTest::display_ = nullptr;

TEST_F(CommandLineTest, HelpStatusAndRemoveNeedNoDisplay) {
  const auto environment = bundle.environment(std::nullopt);
  const auto help = bundle.run({"--help-unattended"}, environment);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.output.size(), 117);
  EXPECT_EQ(help.output.toStdString(), kHelp);
  EXPECT_EQ(help.error, "");
  const auto status = bundle.run({"--status-unattended"}, environment);
  EXPECT_EQ(std::make_pair(status.status, status.output.toStdString()), std::make_pair(0, kDisabled));
  const auto remove = bundle.run({"--remove-unattended"}, environment);
  EXPECT_EQ(std::make_pair(remove.status, remove.output.toStdString()), std::make_pair(0, kRemoved));
  EXPECT_EQ(remove.error, "");
  EXPECT_EQ(bundle.launchctlCalls(), call("bootout"));
}

TEST_F(CommandLineTest, InstallStatusAndRemoveLeaveTheRightFilesAndRegistrations) {
  expectRun({"--install-unattended", "--name", "  Front \t  desk \n"}, 0, installed("Front desk"));
  const auto agent = readTextFile(bundle.agentFile());
  ASSERT_TRUE(agent);
  EXPECT_NE(agent->find("\t<array>\n\t\t<string>" + bundle.program().string() +
                        "</string>\n\t\t<string>--unattended</string>\n\t</array>\n"),
            std::string::npos)
      << *agent;
  EXPECT_EQ(bundle.registeredAgent(), agent);
  EXPECT_EQ(readTextFile(bundle.settingsFile()),
            "{\n  \"unattendedAccessEnabled\": true,\n  \"unattendedAccessDeviceName\": \"Front desk\"\n}\n");
  EXPECT_EQ(bundle.launchctlCalls(), call("bootout") + call("bootstrap"));

  expectRun({"--status-unattended"}, 0, enabled("Front desk"));
  expectRun({"--remove-unattended"}, 0, kRemoved);
  EXPECT_FALSE(std::filesystem::exists(bundle.agentFile()));
  EXPECT_FALSE(bundle.registeredAgent());
  EXPECT_EQ(readTextFile(bundle.settingsFile()), "{}\n");
  expectRun({"--status-unattended"}, 0, kDisabled);
}

TEST_F(CommandLineTest, NamesAndTheirParsing) {
  struct Case {
    QStringList arguments;
    std::string name;
  };
  const std::string e = "e\xCC\x81";  // one character, two code points, three bytes
  std::string eighty, eightyOne;
  for (int i = 0; i < 80; ++i) eighty += e;
  eightyOne = eighty + e;
  const Case cases[] = {
      {{"--install-unattended", "--name=" + QString(10000, u'n')}, std::string(80, 'n')},
      {{"--install-unattended", "--name", QString::fromStdString(eightyOne + " tail")}, eighty},
      {{"--install-unattended", "--name", "--status-unattended"}, "--status-unattended"},
      {{"--install-unattended", "--name=A", "--name", "B"}, "A"},
      {{"--install-unattended", "--install-unattended", "--name", "Twice", "--bogus"}, "Twice"},
      {{"--remove-unattended", "--name", "Desk", "--install-unattended"}, "Desk"},
      {{"--status-unattended", "--install-unattended", "--name", "Order"}, "Order"},
  };
  for (const auto& c : cases) {
    expectRun(c.arguments, 0, installed(c.name));
    expectRun({"--status-unattended"}, 0, enabled(c.name));
  }
}

TEST_F(CommandLineTest, EmptyNamesFallBackToTheComputerName) {
  const auto result = run({"--install-unattended", "--name="});
  ASSERT_EQ(result.status, 0) << result.error.toStdString();
  const std::string text = result.output.toStdString();
  const std::string prefix = "Tolmira unattended access is enabled for \"";
  ASSERT_EQ(text.rfind(prefix, 0), 0u) << text;
  const std::string name = text.substr(prefix.size(), text.find('"', prefix.size()) - prefix.size());
  EXPECT_FALSE(name.empty());
  expectRun({"--install-unattended", "--name"}, 0, installed(name));
}

TEST_F(CommandLineTest, AFailedBootstrapRestoresTheOldFileNameAndRegistration) {
  expectRun({"--install-unattended", "--name", "Old desk"}, 0, installed("Old desk"));
  const auto oldAgent = readTextFile(bundle.agentFile());
  const auto oldSettings = readTextFile(bundle.settingsFile());
  // Edited by hand since, so that a rewrite would show.
  std::ofstream(bundle.agentFile(), std::ios::app) << "<!-- kept -->\n";
  const auto keptAgent = readTextFile(bundle.agentFile());
  bundle.setLaunchctlStatus("bootstrap", 5);

  expectRun({"--install-unattended", "--name", "New desk"}, 1, "",
            failed("macOS could not register the login startup item."));
  EXPECT_EQ(readTextFile(bundle.agentFile()), keptAgent);
  EXPECT_EQ(readTextFile(bundle.settingsFile()), oldSettings);
  EXPECT_EQ(bundle.launchctlCalls(), call("bootout") + call("bootstrap") + call("bootout") + call("bootstrap") +
                                         call("bootout") + call("bootstrap"));
  bundle.setLaunchctlStatus("bootstrap", 0);
  expectRun({"--status-unattended"}, 0, enabled("Old desk"));
  EXPECT_NE(oldAgent, keptAgent);
}

TEST_F(CommandLineTest, TheOldRegistrationComesBackAfterAFailedReinstall) {
  expectRun({"--install-unattended", "--name", "Old desk"}, 0, installed("Old desk"));
  const auto registered = bundle.registeredAgent();
  ASSERT_TRUE(registered);
  // Only the new agent's bootstrap fails; bringing back the old one works:
  // a wrapper fails the first bootstrap it sees and hands the rest to the recorder.
  const std::string failOnce = (bundle.home() / "failed-once").string();
  const auto wrapper = bundle.home() / "fail-first-bootstrap";
  std::ofstream(wrapper) << "#!/bin/sh\nif [ \"$1\" = bootstrap ] && [ ! -e '" << failOnce << "' ]; then touch '"
                         << failOnce << "'; exit 5; fi\nexec '" << bundle.launchctl().string() << "' \"$@\"\n";
  std::filesystem::permissions(wrapper, std::filesystem::perms::owner_all);
  auto environment = bundle.environment(display_->display());
  environment.insert("TOLMIRA_LAUNCHCTL", QString::fromStdString(wrapper.string()));

  const auto result = bundle.run({"--install-unattended", "--name", "New desk"}, environment);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.error.toStdString(), failed("macOS could not register the login startup item."));
  EXPECT_EQ(bundle.registeredAgent(), registered) << "the old agent is registered again";
  expectRun({"--status-unattended"}, 0, enabled("Old desk"));
}

TEST_F(CommandLineTest, AMissingOrHangingLaunchctlIsReportedAndNothingIsLeftHalfDone) {
  auto environment = bundle.environment(display_->display());
  environment.insert("TOLMIRA_LAUNCHCTL", QString::fromStdString((bundle.home() / "no-launchctl").string()));
  const auto missing = bundle.run({"--install-unattended", "--name", "Desk"}, environment);
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.error.toStdString(), failed("The program \"" + (bundle.home() / "no-launchctl").string() +
                                                "\" could not be started: No such file or directory."));
  EXPECT_FALSE(std::filesystem::exists(bundle.agentFile()));
  expectRun({"--status-unattended"}, 0, kDisabled);

  bundle.makeLaunchctlHang("bootstrap");
  environment = bundle.environment(display_->display());
  environment.insert("TOLMIRA_LAUNCHCTL_TIME_LIMIT", "0.5");
  const auto hanging = bundle.run({"--install-unattended", "--name", "Desk"}, environment);
  EXPECT_EQ(hanging.status, 1);
  EXPECT_EQ(hanging.error.toStdString(), failed("The program \"" + bundle.launchctl().string() +
                                                "\" did not finish within 0.5 seconds and was stopped."));
  EXPECT_FALSE(std::filesystem::exists(bundle.agentFile()));
  expectRun({"--status-unattended"}, 0, kDisabled);
}

TEST_F(CommandLineTest, AnUnwritableLaunchAgentsFolderIsReported) {
  std::ofstream(bundle.home() / "Library") << "a file in the folder's place";
  expectRun({"--install-unattended", "--name", "Desk"}, 1, "",
            failed("The folder \"" + (bundle.home() / "Library/LaunchAgents").string() +
                   "\" could not be created: Not a directory."));
  expectRun({"--status-unattended"}, 0, kDisabled);
  EXPECT_EQ(bundle.launchctlCalls(), "");
}

TEST_F(CommandLineTest, DamagedOrUnreadableSettingsAreReportedAndKept) {
  std::filesystem::create_directories(bundle.settingsFile().parent_path());
  const std::string damaged = "{\"unattendedAccessEnabled\": true, \"unattendedAccessDeviceName\": \"De";
  std::ofstream(bundle.settingsFile()) << damaged;
  const std::string line = failed("The settings file \"" + bundle.settingsFile().string() +
                                  "\" is damaged. Repair or delete it, then try again.");
  for (const char* command : {"--install-unattended", "--status-unattended"})
    expectRun({command, "--name", "Desk"}, 1, "", line);
  expectRun({"--unattended"}, 2, "", kNotEnabled);
  EXPECT_EQ(readTextFile(bundle.settingsFile()), damaged);
  EXPECT_FALSE(std::filesystem::exists(bundle.agentFile()));
  EXPECT_EQ(bundle.launchctlCalls(), "");

  // A login item left from before the damage would be refused at every
  // start: remove still takes it away, and keeps the damaged file.
  std::filesystem::create_directories(bundle.agentFile().parent_path());
  std::ofstream(bundle.agentFile()) << "left from before";
  expectRun({"--remove-unattended"}, 0, kRemoved);
  EXPECT_FALSE(std::filesystem::exists(bundle.agentFile()));
  EXPECT_EQ(readTextFile(bundle.settingsFile()), damaged);

  std::filesystem::remove(bundle.settingsFile());
  std::filesystem::create_directories(bundle.settingsFile());
  expectRun({"--status-unattended"}, 1, "",
            failed("The settings file \"" + bundle.settingsFile().string() + "\" could not be read: Is a directory."));
}

TEST_F(CommandLineTest, InstallNeedsAnInstalledCopyAndAUsableDisplay) {
  const auto environment = bundle.environment(std::nullopt);
  const auto noDisplay = bundle.run({"--install-unattended", "--name", "Desk"}, environment);
  EXPECT_EQ(noDisplay.status, 1);
  EXPECT_EQ(noDisplay.error.toStdString(),
            failed("Open Tolmira Support once and allow Screen Recording and Accessibility before enabling unattended "
                   "access."));
  // The program as built, outside any bundle.
  const auto buildCopy = bundle.run({"--install-unattended", "--name", "Desk"}, bundle.environment(display_->display()),
                                    std::filesystem::path(TOLMIRA_BUILD_DIR) / "bin" / "tolmira-support");
  EXPECT_EQ(buildCopy.status, 1);
  EXPECT_EQ(buildCopy.error.toStdString(),
            failed("Move Tolmira Support to Applications and run the setup command from that installed copy."));
  EXPECT_FALSE(std::filesystem::exists(bundle.agentFile()));
  EXPECT_EQ(bundle.launchctlCalls(), "");
}

TEST_F(CommandLineTest, AnUnattendedLaunchThatIsNotAuthorizedEndsAtOnceWithoutADisplay) {
  const auto environment = bundle.environment(std::nullopt);
  const auto refused = bundle.run({"--unattended"}, environment);
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.output, "");
  EXPECT_EQ(refused.error.toStdString(), kNotEnabled);
  // The flag is stored but the name is empty.
  std::filesystem::create_directories(bundle.settingsFile().parent_path());
  std::ofstream(bundle.settingsFile()) << R"({"unattendedAccessEnabled": true, "unattendedAccessDeviceName": "  "})";
  const auto noName = bundle.run({"--unattended", "--bogus"}, environment);
  EXPECT_EQ(std::make_pair(noName.status, noName.error.toStdString()), std::make_pair(2, kNotEnabled));
}

}  // namespace
}  // namespace tolmira::testing

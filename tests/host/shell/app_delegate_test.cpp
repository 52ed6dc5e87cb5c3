#include "host/shell/app_delegate.h"

#include <gtest/gtest.h>

#include <sstream>

#include "os/testing/fake_desktop_basics.h"
#include "os/testing/fake_unattended_services.h"

namespace tolmira::host {
namespace {

class AppDelegateTest : public ::testing::Test {
 protected:
  struct Run {
    Run(UnattendedSystem system, std::ostream& error) : access(std::move(system)), delegate(access, error) {}
    UnattendedAccess access;
    AppDelegate delegate;
  };
  std::unique_ptr<Run> start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tolmira-support");
    return std::make_unique<Run>(UnattendedSystem{arguments, defaults, launchctl, bundle, folders, permissions,
                                                  computerName, "/bin/launchctl", 501, output, error},
                                 error);
  }
  void authorize(const std::string& name) {
    defaults.values = {{"unattendedAccessEnabled", true}, {"unattendedAccessDeviceName", name}};
  }

  os::testing::FakeUserDefaults defaults;
  os::testing::RecordingProcessRunner launchctl;
  os::testing::FakeBundle bundle;
  os::testing::FakeUserFolders folders;
  os::testing::FakePermissions permissions;
  os::testing::FakeComputerName computerName;
  std::ostringstream output;
  std::ostringstream error;
};

TEST_F(AppDelegateTest, AnUnattendedLaunchThatIsNotAuthorizedEndsWithStatusTwo) {
  for (const char* name : {"", "   "}) {
    error.str({});
    authorize(name);
    auto run = start({"--unattended"});
    EXPECT_EQ(run->delegate.startUpCheck(), 2);
    EXPECT_EQ(error.str(), "Tolmira unattended access is not enabled. Run --install-unattended first.\n");
    EXPECT_EQ(output.str(), "");
  }
}

TEST_F(AppDelegateTest, ManagementCommandsEndWithTheirOwnStatusBeforeTheUnattendedTest) {
  auto run = start({"--unattended", "--status-unattended"});
  EXPECT_EQ(run->delegate.startUpCheck(), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled.\n");
  EXPECT_EQ(error.str(), "");
}

TEST_F(AppDelegateTest, AuthorizedAndInteractiveRunsGoOn) {
  EXPECT_EQ(start({})->delegate.startUpCheck(), std::nullopt);
  EXPECT_FALSE(start({})->delegate.keepsWindowInvisible());
  EXPECT_TRUE(start({})->delegate.applicationShouldTerminateAfterLastWindowClosed());
  authorize("Front desk");
  auto run = start({"--unattended"});
  EXPECT_EQ(run->delegate.startUpCheck(), std::nullopt);
  EXPECT_TRUE(run->delegate.keepsWindowInvisible());
  EXPECT_FALSE(run->delegate.applicationShouldTerminateAfterLastWindowClosed());
  // Asked afresh: once unattended access is removed, closing would quit.
  defaults.values.clear();
  EXPECT_TRUE(run->delegate.applicationShouldTerminateAfterLastWindowClosed());
  EXPECT_EQ(output.str() + error.str(), "");
}

}  // namespace
}  // namespace tolmira::host

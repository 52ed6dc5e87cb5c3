#include "host/shell/app_delegate.h"

#include <gtest/gtest.h>

#include <sstream>

#include "tests/host/support/fake_unattended_system.h"

namespace tolmira::host {
namespace {

class AppDelegateTest : public ::testing::Test, protected testing::FakeUnattendedSystem {
 protected:
  struct Run {
    Run(UnattendedSystem system, std::ostream& error) : access(std::move(system)), delegate(access, error) {}
    UnattendedAccess access;
    AppDelegate delegate;
  };
  std::unique_ptr<Run> start(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "tolmira-support");
    return std::make_unique<Run>(system(std::move(arguments)), error);
  }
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

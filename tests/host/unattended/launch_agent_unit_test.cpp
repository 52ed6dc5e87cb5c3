#include "tools/launchctl/launch_agent_unit.h"

#include <gtest/gtest.h>

#include "host/unattended/launch_agent.h"
#include "tests/host/unattended/exec_line.h"
#include "tools/launchctl/autostart_entry.h"

namespace tolmira::launchctl {
namespace {

using os::PropertyList;

PropertyList agent(std::vector<os::PropertyListMember> members) {
  return {PropertyList::Dictionary(std::move(members))};
}
PropertyList text(const char* value) { return {std::string(value)}; }
PropertyList list(std::vector<PropertyList> items) { return {PropertyList::Array(std::move(items))}; }

TEST(LaunchAgentUnitTest, TheLoginItemBecomesAServiceOfTheGraphicalSessionThatIsKeptAlive) {
  const LaunchAgent parsed =
      launchAgentFrom(os::readXmlPropertyList(host::launch_agent::propertyList("/h/Applications/T S.app/bin/t")));
  EXPECT_EQ(parsed.label, "com.tolmira.support.unattended");
  EXPECT_EQ(unitNameFor(parsed.label), "com.tolmira.support.unattended.service");
  EXPECT_EQ(unitFileFor(parsed),
            "# Written by launchctl bootstrap for the launch agent com.tolmira.support.unattended.\n"
            "# launchctl bootout removes it.\n"
            "[Unit]\nDescription=com.tolmira.support.unattended\nStartLimitIntervalSec=0\n"
            "PartOf=graphical-session.target\nAfter=graphical-session.target\n"
            "Requisite=graphical-session.target\n\n"
            "[Service]\nType=simple\nExecStart=\"/h/Applications/T S.app/bin/t\" \"--unattended\"\n"
            "Restart=always\nRestartSec=10\nRestartPreventExitStatus=2\n\n"
            "[Install]\nWantedBy=graphical-session.target\n");
}

TEST(LaunchAgentUnitTest, ArgumentsStayLiteralInTheServiceCommand) {
  const LaunchAgent parsed =
      launchAgentFrom(agent({{"Label", text("x")},
                             {"ProgramArguments", list({text("/a\\b \"c\" 100% $HOME"), text("--x=${y}")})},
                             {"KeepAlive", {false}}}));
  const std::string unit = unitFileFor(parsed);
  EXPECT_NE(unit.find("ExecStart=\"/a\\\\b \\\"c\\\" 100%% $$HOME\" \"--x=$${y}\"\n"), std::string::npos) << unit;
  EXPECT_NE(unit.find("Restart=no\n"), std::string::npos);
  EXPECT_NE(unit.find("WantedBy=default.target\n"), std::string::npos);
  EXPECT_EQ(unit.find("graphical-session"), std::string::npos);
}

TEST(LaunchAgentUnitTest, ProgramReplacesTheFirstArgument) {
  const LaunchAgent parsed =
      launchAgentFrom(agent({{"Label", text("x")},
                             {"Program", text("/bin/p")},
                             {"ProgramArguments", list({text("p"), text("1")})},
                             {"LimitLoadToSessionType", list({text("Background"), text("Aqua")})}}));
  EXPECT_EQ(parsed.programArguments, (std::vector<std::string>{"/bin/p", "1"}));
  EXPECT_TRUE(parsed.graphicalSessionOnly);
}

TEST(LaunchAgentUnitTest, UnusableAgentsAreRefused) {
  const std::vector<PropertyList> bad = {
      list({}),
      agent({{"ProgramArguments", list({text("/p")})}}),
      agent({{"Label", text("")}, {"ProgramArguments", list({text("/p")})}}),
      agent({{"Label", text("../../evil")}, {"ProgramArguments", list({text("/p")})}}),
      agent({{"Label", text("a b")}, {"ProgramArguments", list({text("/p")})}}),
      agent({{"Label", text("x")}}),
      agent({{"Label", text("x")}, {"ProgramArguments", list({})}}),
      agent({{"Label", text("x")}, {"ProgramArguments", list({text("relative")})}}),
      agent({{"Label", text("x")}, {"ProgramArguments", list({text("/p"), {true}})}}),
      agent({{"Label", text("x")}, {"ProgramArguments", list({text("/p\nExecStartPre=/bin/evil")})}}),
      agent({{"Label", text("x")}, {"ProgramArguments", text("/p")}}),
      agent({{"Label", text("x")}, {"ProgramArguments", list({text("/p")})}, {"KeepAlive", text("yes")}}),
      agent({{"Label", text("x")}, {"ProgramArguments", list({text("/p")})}, {"LimitLoadToSessionType", {true}}}),
  };
  for (std::size_t i = 0; i < bad.size(); ++i) EXPECT_THROW(launchAgentFrom(bad[i]), AgentError) << "case " << i;
}

TEST(AutostartEntryTest, TheLoginItemBecomesAHiddenEntryThatRunsTheProgramUnderTheKeepAliveLoop) {
  const LaunchAgent parsed =
      launchAgentFrom(os::readXmlPropertyList(host::launch_agent::propertyList("/h/Applications/T S.app/bin/t")));
  EXPECT_EQ(autostartNameFor(parsed.label), "com.tolmira.support.unattended.desktop");
  const std::string entry = autostartEntryFor(parsed);
  EXPECT_EQ(entry.rfind("# Written by launchctl bootstrap for the launch agent com.tolmira.support.unattended.\n"
                        "# launchctl bootout removes it.\n[Desktop Entry]\nType=Application\nVersion=1.0\n"
                        "Name=com.tolmira.support.unattended\nExec=",
                        0),
            0u)
      << entry;
  EXPECT_NE(entry.find("\nTerminal=false\nNoDisplay=true\nX-GNOME-Autostart-enabled=true\n"), std::string::npos);
  const auto exec = testing::entryValue(entry, "Exec");
  ASSERT_TRUE(exec);
  const std::vector<std::string> command = testing::execArguments(*exec);
  ASSERT_EQ(command.size(), 6u) << *exec;
  EXPECT_EQ(command, autostartCommandFor(parsed));
  EXPECT_EQ(command[0], "/bin/sh");
  EXPECT_EQ(command[1], "-c");
  EXPECT_EQ(command[3], "com.tolmira.support.unattended") << "the loop's $0, by which bootout finds it";
  EXPECT_EQ(command[4], "/h/Applications/T S.app/bin/t");
  EXPECT_EQ(command[5], "--unattended");
  EXPECT_NE(command[2].find("-eq 2 ] && exit 2"), std::string::npos) << "a refused launch is not restarted";
  EXPECT_NE(command[2].find("sleep 10"), std::string::npos);
}

TEST(AutostartEntryTest, ArgumentsStayLiteralAndAnAgentNotKeptAliveRunsAlone) {
  const LaunchAgent parsed = launchAgentFrom(agent({{"Label", text("x")},
                                                    {"ProgramArguments", list({text("/a\\b \"c\" 100% $HOME `id`")})},
                                                    {"LimitLoadToSessionType", text("Aqua")}}));
  const auto exec = testing::entryValue(autostartEntryFor(parsed), "Exec");
  ASSERT_TRUE(exec);
  EXPECT_EQ(testing::execArguments(*exec), std::vector<std::string>{"/a\\b \"c\" 100% $HOME `id`"}) << *exec;
}

}  // namespace
}  // namespace tolmira::launchctl

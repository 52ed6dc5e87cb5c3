#include "host/unattended/unattended_access.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "host/unattended/launch_agent.h"
#include "os/files/atomic_file.h"
#include "tests/host/support/fake_unattended_system.h"
#include "tests/host/unattended/temporary_folder.h"

namespace tolmira::host {
namespace {

using os::DefaultsValue;
using Calls = std::vector<std::vector<std::string>>;

constexpr const char* kEnabled = "unattendedAccessEnabled";
constexpr const char* kName = "unattendedAccessDeviceName";
constexpr const char* kToken = "unattendedAccessPortalRestoreToken";

// One user's world: a home folder on disk (the agent file is real), the
// installed program in ~/Applications, and fakes for everything else.
class UnattendedAccessTest : public ::testing::Test, protected testing::FakeUnattendedSystem {
 protected:
  UnattendedAccessTest() {
    folders.homePath = home.path();
    bundle.executablePath = home.path() / "Applications" / "Tolmira Support.app" / "bin" / "tolmira-support";
    std::filesystem::create_directories(bundle.executablePath.parent_path());
    std::ofstream(bundle.executablePath) << "program";
    computerName.name = "Reception PC";
  }

  // Runs the program's command check with these arguments.
  std::optional<int> run(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), bundle.executablePath.string());
    output.str({});
    error.str({});
    UnattendedAccess access(makeSystem(std::move(arguments)));
    return access.handleCommandIfPresent();
  }

  UnattendedAccess accessWith(std::vector<std::string> arguments) {
    return UnattendedAccess(makeSystem(std::move(arguments)));
  }

  UnattendedSystem makeSystem(std::vector<std::string> arguments) {
    return system(std::move(arguments), configFolder());
  }
  std::filesystem::path configFolder() const { return home.path() / ".config"; }

  std::filesystem::path agentPath() const { return launch_agent::pathIn(home.path()); }
  std::optional<std::string> agentFile() const { return os::readWholeFile(agentPath()); }
  Calls launchctlCalls() const {
    Calls calls;
    for (const auto& call : launchctl.calls) {
      EXPECT_EQ(call.program, "/bin/launchctl");
      calls.push_back(call.arguments);
    }
    return calls;
  }
  std::vector<std::string> call(const std::string& verb) const { return {verb, "gui/501", agentPath().string()}; }
  void installAs(const std::string& name) {
    ASSERT_EQ(run({"--install-unattended", "--name", name}), 0) << error.str();
    launchctl.calls.clear();
  }

  testing::TemporaryFolder home;
};

TEST(NormalizeTest, FoldsWhiteSpaceAndKeepsEightyCharacters) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string e = "e\xCC\x81";                            // e + combining acute: one character, two code points
  const std::string flag = "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA";  // a flag: one character, two code points
  const std::string family =                                    // man ZWJ woman ZWJ girl: one character
      "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
  auto repeat = [](const std::string& part, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) out += part;
    return out;
  };
  const Case cases[] = {
      {"  My   Mac  ", "My Mac"},
      {"Front\tdesk\nPC\r\n", "Front desk PC"},
      {"A\xC2\xA0"
       "B\xE3\x80\x80"
       "C\xE2\x80\xA8"
       "D\xC2\x85"
       "E",
       "A B C D E"},  // NBSP, ideographic, line sep., NEL
      {" \t\n\xC2\xA0 ", ""},
      {"", ""},
      {"Zero\xE2\x80\x8Bwidth", "Zero\xE2\x80\x8Bwidth"},  // U+200B is not white space
      {repeat("a", 100), repeat("a", 80)},
      {repeat(e, 81), repeat(e, 80)},
      {repeat(flag, 81), repeat(flag, 80)},
      {repeat(family, 90), repeat(family, 80)},
      {repeat("ab ", 30), repeat("ab ", 26) + "ab"},  // the cut may end in a space, as the text had one there
      {repeat("x", 79) + " " + repeat("y", 5), repeat("x", 79) + " "},
  };
  for (const auto& c : cases) EXPECT_EQ(UnattendedAccess::normalize(c.text), c.expected) << c.text;
}

TEST(CommandValueTest, TakesTheNextArgumentOrTheTextAfterTheEqualsSign) {
  using Arguments = std::vector<std::string>;
  struct Case {
    Arguments arguments;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {{"p", "--name", "My Mac"}, "My Mac"},
      {{"p", "--name=My Mac"}, "My Mac"},
      {{"p", "--name="}, ""},
      {{"p", "--name", "--status-unattended"}, "--status-unattended"},
      {{"p", "--install-unattended", "--name"}, std::nullopt},
      {{"p", "--names", "x", "--name-x"}, std::nullopt},
      {{"p", "--name=first", "--name", "second"}, "first"},
      {{"p", "--NAME", "x"}, std::nullopt},
      {{"p"}, std::nullopt},
  };
  for (const auto& c : cases) {
    std::string shown;
    for (const auto& a : c.arguments) shown += "[" + a + "]";
    EXPECT_EQ(UnattendedAccess::commandValue("name", c.arguments), c.expected) << shown;
  }
}

TEST_F(UnattendedAccessTest, HelpIsTheExactCommandSummary) {
  EXPECT_EQ(run({"--help-unattended"}), 0);
  const std::string help =
      "Tolmira unattended commands:\n  --install-unattended [--name \"My device\"]\n"
      "  --status-unattended\n  --remove-unattended\n";
  EXPECT_EQ(help.size(), 117u);
  EXPECT_EQ(output.str(), help);
  EXPECT_EQ(error.str(), "");
}

// The registration the launchctl helper made is named after the status line:
// which one is in use differs between desktops.
TEST_F(UnattendedAccessTest, StatusNamesTheLoginItemsRegistration) {
  defaults.values[kEnabled] = true;
  defaults.values[kName] = std::string("Desk");
  const std::string enabled = "Tolmira unattended access is enabled for \"Desk\".\n";
  const auto unit = configFolder() / "systemd" / "user" / "com.tolmira.support.unattended.service";
  const auto entry = configFolder() / "autostart" / "com.tolmira.support.unattended.desktop";
  EXPECT_EQ(run({"--status-unattended"}), 0);
  EXPECT_EQ(output.str(), enabled) << "nothing registered: the line alone";

  std::filesystem::create_directories(unit.parent_path());
  std::ofstream(unit) << "[Unit]\n";
  EXPECT_EQ(run({"--status-unattended"}), 0);
  EXPECT_EQ(output.str(), enabled + "The login item is the systemd user service \"" + unit.string() + "\".\n");

  std::filesystem::remove(unit);
  std::filesystem::create_directories(entry.parent_path());
  std::ofstream(entry) << "[Desktop Entry]\n";
  EXPECT_EQ(run({"--status-unattended"}), 0);
  EXPECT_EQ(output.str(), enabled + "The login item is the autostart entry \"" + entry.string() + "\".\n");

  defaults.values.clear();
  EXPECT_EQ(run({"--status-unattended"}), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled.\nThe login item is the autostart entry \"" +
                              entry.string() + "\".\n")
      << "a login item left behind is shown too";
}

TEST_F(UnattendedAccessTest, NoManagementCommandMeansNothingToDo) {
  EXPECT_EQ(run({}), std::nullopt);
  EXPECT_EQ(run({"--unattended", "--name", "x", "--help"}), std::nullopt);
  EXPECT_EQ(run({"--Status-unattended"}), std::nullopt);
  EXPECT_EQ(output.str() + error.str(), "");
  EXPECT_TRUE(launchctl.calls.empty());
}

TEST_F(UnattendedAccessTest, StatusComesFromTheSettingsAlone) {
  struct Case {
    std::optional<bool> enabled;
    std::optional<std::string> name;
    std::string expected;
  };
  const Case cases[] = {
      {true, "Front desk", "Tolmira unattended access is enabled for \"Front desk\".\n"},
      {true, "  Front \n desk ", "Tolmira unattended access is enabled for \"Front desk\".\n"},
      {true, "", "Tolmira unattended access is disabled.\n"},
      {true, " \t ", "Tolmira unattended access is disabled.\n"},
      {true, std::nullopt, "Tolmira unattended access is disabled.\n"},
      {false, "Front desk", "Tolmira unattended access is disabled.\n"},
      {std::nullopt, std::nullopt, "Tolmira unattended access is disabled.\n"},
  };
  for (const auto& c : cases) {
    defaults.values.clear();
    if (c.enabled) defaults.values[kEnabled] = *c.enabled;
    if (c.name) defaults.values[kName] = *c.name;
    EXPECT_EQ(run({"--status-unattended"}), 0);
    EXPECT_EQ(output.str(), c.expected);
  }
  EXPECT_TRUE(launchctl.calls.empty());
}

TEST_F(UnattendedAccessTest, TheFirstCommandInOrderInstallRemoveStatusHelpWins) {
  EXPECT_EQ(run({"--help-unattended", "--status-unattended", "--remove-unattended", "--install-unattended", "--name",
                 "Desk"}),
            0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is enabled for \"Desk\" and will start at login.\n");
  EXPECT_EQ(run({"--help-unattended", "--status-unattended", "--remove-unattended"}), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled for this Mac account.\n");
  EXPECT_EQ(run({"--help-unattended", "--status-unattended"}), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled.\n");
}

TEST_F(UnattendedAccessTest, InstallWritesTheAgentStoresTheNameAndRegistersIt) {
  EXPECT_EQ(run({"--install-unattended", "--name", "  Front   desk  "}), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is enabled for \"Front desk\" and will start at login.\n");
  EXPECT_EQ(error.str(), "");
  EXPECT_EQ(agentFile(), launch_agent::propertyList(bundle.executablePath));
  EXPECT_EQ(defaults.values[kEnabled], DefaultsValue(true));
  EXPECT_EQ(defaults.values[kName], DefaultsValue(std::string("Front desk")));
  EXPECT_EQ(launchctlCalls(), (Calls{call("bootout"), call("bootstrap")}));
}

TEST_F(UnattendedAccessTest, TheAgentStartsTheInstalledProgramUnattendedInGraphicalSessions) {
  const std::string plist = launch_agent::propertyList("/home/a & b/Applications/T.app/bin/tolmira-support");
  EXPECT_EQ(plist,
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
            "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
            "<plist version=\"1.0\">\n<dict>\n"
            "\t<key>Label</key>\n\t<string>com.tolmira.support.unattended</string>\n"
            "\t<key>ProgramArguments</key>\n\t<array>\n"
            "\t\t<string>/home/a &amp; b/Applications/T.app/bin/tolmira-support</string>\n"
            "\t\t<string>--unattended</string>\n\t</array>\n"
            "\t<key>RunAtLoad</key>\n\t<true/>\n"
            "\t<key>KeepAlive</key>\n\t<true/>\n"
            "\t<key>ProcessType</key>\n\t<string>Interactive</string>\n"
            "\t<key>LimitLoadToSessionType</key>\n\t<string>Aqua</string>\n"
            "</dict>\n</plist>\n");
}

TEST_F(UnattendedAccessTest, TheNameFallsBackToTheComputerName) {
  const std::vector<std::vector<std::string>> fallbacks = {
      {"--install-unattended"},
      {"--install-unattended", "--name="},
      {"--install-unattended", "--name", " \t "},
      {"--install-unattended", "--name"},
  };
  computerName.name = "  Reception\n PC ";
  for (const auto& arguments : fallbacks) {
    EXPECT_EQ(run(arguments), 0) << arguments.back();
    EXPECT_EQ(output.str(), "Tolmira unattended access is enabled for \"Reception PC\" and will start at login.\n");
  }
  EXPECT_EQ(run({"--install-unattended", "--name", "--status-unattended"}), 0);
  EXPECT_EQ(defaults.values[kName], DefaultsValue(std::string("--status-unattended")));
}

TEST_F(UnattendedAccessTest, ALongNameIsStoredCutToEightyCharacters) {
  EXPECT_EQ(run({"--install-unattended", "--name=" + std::string(10000, 'n')}), 0);
  EXPECT_EQ(defaults.values[kName], DefaultsValue(std::string(80, 'n')));
}

TEST_F(UnattendedAccessTest, WithoutAnyNameNothingIsInstalled) {
  for (const std::optional<std::string>& computer : {std::optional<std::string>(), std::optional<std::string>(" ")}) {
    computerName.name = computer;
    EXPECT_EQ(run({"--install-unattended", "--name="}), 1);
    EXPECT_EQ(error.str(), "Tolmira unattended access error: A device name is required. Use --name \"My Mac\".\n");
    EXPECT_EQ(output.str(), "");
  }
  EXPECT_FALSE(agentFile());
  EXPECT_TRUE(defaults.values.empty());
  EXPECT_TRUE(launchctl.calls.empty());
}

TEST_F(UnattendedAccessTest, OnlyACopyInsideApplicationsMayInstall) {
  struct Case {
    std::filesystem::path executable;
    bool passes;
  };
  const auto h = home.path();
  const Case cases[] = {
      {h / "Applications/Tolmira Support.app/bin/tolmira-support", true},
      {h / "Applications/Tools/Tolmira Support.app/bin/tolmira-support", true},
      {h / "Downloads/Tolmira Support.app/bin/tolmira-support", false},
      {h / "Applications/tolmira-support", false},
      {h / "Applications/Tolmira Support/bin/tolmira-support", false},
      {h / "ApplicationsX/Tolmira Support.app/bin/tolmira-support", false},
      {h / "Applications.app/bin/tolmira-support", false},
  };
  const std::string refusal =
      "Tolmira unattended access error: Move Tolmira Support to Applications and run the setup command from that "
      "installed copy.\n";
  for (const auto& c : cases) {
    bundle.executablePath = c.executable;
    std::filesystem::create_directories(c.executable.parent_path());
    std::ofstream(c.executable) << "program";
    EXPECT_EQ(run({"--install-unattended", "--name", "Desk"}), c.passes ? 0 : 1) << c.executable;
    EXPECT_EQ(error.str(), c.passes ? "" : refusal) << c.executable;
  }
  // The bundle is right but its program is gone.
  bundle.executablePath = h / "Applications/Gone.app/bin/tolmira-support";
  EXPECT_EQ(run({"--install-unattended", "--name", "Desk"}), 1);
  EXPECT_EQ(error.str(), refusal);
}

TEST_F(UnattendedAccessTest, TheSystemWideApplicationsFolderPasses) {
  // A bundle under /Applications whose program exists.
  struct SystemBundle final : os::Bundle {
    std::filesystem::path program;
    std::filesystem::path executable() const override { return program; }
    std::filesystem::path path() const override { return "/Applications/Utilities/Tolmira Support.app"; }
  } systemBundle;
  systemBundle.program = bundle.executablePath;
  UnattendedSystem system = makeSystem({"p", "--install-unattended", "--name", "Desk"});
  UnattendedAccess access({system.arguments, defaults, launchctl, systemBundle, folders, permissions, computerName,
                           "/bin/launchctl", 501, output, error});
  EXPECT_EQ(access.handleCommandIfPresent(), 0) << error.str();
}

TEST_F(UnattendedAccessTest, MissingPermissionsStopTheInstallBeforeAnythingIsWritten) {
  for (const auto& [screen, input] : {std::pair{false, true}, std::pair{true, false}}) {
    permissions.screenCapture = screen;
    permissions.input = input;
    EXPECT_EQ(run({"--install-unattended", "--name", "Desk"}), 1);
    EXPECT_EQ(error.str(),
              "Tolmira unattended access error: Open Tolmira Support once and allow Screen Recording and "
              "Accessibility before enabling unattended access.\n");
  }
  EXPECT_EQ(permissions.screenCaptureRequests + permissions.inputRequests, 0) << "install never asks";
  EXPECT_FALSE(agentFile());
  EXPECT_TRUE(defaults.values.empty());
  EXPECT_TRUE(launchctl.calls.empty());
}

TEST_F(UnattendedAccessTest, InstallSaysWhatWorksOnEachDesktopAndRefusesWhereNothingCan) {
  const std::string enabled = "Tolmira unattended access is enabled for \"Desk\" and will start at login.\n";
  struct Case {
    os::DesktopKind desktop;
    std::optional<int> status;
    std::string output;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {os::DesktopKind::x11, 0, enabled, ""},
           {os::DesktopKind::gnome, 0,
            enabled + "On this GNOME Wayland session the screen is shared and controlled through GNOME's own screen "
                      "cast and remote desktop, with no question asked at login.\n",
            ""},
           {os::DesktopKind::wlroots, 0,
            enabled + "On this wlroots Wayland session the screen is shared through screen copy and controlled "
                      "through virtual input, with no question asked at login.\n",
            ""},
           {os::DesktopKind::unsupportedWayland, 1, "",
            "Tolmira unattended access error: This Wayland desktop cannot be shared without a person present. "
            "Unattended access works in a GNOME or wlroots (such as sway) Wayland session, on a Wayland desktop "
            "whose screen-sharing portal keeps the permission, or in an X11 session.\n"},
       }) {
    defaults.values.clear();
    launchctl.calls.clear();
    std::filesystem::remove(agentPath());
    // Such a desktop refuses the permissions too; its own reason comes first.
    permissions.screenCapture = permissions.input = c.desktop != os::DesktopKind::unsupportedWayland;
    int asked = 0;
    std::vector<std::string> arguments{bundle.executablePath.string(), "--install-unattended", "--name", "Desk"};
    UnattendedSystem system = makeSystem(arguments);
    system.desktop = [&asked, &c] {
      ++asked;
      return c.desktop;
    };
    output.str({});
    error.str({});
    EXPECT_EQ(UnattendedAccess(std::move(system)).handleCommandIfPresent(), c.status) << int(c.desktop);
    EXPECT_EQ(output.str(), c.output) << int(c.desktop);
    EXPECT_EQ(error.str(), c.error) << int(c.desktop);
    EXPECT_EQ(asked, 1) << "the desktop is asked once, by install";
    EXPECT_EQ(agentFile().has_value(), c.status == 0) << int(c.desktop);
    EXPECT_EQ(defaults.values.empty(), c.status != 0) << int(c.desktop);
  }
}

// A desktop with nothing but the portal (KDE Plasma and others): the
// portal's dialog, answered at install, is the permission, and only a portal
// that keeps it (a restore token) lets the install go on.
TEST_F(UnattendedAccessTest, OnAPortalDesktopOnlyAPermissionThePortalKeepsInstalls) {
  using Outcome = os::PortalGrantAnswer::Outcome;
  const std::string cannotKeep =
      "Tolmira unattended access error: This desktop's screen-sharing portal cannot keep the permission, so the "
      "screen cannot be shared without a person present. Unattended access works in a GNOME or wlroots (such as "
      "sway) Wayland session, or in an X11 session.\n";
  const std::string askAgain = ". Run the command again and allow sharing the screen and remote control there.\n";
  struct Case {
    const char* what;
    os::PortalGrantAnswer answer;
    std::string output;
    std::string error;
  };
  for (const Case& c : std::vector<Case>{
           {"kept",
            {Outcome::kept, "token-1", {}},
            "Tolmira unattended access is enabled for \"Desk\" and will start at login.\nOn this Wayland session "
            "the screen is shared and controlled through the desktop's screen-sharing portal, which keeps the "
            "permission given in its dialog, with no question asked at login.\n",
            ""},
           {"allowed but not kept", {Outcome::notKept, {}, {}}, "", cannotKeep},
           {"kept without a token", {Outcome::kept, "", {}}, "", cannotKeep},
           {"declined",
            {Outcome::declined, {}, "Start was declined"},
            "",
            "Tolmira unattended access error: Unattended access was not allowed in the desktop's sharing dialog" +
                askAgain},
           {"not answered",
            {Outcome::failed, {}, "the desktop's dialog was not answered in time"},
            "",
            "Tolmira unattended access error: The desktop's sharing dialog gave no permission: the desktop's "
            "dialog was not answered in time" +
                askAgain},
       }) {
    defaults.values.clear();
    launchctl.calls.clear();
    std::filesystem::remove(agentPath());
    portalAsked = 0;
    portalAnswer = c.answer;
    // The dialog is the permission here; what the other desktops check is no part of it.
    permissions.screenCapture = permissions.input = false;
    UnattendedSystem system = makeSystem({bundle.executablePath.string(), "--install-unattended", "--name", "Desk"});
    system.desktop = [] { return os::DesktopKind::portal; };
    output.str({});
    error.str({});
    const bool installs = c.error.empty();
    EXPECT_EQ(UnattendedAccess(std::move(system)).handleCommandIfPresent(), installs ? 0 : 1) << c.what;
    EXPECT_EQ(output.str(), c.output) << c.what;
    EXPECT_EQ(error.str(), c.error) << c.what;
    EXPECT_EQ(portalAsked, 1) << c.what;
    EXPECT_EQ(agentFile().has_value(), installs) << c.what;
    EXPECT_EQ(launchctlCalls(), installs ? (Calls{call("bootout"), call("bootstrap")}) : Calls{}) << c.what;
    if (installs) {
      EXPECT_EQ(defaults.values, (std::map<std::string, DefaultsValue>{
                                     {kEnabled, true}, {kName, std::string("Desk")}, {kToken, c.answer.restoreToken}}))
          << c.what;
    } else {
      EXPECT_TRUE(defaults.values.empty()) << c.what;
    }
  }
}

TEST_F(UnattendedAccessTest, ThePortalsDialogComesAfterEveryOtherCheck) {
  computerName.name = std::nullopt;
  portalAnswer = {os::PortalGrantAnswer::Outcome::kept, "token-1", {}};
  UnattendedSystem system = makeSystem({bundle.executablePath.string(), "--install-unattended"});
  system.desktop = [] { return os::DesktopKind::portal; };
  EXPECT_EQ(UnattendedAccess(std::move(system)).handleCommandIfPresent(), 1);
  EXPECT_NE(error.str().find("A device name is required"), std::string::npos) << error.str();
  EXPECT_EQ(portalAsked, 0) << "nobody is asked for a permission the install cannot use";
}

// The token is a secret: the status says a permission is kept, never what it
// is; remove forgets it with the rest; a failed install puts the old one back;
// an install on another desktop drops it.
TEST_F(UnattendedAccessTest, TheKeptPortalPermissionIsReportedNeverShownAndGoesWithTheSettings) {
  const std::string secret = "e7b1c0de-secret";
  portalAnswer = {os::PortalGrantAnswer::Outcome::kept, secret, {}};
  auto installOn = [&](os::DesktopKind desktop) {
    UnattendedSystem system = makeSystem({bundle.executablePath.string(), "--install-unattended", "--name", "Desk"});
    system.desktop = [desktop] { return desktop; };
    output.str({});
    error.str({});
    return UnattendedAccess(std::move(system)).handleCommandIfPresent();
  };
  ASSERT_EQ(installOn(os::DesktopKind::portal), 0) << error.str();
  EXPECT_EQ(output.str().find(secret), std::string::npos);

  EXPECT_EQ(run({"--status-unattended"}), 0);
  EXPECT_EQ(output.str(),
            "Tolmira unattended access is enabled for \"Desk\".\n"
            "The desktop's screen-sharing portal keeps the permission for unattended runs.\n");

  portalAnswer.restoreToken = "next-token";
  launchctl.respond = [](const auto& call) { return call.arguments.front() == "bootstrap" ? 5 : 0; };
  EXPECT_EQ(installOn(os::DesktopKind::portal), 1);
  EXPECT_EQ(defaults.values[kToken], DefaultsValue(secret)) << "the failed install's token is not kept";
  launchctl.respond = nullptr;

  EXPECT_EQ(run({"--remove-unattended"}), 0);
  EXPECT_TRUE(defaults.values.empty());
  EXPECT_EQ(run({"--status-unattended"}), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled.\n");

  ASSERT_EQ(installOn(os::DesktopKind::portal), 0);
  ASSERT_EQ(installOn(os::DesktopKind::gnome), 0);
  EXPECT_EQ(defaults.values.count(kToken), 0u) << "a permission for another desktop is not kept";
  EXPECT_EQ((output.str() + error.str()).find("next-token"), std::string::npos);
}

TEST_F(UnattendedAccessTest, OnlyInstallAsksWhichDesktopThisIs) {
  for (const char* command : {"--status-unattended", "--remove-unattended", "--help-unattended"}) {
    UnattendedSystem system = makeSystem({bundle.executablePath.string(), command});
    bool asked = false;
    system.desktop = [&asked] {
      asked = true;
      return os::DesktopKind::unsupportedWayland;
    };
    EXPECT_EQ(UnattendedAccess(std::move(system)).handleCommandIfPresent(), 0) << command;
    EXPECT_FALSE(asked) << command;
  }
}

TEST_F(UnattendedAccessTest, AFailedBootstrapBringsBackTheOldFileNameAndRegistration) {
  installAs("Old desk");
  const auto oldFile = agentFile();
  // The new copy lives elsewhere, so the new agent file differs from the old.
  bundle.executablePath = home.path() / "Applications" / "New.app" / "tolmira-support";
  std::filesystem::create_directories(bundle.executablePath.parent_path());
  std::ofstream(bundle.executablePath) << "program";
  int bootstraps = 0;
  launchctl.respond = [&](const auto& c) {
    if (c.arguments[0] != "bootstrap") return 0;
    // The registration attempt sees the new file; only that one fails.
    EXPECT_EQ(agentFile() != oldFile, ++bootstraps == 1);
    return bootstraps == 1 ? 5 : 0;
  };

  EXPECT_EQ(run({"--install-unattended", "--name", "New desk"}), 1);
  EXPECT_EQ(error.str(), "Tolmira unattended access error: macOS could not register the login startup item.\n");
  EXPECT_EQ(output.str(), "");
  EXPECT_EQ(agentFile(), oldFile);
  EXPECT_EQ(defaults.values[kEnabled], DefaultsValue(true));
  EXPECT_EQ(defaults.values[kName], DefaultsValue(std::string("Old desk")));
  EXPECT_EQ(launchctlCalls(), (Calls{call("bootout"), call("bootstrap"), call("bootout"), call("bootstrap")}));
}

TEST_F(UnattendedAccessTest, AFailedFirstInstallLeavesNoAgentAndNoName) {
  defaults.values[kName] = std::string("  ");
  launchctl.respond = [](const auto& c) { return c.arguments[0] == "bootstrap" ? 1 : 0; };
  EXPECT_EQ(run({"--install-unattended", "--name", "Desk"}), 1);
  EXPECT_FALSE(agentFile());
  EXPECT_EQ(defaults.values[kEnabled], DefaultsValue(false));
  EXPECT_EQ(defaults.values[kName], DefaultsValue(std::string("  ")));
  EXPECT_EQ(launchctlCalls(), (Calls{call("bootout"), call("bootstrap"), call("bootout")}));
}

TEST_F(UnattendedAccessTest, ALaunchctlThatCannotStartOrHangsIsReportedAndRolledBack) {
  for (const std::string& failure :
       {std::string("The program \"/bin/launchctl\" could not be started: No such file or directory."),
        std::string("The program \"/bin/launchctl\" did not finish within 30 seconds and was stopped.")}) {
    defaults.values.clear();
    launchctl.calls.clear();
    launchctl.respond = [&](const auto&) -> int { throw os::ProcessError(failure); };
    EXPECT_EQ(run({"--install-unattended", "--name", "Desk"}), 1);
    EXPECT_EQ(error.str(), "Tolmira unattended access error: " + failure + "\n");
    EXPECT_FALSE(agentFile());
    EXPECT_EQ(defaults.values[kEnabled], DefaultsValue(false));
    EXPECT_FALSE(defaults.values.count(kName));
    EXPECT_EQ(launchctlCalls(), (Calls{call("bootout"), call("bootstrap"), call("bootout")}));
  }
}

TEST_F(UnattendedAccessTest, AnUnwritableLaunchAgentsFolderChangesNothing) {
  // A file where the Library folder should be: no permission trick needed,
  // so this holds for root too.
  std::ofstream(home.path() / "Library") << "not a folder";
  EXPECT_EQ(run({"--install-unattended", "--name", "Desk"}), 1);
  EXPECT_EQ(error.str(), "Tolmira unattended access error: The folder \"" +
                             (home.path() / "Library/LaunchAgents").string() +
                             "\" could not be created: Not a directory.\n");
  EXPECT_TRUE(defaults.values.empty());
  EXPECT_TRUE(launchctl.calls.empty());
}

TEST_F(UnattendedAccessTest, AnAgentFileThatCannotBeWrittenLeavesTheSettingsAsTheyWere) {
  installAs("Desk");
  // A folder in the agent file's place cannot be replaced by a file.
  std::filesystem::remove(agentPath());
  std::filesystem::create_directories(agentPath() / "inside");
  defaults.values[kName] = std::string("Desk");
  EXPECT_EQ(run({"--install-unattended", "--name", "Other"}), 1);
  EXPECT_EQ(
      error.str().rfind(
          "Tolmira unattended access error: The login item \"" + agentPath().string() + "\" could not be saved: ", 0),
      0u)
      << error.str();
  EXPECT_EQ(defaults.values[kName], DefaultsValue(std::string("Desk")));
  EXPECT_EQ(launchctlCalls(), (Calls{call("bootout")})) << "no old file to bring back";
}

TEST_F(UnattendedAccessTest, UnreadableSettingsStopInstallAndStatusBeforeAnythingChanges) {
  installAs("Desk");
  const auto file = agentFile();
  defaults.readFailure = "The settings file \"/x/user-defaults.json\" is damaged. Repair or delete it, then try again.";
  const std::string line = "Tolmira unattended access error: " + *defaults.readFailure + "\n";
  for (const char* command : {"--install-unattended", "--status-unattended"}) {
    EXPECT_EQ(run({command, "--name", "Other"}), 1) << command;
    EXPECT_EQ(error.str(), line) << command;
    EXPECT_EQ(output.str(), "") << command;
  }
  EXPECT_TRUE(launchctl.calls.empty());
  EXPECT_EQ(agentFile(), file);
  EXPECT_FALSE(accessWith({"p", "--unattended"}).authorizedRun());
  EXPECT_EQ(accessWith({"p"}).deviceName(), "");
}

// The login item would start a launch that is refused, again and again: it
// goes, and the damaged settings stay as they are for the owner to repair.
TEST_F(UnattendedAccessTest, RemoveTakesTheLoginItemAwayEvenWhenTheSettingsCannotBeRead) {
  installAs("Desk");
  defaults.readFailure = "The settings file \"/x/user-defaults.json\" is damaged. Repair or delete it, then try again.";
  EXPECT_EQ(run({"--remove-unattended"}), 0) << error.str();
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled for this Mac account.\n");
  EXPECT_FALSE(agentFile());
  EXPECT_EQ(launchctlCalls(), (Calls{call("bootout")}));
  EXPECT_EQ(defaults.saves, 1) << "only the install saved";
}

TEST_F(UnattendedAccessTest, RemoveFailsWhenReadableSettingsCannotBeSaved) {
  installAs("Desk");
  defaults.saveFailure = "The settings file \"/x/user-defaults.json\" could not be saved: No space left on device.";
  EXPECT_EQ(run({"--remove-unattended"}), 1);
  EXPECT_EQ(error.str(), "Tolmira unattended access error: " + *defaults.saveFailure + "\n");
  EXPECT_FALSE(agentFile()) << "the login item is gone all the same";
}

TEST_F(UnattendedAccessTest, SettingsThatCannotBeSavedRollTheInstallBack) {
  defaults.saveFailure = "The settings file \"/x/user-defaults.json\" could not be saved: No space left on device.";
  EXPECT_EQ(run({"--install-unattended", "--name", "Desk"}), 1);
  EXPECT_EQ(error.str(), "Tolmira unattended access error: " + *defaults.saveFailure + "\n");
  EXPECT_FALSE(agentFile());
  EXPECT_EQ(launchctlCalls(), (Calls{call("bootout"), call("bootout")})) << "never registered";
}

TEST_F(UnattendedAccessTest, RemoveUnloadsDeletesAndForgets) {
  installAs("Desk");
  defaults.values["otherSetting"] = true;
  EXPECT_EQ(run({"--remove-unattended"}), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled for this Mac account.\n");
  EXPECT_FALSE(agentFile());
  EXPECT_EQ(defaults.values, (std::map<std::string, DefaultsValue>{{"otherSetting", true}}));
  EXPECT_EQ(launchctlCalls(), (Calls{call("bootout")}));
}

TEST_F(UnattendedAccessTest, RemoveWithNothingInstalledSucceedsEvenWhenBootoutFails) {
  launchctl.respond = [](const auto&) -> int { throw os::ProcessError("gone"); };
  EXPECT_EQ(run({"--remove-unattended"}), 0);
  EXPECT_EQ(output.str(), "Tolmira unattended access is disabled for this Mac account.\n");
  launchctl.respond = [](const auto&) { return 3; };
  EXPECT_EQ(run({"--remove-unattended"}), 0);
}

TEST_F(UnattendedAccessTest, AnAgentFileThatCannotBeDeletedKeepsTheSettings) {
  installAs("Desk");
  std::filesystem::remove(agentPath());
  std::filesystem::create_directories(agentPath() / "inside");
  EXPECT_EQ(run({"--remove-unattended"}), 1);
  EXPECT_EQ(
      error.str().rfind(
          "Tolmira unattended access error: The login item \"" + agentPath().string() + "\" could not be deleted: ", 0),
      0u)
      << error.str();
  EXPECT_EQ(defaults.values[kEnabled], DefaultsValue(true));
  EXPECT_EQ(defaults.values[kName], DefaultsValue(std::string("Desk")));
}

TEST_F(UnattendedAccessTest, AnAuthorizedRunNeedsTheFlagTheSettingAndAName) {
  struct Case {
    bool flag;
    std::optional<bool> enabled;
    std::optional<std::string> name;
    bool authorized;
  };
  const Case cases[] = {
      {true, true, "Desk", true},          {false, true, "Desk", false}, {true, false, "Desk", false},
      {true, std::nullopt, "Desk", false}, {true, true, "", false},      {true, true, " \n ", false},
      {true, true, std::nullopt, false},
  };
  for (const auto& c : cases) {
    defaults.values.clear();
    if (c.enabled) defaults.values[kEnabled] = *c.enabled;
    if (c.name) defaults.values[kName] = *c.name;
    const auto access =
        accessWith(c.flag ? std::vector<std::string>{"p", "--unattended"} : std::vector<std::string>{"p"});
    EXPECT_EQ(access.authorizedRun(), c.authorized);
  }
  // Read afresh on every call.
  const auto access = accessWith({"p", "--unattended"});
  defaults.values = {{kEnabled, true}, {kName, std::string(" Front  desk ")}};
  EXPECT_TRUE(access.authorizedRun());
  EXPECT_EQ(access.deviceName(), "Front desk");
  defaults.values.erase(kEnabled);
  EXPECT_FALSE(access.authorizedRun());
}

TEST_F(UnattendedAccessTest, ManagementCommandsAreRecognisedAnywhereInTheArguments) {
  for (const char* command :
       {"--install-unattended", "--remove-unattended", "--status-unattended", "--help-unattended"})
    EXPECT_TRUE(accessWith({"p", "--name", "x", command}).managementCommandRequested()) << command;
  EXPECT_FALSE(accessWith({"p", "--unattended", "--name=--install-unattended"}).managementCommandRequested());
}

}  // namespace
}  // namespace tolmira::host

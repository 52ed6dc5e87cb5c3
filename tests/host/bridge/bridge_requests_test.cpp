// The dispatcher's answers to the simple requests: capabilities,
// permissions, unknown methods, the desktop shortcut.

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

TEST_F(BridgeFixture, CapabilitiesAnswerAllSevenKeysAfterTheBackgroundLookup) {
  desktop.computerName->name = "  Reception PC\n";
  authorizedRun = true;
  storedName = "Front desk";
  auto pending = std::make_shared<PendingCall>(host.invokeMethod("capabilities", {}));
  scheduler.runUntilIdle();
  desktop.mainQueue->runUntilIdle();
  scheduler.runUntilIdle();
  EXPECT_FALSE(pending->answer().done) << "the name is read off the main thread first";
  EXPECT_EQ(desktop.backgroundQueue->pendingWork(), 1u);
  settle();
  Answer a = pending->answer();
  ASSERT_TRUE(a.value);
  EXPECT_EQ(*a.value, Value(ValueMap{{"platform", "macos"},
                                     {"deviceName", "Reception PC"},
                                     {"screenShare", true},
                                     {"remoteControl", true},
                                     {"videoH264", true},
                                     {"unattended", true},
                                     {"unattendedName", "Front desk"}}));
}

TEST_F(BridgeFixture, ABlankOrMissingComputerNameIsReportedAsMac) {
  for (std::optional<std::string> name :
       {std::optional<std::string>(), std::optional<std::string>(""), std::optional<std::string>(" \t\r\n"),
        std::optional<std::string>("\xC2\xA0\xE3\x80\x80")}) {
    desktop.computerName->name = name;
    Answer a = call("capabilities");
    ASSERT_TRUE(a.value);
    EXPECT_EQ(*a.value->asMap().find("deviceName"), Value("Mac"));
  }
  desktop.computerName->name = "\xE2\x80\x83Studio\xC2\xA0Mac mini\xE2\x80\xA8";
  EXPECT_EQ(*call("capabilities").value->asMap().find("deviceName"), Value("Studio\xC2\xA0Mac mini"));
}

// The Wayland desktops differ in what they let the program do: GNOME's
// interfaces and a wlroots compositor with virtual input allow both, a
// compositor without virtual input shares the screen only, and a desktop
// with neither refuses capture.
TEST_F(BridgeFixture, ADesktopWithoutAnInputPathOffersTheScreenOnly) {
  struct Case {
    const char* desktop;
    bool screen;
    bool input;
    std::string startCode;  // empty: capture starts
  };
  for (const Case& c : std::vector<Case>{{"GNOME (mutter)", true, true, ""},
                                         {"wlroots with virtual pointer and keyboard", true, true, ""},
                                         {"wlroots without virtual input", true, false, ""},
                                         {"unsupported Wayland desktop", false, false, "screen_recording_required"}}) {
    desktop.permissions->screenCapture = c.screen;
    desktop.permissions->input = c.input;
    Answer capabilities = call("capabilities");
    ASSERT_TRUE(capabilities.value) << c.desktop;
    EXPECT_EQ(*capabilities.value->asMap().find("remoteControl"), Value(c.input)) << c.desktop;
    Answer started = start();
    EXPECT_EQ(started.code, c.startCode) << c.desktop;
    if (c.startCode.empty()) {
      const Answer input = call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 1}});
      EXPECT_EQ(input.code, c.input ? "" : "input_not_authorized") << c.desktop;
    }
    call("stopCapture");
    desktop.input->events.clear();
  }
}

TEST_F(BridgeFixture, PermissionsReadTheDesktopAndRequestAsksFirst) {
  desktop.permissions->screenCapture = true;
  desktop.permissions->input = false;
  const Value expected(ValueMap{{"screenRecording", true}, {"accessibility", false}});
  EXPECT_EQ(call("permissions").value, expected);
  EXPECT_EQ(desktop.permissions->screenCaptureRequests, 0);
  EXPECT_EQ(call("requestPermissions").value, expected);
  EXPECT_EQ(desktop.permissions->screenCaptureRequests, 1);
  EXPECT_EQ(desktop.permissions->inputRequests, 1);
}

TEST_F(BridgeFixture, WhereTheDesktopAsksInItsOwnDialogTheRequestIsAnsweredAfterTheUser) {
  desktop.permissions->dialog = true;
  desktop.permissions->screenCapture = false;
  desktop.permissions->input = false;
  auto pending = send("requestPermissions");
  EXPECT_FALSE(pending->answer().done) << "answered before the customer answered the dialog";
  ASSERT_TRUE(desktop.permissions->answerDialog);
  desktop.permissions->screenCapture = true;
  desktop.permissions->answerDialog();  // as from the dialog's own thread: through the main queue
  EXPECT_FALSE(pending->answer().done) << "answered off the main queue";
  settle();
  const Value expected(ValueMap{{"screenRecording", true}, {"accessibility", false}, {"askedInDialog", true}});
  EXPECT_EQ(pending->answer().value, expected) << "the refusal must be able to point to the dialog";
}

TEST_F(BridgeFixture, AnUnknownMethodIsNotImplemented) {
  for (const char* method : {"launchRockets", "Capabilities", ""}) EXPECT_TRUE(call(method).notImplemented) << method;
}

TEST_F(BridgeFixture, DesktopShortcutFailuresBecomeErrorReplies) {
  desktop.bundle->executablePath = "/home/customer/Downloads/tolmira-support";
  Answer a = call("createDesktopShortcut");
  EXPECT_EQ(a.code, "install_first");
  EXPECT_EQ(a.message, "Move Tolmira Support to Applications, open it there, then create the shortcut.");
  EXPECT_TRUE(a.details.isNull());
  desktop.bundle->executablePath = "/Applications/Tolmira Support.app/bin/tolmira-support";
  desktop.userFolders->desktopPath.reset();
  a = call("createDesktopShortcut");
  EXPECT_EQ(a.code, "desktop_unavailable");
  EXPECT_EQ(a.message, "The Desktop folder is unavailable.");
}

TEST_F(BridgeFixture, AGoneBridgeLeavesNoHandlerAndStopsItsCapture) {
  ASSERT_TRUE(isNull(start()));
  std::shared_ptr<tolmira::os::testing::FakeCaptureStream> running = desktop.capturer->streams.back();
  bridge.reset();
  settle();
  EXPECT_EQ(running->stopCalls, 1);
  auto pending = std::make_shared<PendingCall>(host.invokeMethod("permissions", {}));
  settle();
  EXPECT_TRUE(pending->answer().missingHandler);
}

}  // namespace
}  // namespace bridge_test

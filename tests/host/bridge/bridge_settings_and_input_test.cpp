// "configureStream" and "injectInput" through the dispatcher.

#include "bridge_fixture.h"

namespace bridge_test {
namespace {

TEST_F(BridgeFixture, ConfigureStreamBeforeAnyStartIsBadStreamSettings) {
  Answer a = call("configureStream", validSettings());
  EXPECT_EQ(a.code, "bad_stream_settings");
  EXPECT_EQ(a.message, "Invalid picture settings.");
  EXPECT_TRUE(a.details.isNull());
}

TEST_F(BridgeFixture, EveryStreamSettingIsRequiredTypedAndInRange) {
  ASSERT_TRUE(isNull(start()));
  struct Case {
    const char* key;
    Value value;
    bool valid;
  };
  const std::vector<Case> cases = {
      {"profile", "fast", true},
      {"profile", "sharp", true},
      {"profile", "Fast", false},
      {"profile", 1, false},
      {"show_cursor", false, true},
      {"show_cursor", 1, false},
      {"show_cursor", "true", false},
      {"codec", "h264", true},
      {"codec", "H264", false},
      {"codec", "png", false},
      {"max_width", 640, true},
      {"max_width", 4096, true},
      {"max_width", 639, false},
      {"max_width", 4097, false},
      {"max_width", 1920.0, false},
      {"max_width", "1920", false},
      {"max_height", 480, true},
      {"max_height", 2304, true},
      {"max_height", 479, false},
      {"max_height", 2305, false},
      {"max_height", 10000, false},
      {"fps", 5, true},
      {"fps", 60, true},
      {"fps", 4, false},
      {"fps", 61, false},
      {"fps", 30.0, false},
      {"bitrate_mbps", 1, true},
      {"bitrate_mbps", 20, true},
      {"bitrate_mbps", 0, false},
      {"bitrate_mbps", 21, false},
      {"jpeg_quality", 40, true},
      {"jpeg_quality", 95, true},
      {"jpeg_quality", 39, false},
      {"jpeg_quality", 96, false},
      {"queue_depth", 1, true},
      {"queue_depth", 8, true},
      {"queue_depth", 0, false},
      {"queue_depth", 9, false},
      {"queue_depth", Value(), false},
  };
  for (const Case& c : cases) {
    ValueMap settings = validSettings();
    settings.set(c.key, c.value);
    Answer a = call("configureStream", settings);
    if (c.valid) {
      EXPECT_TRUE(isNull(a)) << c.key << " = " << c.value.debugString();
    } else {
      EXPECT_EQ(a.code, "bad_stream_settings") << c.key << " = " << c.value.debugString();
    }
  }
  for (const char* key : {"profile", "show_cursor", "codec", "max_width", "max_height", "fps", "bitrate_mbps",
                          "jpeg_quality", "queue_depth"}) {
    ValueMap settings = validSettings();
    settings.erase(key);
    EXPECT_EQ(call("configureStream", settings).code, "bad_stream_settings") << "without " << key;
  }
  for (Value notAMap : {Value(), Value("jpeg"), Value(ValueList{})}) {
    EXPECT_EQ(call("configureStream", notAMap).code, "bad_stream_settings");
  }
}

TEST_F(BridgeFixture, ValidSettingsReachTheRunningStream) {
  ASSERT_TRUE(isNull(start()));
  ValueMap settings = validSettings();
  settings.set("max_width", 960);
  settings.set("max_height", 600);
  settings.set("fps", 12);
  settings.set("show_cursor", false);
  settings.set("queue_depth", 8);
  ASSERT_TRUE(isNull(call("configureStream", settings)));
  ASSERT_EQ(stream().updates.size(), 1u);
  EXPECT_EQ(stream().updates[0], (tolmira::os::StreamConfiguration{960, 600, 12, 8, false, 960, 600}));

  stream().updateError = tolmira::os::Error{"X11ScreenCaptureErrorDomain", 6, "The picture settings are not valid."};
  Answer a = call("configureStream", settings);
  EXPECT_EQ(a.code, "stream_settings_failed");
  EXPECT_EQ(a.message, "The picture settings are not valid.");
}

TEST_F(BridgeFixture, InputBeforeAnyStartIsNotAuthorizedWhateverItSays) {
  for (Value argument :
       {Value(), Value(ValueMap{{"action", 5}}), Value(ValueMap{{"action", "keyDown"}, {"keyCode", 1}})}) {
    Answer a = call("injectInput", argument);
    EXPECT_EQ(a.code, "input_not_authorized");
    EXPECT_EQ(a.message, "Remote input is allowed only during an authorized session.");
  }
  EXPECT_TRUE(desktop.input->events.empty());
}

TEST_F(BridgeFixture, InputWithoutThePermissionIsNotAuthorized) {
  ASSERT_TRUE(isNull(start()));
  desktop.permissions->input = false;
  EXPECT_EQ(call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 1}}).code, "input_not_authorized");
  EXPECT_TRUE(desktop.input->events.empty());
}

TEST_F(BridgeFixture, MalformedAndInvalidInputGetTheirOwnMessages) {
  ASSERT_TRUE(isNull(start()));
  for (Value malformed :
       {Value(), Value(ValueMap{}), Value(ValueMap{{"action", 5}}), Value(ValueMap{{"x", 0.5}}), Value("mouseMove")}) {
    Answer a = call("injectInput", malformed);
    EXPECT_EQ(a.code, "bad_input") << malformed.debugString();
    EXPECT_EQ(a.message, "Invalid input event.") << malformed.debugString();
  }
  for (Value invalid : {Value(ValueMap{{"action", "click"}}), Value(ValueMap{{"action", "keyDown"}, {"keyCode", 128}}),
                        Value(ValueMap{{"action", "mouseMove"}, {"x", 2}, {"y", 0}}),
                        Value(ValueMap{{"action", "scroll"}, {"dx", "1"}, {"dy", 0}})}) {
    Answer a = call("injectInput", invalid);
    EXPECT_EQ(a.code, "bad_input") << invalid.debugString();
    EXPECT_EQ(a.message, "Invalid remote input.") << invalid.debugString();
  }
  EXPECT_TRUE(desktop.input->events.empty());
}

TEST_F(BridgeFixture, PointerInputAimsAtTheSharedDisplayWhereverItIsNow) {
  desktop.capturer->displays =
      std::vector<tolmira::os::DisplayInfo>{{4, 1280, 1024, tolmira::os::ScreenRect{-1280, 0, 1280, 1024}, true}};
  desktop.capturer->bounds = {{4, tolmira::os::ScreenRect{-1280, 0, 1280, 1024}}};
  ASSERT_TRUE(isNull(start()));
  ASSERT_TRUE(isNull(call("injectInput", ValueMap{{"action", "mouseMove"}, {"x", 1}, {"y", 0.5}})));
  EXPECT_DOUBLE_EQ(desktop.input->events.back().x, -1.0);
  EXPECT_DOUBLE_EQ(desktop.input->events.back().y, 511.5);
  desktop.capturer->bounds.clear();  // the monitor went away
  EXPECT_EQ(call("injectInput", ValueMap{{"action", "mouseMove"}, {"x", 1}, {"y", 0.5}}).message,
            "Invalid remote input.");
}

TEST_F(BridgeFixture, InputDuringAStartStillGoingIsAcceptedButHasNoDisplayToAimAt) {
  desktop.capturer->streamsAnswerAtOnce = false;
  auto pending = send("startCapture", locally());
  EXPECT_TRUE(isNull(call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 56}})));
  EXPECT_EQ(call("injectInput", ValueMap{{"action", "mouseMove"}, {"x", 0}, {"y", 0}}).code, "bad_input");
  stream().finishStart();
  settle();
  EXPECT_TRUE(isNull(pending->answer()));
  EXPECT_TRUE(isNull(call("injectInput", ValueMap{{"action", "mouseMove"}, {"x", 0}, {"y", 0}})));
}

TEST_F(BridgeFixture, ReleaseInputAndStopLetGoOfEverythingHeld) {
  ASSERT_TRUE(isNull(start()));
  call("injectInput", ValueMap{{"action", "mouseDown"}, {"x", 0.5}, {"y", 0.5}, {"button", "left"}});
  call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 55}});
  desktop.input->events.clear();
  ASSERT_TRUE(isNull(call("releaseInput")));
  ASSERT_EQ(desktop.input->events.size(), 2u);
  EXPECT_EQ(desktop.input->events[0].type, tolmira::os::input_type::kLeftMouseUp);
  EXPECT_EQ(desktop.input->events[1].type, tolmira::os::input_type::kKeyUp);

  call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 56}});
  desktop.input->events.clear();
  call("stopCapture");
  ASSERT_EQ(desktop.input->events.size(), 1u);
  EXPECT_EQ(desktop.input->events[0].keyCode, 56);
  EXPECT_TRUE(isNull(call("releaseInput"))) << "also fine with nothing held and no capture";
}

TEST_F(BridgeFixture, KeysLeftDownByAnEarlierRunAreReleasedAtStartAndAtEveryCaptureStart) {
  EXPECT_EQ(desktop.input->heldReleases, 1) << "when the bridge is made";
  ASSERT_TRUE(isNull(start()));
  EXPECT_EQ(desktop.input->heldReleases, 2);
  call("stopCapture");
  ASSERT_TRUE(isNull(start()));
  EXPECT_EQ(desktop.input->heldReleases, 3);
  EXPECT_EQ(call("startCapture", ValueMap{}).code, "consent_required");
  EXPECT_EQ(desktop.input->heldReleases, 3) << "a refused start touches nothing";
}

TEST_F(BridgeFixture, ARecordTheDesktopDoesNotTakeInTimeGetsTheInputError) {
  ASSERT_TRUE(isNull(start()));
  for (bool behind : {true, false}) {
    desktop.input->behind = behind;
    desktop.input->slow = !behind;
    const Answer a = call("injectInput", ValueMap{{"action", "keyDown"}, {"keyCode", 56}});
    EXPECT_EQ(a.code, "bad_input") << behind;
    EXPECT_EQ(a.message, "Invalid remote input.") << behind;
  }
  desktop.input->slow = false;
  EXPECT_TRUE(isNull(call("injectInput", ValueMap{{"action", "keyUp"}, {"keyCode", 56}})));
}

TEST_F(BridgeFixture, CommandCAndCommandVGoThroughTheDesktopClipboard) {
  ASSERT_TRUE(isNull(start()));
  desktop.input->events.clear();
  for (int key : {8, 9}) {
    for (auto [action, code] :
         std::vector<std::pair<const char*, int>>{{"keyDown", 55}, {"keyDown", key}, {"keyUp", key}, {"keyUp", 55}}) {
      EXPECT_TRUE(isNull(call("injectInput", ValueMap{{"action", action}, {"keyCode", code}}))) << action << code;
    }
  }
  EXPECT_EQ(desktop.clipboard->copies, 1);
  EXPECT_EQ(desktop.clipboard->pasteOffers, 1);
  for (const auto& event : desktop.input->events) EXPECT_NE(event.keyCode, 8) << "no Control+C reaches the desktop";
}

}  // namespace
}  // namespace bridge_test

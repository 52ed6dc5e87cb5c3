#include "host/input/remote_input_controller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "os/testing/recording_services.h"

namespace {

using engine::Value;
using engine::ValueMap;
using tolmira::host::InvalidRemoteInput;
using tolmira::host::RemoteInputController;
using tolmira::os::InputEvent;
using tolmira::os::ScreenRect;
namespace type = tolmira::os::input_type;
namespace flag = tolmira::os::input_flag;

struct InputFixture : testing::Test {
  tolmira::os::testing::RecordingInputPoster poster;
  std::optional<ScreenRect> bounds = ScreenRect{0, 0, 1920, 1080};
  RemoteInputController controller{[this] { return bounds; }, poster};

  void apply(ValueMap event) { controller.apply(event); }
  const InputEvent& last() const { return poster.events.back(); }

  static ValueMap mouse(const char* action, double x = 0.5, double y = 0.5, Value button = {}, Value clicks = {}) {
    ValueMap m{{"action", action}, {"x", x}, {"y", y}};
    if (!button.isNull()) m.set("button", button);
    if (!clicks.isNull()) m.set("clickCount", clicks);
    return m;
  }
  static ValueMap key(const char* action, Value code) { return {{"action", action}, {"keyCode", code}}; }
};

TEST_F(InputFixture, MoveWithNothingHeldIsAPlainMoveWhateverButtonItNames) {
  apply(mouse("mouseMove", 0.5, 0.5, "right", 3));
  EXPECT_EQ(last().type, type::kMouseMoved);
  EXPECT_EQ(last().mouseButton, 0);
  EXPECT_EQ(last().clickState, 1);
  EXPECT_DOUBLE_EQ(last().x, 959.5);
  EXPECT_DOUBLE_EQ(last().y, 539.5);
}

TEST_F(InputFixture, ClickCountTravelsWithTheDownAndIsRepeatedOnDragsAndTheUp) {
  apply(mouse("mouseDown", 0.1, 0.1, "left", 2));
  EXPECT_EQ(last().type, type::kLeftMouseDown);
  EXPECT_EQ(last().clickState, 2);
  apply(mouse("mouseMove", 0.2, 0.2, {}, 1));
  EXPECT_EQ(last().type, type::kLeftMouseDragged);
  EXPECT_EQ(last().clickState, 2);
  apply(mouse("mouseUp", 0.2, 0.2, "left", 1));
  EXPECT_EQ(last().type, type::kLeftMouseUp);
  EXPECT_EQ(last().clickState, 2);
  apply(mouse("mouseMove"));
  EXPECT_EQ(last().type, type::kMouseMoved);
  EXPECT_EQ(last().clickState, 1);
}

TEST_F(InputFixture, EventTypesFollowActionAndButton) {
  struct Case {
    const char* button;
    int down, drag, up, number;
  };
  for (const Case& c : {Case{"left", 1, 6, 2, 0}, Case{"right", 3, 7, 4, 1}, Case{"middle", 25, 27, 26, 2}}) {
    poster.events.clear();
    apply(mouse("mouseDown", 0.5, 0.5, c.button));
    apply(mouse("mouseMove"));
    apply(mouse("mouseUp", 0.5, 0.5, c.button));
    ASSERT_EQ(poster.events.size(), 3u);
    EXPECT_EQ(poster.events[0].type, c.down) << c.button;
    EXPECT_EQ(poster.events[1].type, c.drag) << c.button;
    EXPECT_EQ(poster.events[2].type, c.up) << c.button;
    for (const InputEvent& e : poster.events) EXPECT_EQ(e.mouseButton, c.number) << c.button;
  }
}

TEST_F(InputFixture, WithLeftAndRightHeldAMoveDragsLeftWithItsClickCount) {
  apply(mouse("mouseDown", 0.5, 0.5, "right", 1));
  apply(mouse("mouseDown", 0.5, 0.5, "left", 3));
  apply(mouse("mouseMove", 0.5, 0.5, "right"));
  EXPECT_EQ(last().type, type::kLeftMouseDragged);
  EXPECT_EQ(last().clickState, 3);
}

TEST_F(InputFixture, AnUpForAButtonNotHeldStillPostsWithClickStateOne) {
  apply(mouse("mouseUp", 0.5, 0.5, "middle", 2));
  EXPECT_EQ(last().type, type::kOtherMouseUp);
  EXPECT_EQ(last().clickState, 1);
}

TEST_F(InputFixture, LenientButtonAndClickCountReadings) {
  apply(mouse("mouseDown", 0.5, 0.5, 7, "2"));  // a non-string button is left; a string count is 1
  EXPECT_EQ(last().type, type::kLeftMouseDown);
  EXPECT_EQ(last().clickState, 1);
  apply(mouse("mouseDown", 0.5, 0.5, "right", 2.9));  // a real count is truncated
  EXPECT_EQ(last().clickState, 2);
}

TEST_F(InputFixture, PointMapsZeroToTheFirstPixelAndOneToTheLast) {
  using P = tolmira::host::InputPoint;
  EXPECT_EQ(RemoteInputController::point(1, 1, {0, 0, 1920, 1080}), (P{1919, 1079}));
  EXPECT_EQ(RemoteInputController::point(0, 0, {0, 0, 1920, 1080}), (P{0, 0}));
  EXPECT_EQ(RemoteInputController::point(0.7, 0.5, {10, 20, 1, 1}), (P{10, 20}));
  EXPECT_EQ(RemoteInputController::point(0, 0.5, {-1280, 0, 1280, 1024}), (P{-1280, 511.5}));
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  for (double bad : {1.0000001, -0.0001, nan, inf, -inf}) {
    EXPECT_FALSE(RemoteInputController::point(bad, 0.5, {0, 0, 100, 100})) << bad;
    EXPECT_FALSE(RemoteInputController::point(0.5, bad, {0, 0, 100, 100})) << bad;
  }
  EXPECT_FALSE(RemoteInputController::point(0.5, 0.5, {0, 0, 0, 100}));
}

TEST_F(InputFixture, ScrollRoundsHalvesAwayFromZero) {
  apply({{"action", "scroll"}, {"dx", 0.5}, {"dy", -2.5}});
  EXPECT_EQ(last().type, type::kScrollWheel);
  EXPECT_EQ(last().wheelVertical, -3);
  EXPECT_EQ(last().wheelHorizontal, 1);
  apply({{"action", "scroll"}, {"dx", std::int64_t(10000)}, {"dy", -10000.0}});
  EXPECT_EQ(last().wheelHorizontal, 10000);
  EXPECT_EQ(last().wheelVertical, -10000);
}

TEST_F(InputFixture, ModifierFlagsComeFromTheHeldKeysAfterTheRecordsOwnChange) {
  apply(key("keyDown", 56));
  EXPECT_EQ(last().flags, flag::kShift) << "a Shift down already carries Shift";
  apply(key("keyDown", std::int64_t(0)));
  EXPECT_EQ(last().type, type::kKeyDown);
  EXPECT_EQ(last().keyCode, 0);
  EXPECT_EQ(last().flags, flag::kShift);
  apply(key("keyUp", 56));
  EXPECT_EQ(last().flags, 0u);
  for (auto [code, bit] : std::vector<std::pair<int, std::uint64_t>>{{60, flag::kShift},
                                                                     {59, flag::kControl},
                                                                     {62, flag::kControl},
                                                                     {58, flag::kAlternate},
                                                                     {61, flag::kAlternate},
                                                                     {55, flag::kCommand},
                                                                     {54, flag::kCommand}}) {
    apply(key("keyDown", code));
    EXPECT_EQ(last().flags, bit) << code;
    apply(key("keyUp", code));
  }
  apply(key("keyDown", 55));
  apply(mouse("mouseMove"));
  EXPECT_EQ(last().flags, flag::kCommand) << "mouse events carry the flags too";
  apply({{"action", "scroll"}, {"dx", 0}, {"dy", 1}});
  EXPECT_EQ(last().flags, flag::kCommand);
}

TEST_F(InputFixture, AKeyUpForAKeyNotHeldPostsWithTheHeldFlags) {
  apply(key("keyDown", 58));
  apply(key("keyUp", 12));
  EXPECT_EQ(last().type, type::kKeyUp);
  EXPECT_EQ(last().flags, flag::kAlternate);
}

TEST_F(InputFixture, ReleaseAllLetsGoOfButtonsThenKeysInOrder) {
  apply(key("keyDown", 56));
  apply(key("keyDown", 55));
  apply(mouse("mouseDown", 0.25, 0.5, "right", 1));
  apply(mouse("mouseDown", 0.25, 0.5, "left", 2));
  poster.events.clear();
  controller.releaseAll();
  ASSERT_EQ(poster.events.size(), 4u);
  const std::uint64_t both = flag::kShift | flag::kCommand;
  EXPECT_EQ(poster.events[0], (InputEvent{type::kLeftMouseUp, 479.75, 539.5, 0, 0, 0, 0, 0, both}));
  EXPECT_EQ(poster.events[1], (InputEvent{type::kRightMouseUp, 479.75, 539.5, 1, 0, 0, 0, 0, both}));
  EXPECT_EQ(poster.events[2], (InputEvent{type::kKeyUp, 0, 0, 0, 0, 55, 0, 0, flag::kShift}));
  EXPECT_EQ(poster.events[3], (InputEvent{type::kKeyUp, 0, 0, 0, 0, 56, 0, 0, 0}));
  poster.events.clear();
  controller.releaseAll();
  EXPECT_TRUE(poster.events.empty()) << "nothing is held any more";
  apply(mouse("mouseMove"));
  EXPECT_EQ(last().type, type::kMouseMoved);
}

TEST_F(InputFixture, InvalidRecordsThrowTheInputErrorAndChangeNothing) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    ValueMap event;
  };
  const std::vector<Case> cases = {
      {"empty map", {}},
      {"no action", {{"x", 0.5}}},
      {"action not a string", {{"action", 5}}},
      {"unknown action", {{"action", "click"}}},
      {"other letter case", mouse("MouseDown")},
      {"key code missing", {{"action", "keyDown"}}},
      {"key code 128", key("keyDown", 128)},
      {"key code -1", key("keyUp", -1)},
      {"key code fractional", key("keyDown", 3.5)},
      {"key code a string", key("keyDown", "3")},
      {"key code a bool", key("keyDown", true)},
      {"scroll without dy", {{"action", "scroll"}, {"dx", 1}}},
      {"scroll too far", {{"action", "scroll"}, {"dx", 10000.5}, {"dy", 0}}},
      {"scroll not finite", {{"action", "scroll"}, {"dx", 0}, {"dy", nan}}},
      {"scroll a string", {{"action", "scroll"}, {"dx", "1"}, {"dy", 0}}},
      {"x missing", {{"action", "mouseMove"}, {"y", 0.5}}},
      {"y a string", {{"action", "mouseMove"}, {"x", 0.5}, {"y", "0.5"}}},
      {"x above one", mouse("mouseDown", 1.0000001)},
      {"y below zero", mouse("mouseUp", 0.5, -0.0001)},
      {"unknown button", mouse("mouseDown", 0.5, 0.5, "back")},
      {"click count 0", mouse("mouseDown", 0.5, 0.5, "left", 0)},
      {"click count 4", mouse("mouseDown", 0.5, 0.5, "left", 4)},
      {"click count NaN", mouse("mouseDown", 0.5, 0.5, "left", nan)},
  };
  apply(key("keyDown", 56));
  apply(mouse("mouseDown", 0.1, 0.1, "left", 1));
  for (const Case& c : cases) {
    const std::size_t before = poster.events.size();
    try {
      controller.apply(c.event);
      ADD_FAILURE() << c.name << ": accepted";
    } catch (const InvalidRemoteInput& e) {
      EXPECT_STREQ(e.what(), "Invalid remote input.") << c.name;
      EXPECT_EQ(e.error().domain, "com.tolmira.support.input");
      EXPECT_EQ(e.error().code, 1);
    }
    EXPECT_EQ(poster.events.size(), before) << c.name << ": posted";
  }
  // The held state is untouched: release lets go of exactly what was held.
  poster.events.clear();
  controller.releaseAll();
  ASSERT_EQ(poster.events.size(), 2u);
  EXPECT_DOUBLE_EQ(poster.events[0].x, 0.1 * 1919);
}

TEST_F(InputFixture, MouseRecordsNeedADisplayToAimAt) {
  for (std::optional<ScreenRect> none :
       {std::optional<ScreenRect>(), std::optional<ScreenRect>(ScreenRect{0, 0, 0, 0})}) {
    bounds = none;
    EXPECT_THROW(apply(mouse("mouseMove")), InvalidRemoteInput);
  }
  EXPECT_TRUE(poster.events.empty());
  apply(key("keyDown", 1));  // keys and scrolls need none
  apply({{"action", "scroll"}, {"dx", 0}, {"dy", 3}});
  EXPECT_EQ(poster.events.size(), 2u);
}

TEST_F(InputFixture, ADesktopStillBusyGetsNothingAndNothingChanges) {
  poster.behind = true;
  EXPECT_THROW(apply(key("keyDown", 56)), tolmira::host::RemoteInputTimedOut);
  EXPECT_THROW(apply(mouse("mouseDown")), tolmira::host::RemoteInputTimedOut);
  EXPECT_TRUE(poster.events.empty());
  poster.behind = false;
  controller.releaseAll();
  EXPECT_TRUE(poster.events.empty()) << "nothing was counted as held";
}

TEST_F(InputFixture, ARecordSentButNotTakenInTimeFailsYetCountsAsHeld) {
  poster.slow = true;
  EXPECT_THROW(apply(key("keyDown", 56)), tolmira::host::RemoteInputTimedOut);
  ASSERT_EQ(poster.events.size(), 1u);
  poster.slow = false;
  controller.releaseAll();
  ASSERT_EQ(poster.events.size(), 2u);
  EXPECT_EQ(last().type, type::kKeyUp);
  EXPECT_EQ(last().keyCode, 56);
}

struct ClipboardShortcutFixture : InputFixture {
  tolmira::os::testing::RecordingDesktopClipboard clipboard;
  RemoteInputController shortcuts{[this] { return bounds; }, poster, &clipboard};
  std::vector<int> keyCodes() const {
    std::vector<int> codes;
    for (const InputEvent& event : poster.events)
      codes.push_back(event.type == type::kKeyDown ? event.keyCode : -event.keyCode);
    return codes;
  }
};

TEST_F(ClipboardShortcutFixture, CommandCCopiesTheSelectionWithoutAKeystroke) {
  for (int command : {55, 54}) {
    poster.events.clear();
    shortcuts.apply(key("keyDown", command));
    shortcuts.apply(key("keyDown", 8));
    shortcuts.apply(key("keyUp", 8));
    shortcuts.apply(key("keyUp", command));
    EXPECT_EQ(keyCodes(), (std::vector<int>{command, -command})) << command;
  }
  EXPECT_EQ(clipboard.copies, 2);
  EXPECT_EQ(clipboard.pasteOffers, 0);
}

TEST_F(ClipboardShortcutFixture, CommandVOffersTheClipboardAndPressesShiftInsertWithCommandLetGo) {
  shortcuts.apply(key("keyDown", 55));
  shortcuts.apply(key("keyDown", 9));
  shortcuts.apply(key("keyUp", 9));
  shortcuts.apply(key("keyUp", 55));
  EXPECT_EQ(clipboard.pasteOffers, 1);
  EXPECT_EQ(keyCodes(), (std::vector<int>{55, -55, 56, 0x72, -0x72, -56, 55, -55}));
  shortcuts.releaseAll();
  EXPECT_EQ(poster.events.size(), 8u) << "nothing left held";
}

TEST_F(ClipboardShortcutFixture, OtherChordsAreTypedAsKeys) {
  struct Case {
    std::vector<int> held;
    int key;
  };
  for (const Case& c : std::vector<Case>{{{}, 8}, {{56, 55}, 8}, {{59}, 9}, {{55}, 0}, {{58, 55}, 9}}) {
    poster.events.clear();
    for (int held : c.held) shortcuts.apply(key("keyDown", held));
    shortcuts.apply(key("keyDown", c.key));
    shortcuts.apply(key("keyUp", c.key));
    EXPECT_EQ(keyCodes().at(c.held.size()), c.key) << c.key;
    shortcuts.releaseAll();
  }
  EXPECT_EQ(clipboard.copies + clipboard.pasteOffers, 0);
}

}  // namespace

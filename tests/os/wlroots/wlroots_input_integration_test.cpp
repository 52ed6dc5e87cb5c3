// Remote input under a real headless sway: the virtual pointer clicks where
// the technician aimed with the right button and scrolls the way X11 does,
// the virtual keyboard types the right characters into a real Wayland text
// field (Command acting as Control), and releasing leaves nothing held.

#include <gtest/gtest.h>

#include "headless_sway.h"
#include "host/input/remote_input_controller.h"
#include "line_process.h"
#include "os/wayland/wlroots/wlroots_services.h"

namespace {

using namespace std::chrono_literals;
using engine::ValueMap;
using tolmira::host::RemoteInputController;
using tolmira::testing::HeadlessSway;
using tolmira::testing::LineProcess;

constexpr int kWidth = 1024;
constexpr int kHeight = 768;

struct WlrootsInput : testing::Test {
  HeadlessSway sway{kWidth, kHeight};
  std::unique_ptr<tolmira::os::ScreenCapturer> capturer = tolmira::os::makeWlrootsScreenCapturer();
  std::unique_ptr<tolmira::os::InputPoster> poster = tolmira::os::makeWlrootsInputPoster();
  std::uint32_t display = std::get<std::vector<tolmira::os::DisplayInfo>>(capturer->shareableDisplays()).front().id;
  RemoteInputController controller{[this] { return capturer->activeDisplayBounds(display); }, *poster};
  std::unique_ptr<LineProcess> window = std::make_unique<LineProcess>(
      std::vector<std::string>{TOLMIRA_WAYLAND_TEST_WINDOW, "input"}, sway.clientEnvironment());

  void SetUp() override { ASSERT_TRUE(expectLine("ready")) << "the text field never got the keyboard focus"; }

  void mouse(const char* action, double x, double y, const char* button = "left") {
    controller.apply({{"action", action}, {"x", x}, {"y", y}, {"button", button}});
  }
  void key(int code, bool down = true) {
    controller.apply({{"action", down ? "keyDown" : "keyUp"}, {"keyCode", code}});
  }
  void tap(int code) {
    key(code);
    key(code, false);
  }
  void shifted(int code) {
    key(56);
    tap(code);
    key(56, false);
  }
  ::testing::AssertionResult expectLine(const std::string& wanted) {
    std::string last;
    if (window->waitForLine([&](const std::string& line) { return line == wanted; }, 15s, &last)) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "wanted \"" << wanted << "\", last line \"" << last << "\"";
  }
};

TEST_F(WlrootsInput, ClicksLandOnTheAimedPixelWithTheRightButton) {
  struct Case {
    double x, y;
    const char* button;
    int qtButton, px, py;
  };
  // Qt's buttons: left 1, right 2, middle 4. The pointer keeps fractions
  // (0.5 of 1024 pixels is 511.5), and Qt rounds them.
  for (const Case& c : std::vector<Case>{{0.5, 0.5, "left", 1, 512, 384},
                                         {0.25, 0.75, "right", 2, 256, 575},
                                         {1.0, 1.0, "middle", 4, kWidth - 1, kHeight - 1},
                                         {0.0, 0.2, "left", 1, 0, 153}}) {
    mouse("mouseMove", c.x, c.y);
    mouse("mouseDown", c.x, c.y, c.button);
    mouse("mouseUp", c.x, c.y, c.button);
    const std::string where = std::to_string(c.qtButton) + " " + std::to_string(c.px) + " " + std::to_string(c.py);
    EXPECT_TRUE(expectLine("press " + where)) << c.button;
    EXPECT_TRUE(expectLine("release " + where)) << c.button;
  }
}

TEST_F(WlrootsInput, ScrollsInTheSameDirectionsAsOnX11) {
  mouse("mouseMove", 0.5, 0.5);
  // Positive vertical amounts turn the wheel away from the user (Qt: positive
  // y), positive sideways ones scroll left (Qt: positive x); 50 pixels a
  // notch, two notches in one event.
  controller.apply({{"action", "scroll"}, {"dx", 0.0}, {"dy", 50.0}});
  EXPECT_TRUE(expectLine("wheel 0 120"));
  controller.apply({{"action", "scroll"}, {"dx", 0.0}, {"dy", -100.0}});
  EXPECT_TRUE(expectLine("wheel 0 -240"));
  controller.apply({{"action", "scroll"}, {"dx", 50.0}, {"dy", 0.0}});
  EXPECT_TRUE(expectLine("wheel 120 0"));
}

TEST_F(WlrootsInput, TypesCharactersIntoARealTextFieldAndCommandActsAsControl) {
  // "Hi, 42!" by key position on the US layout.
  shifted(4);   // H
  tap(34);      // i
  tap(43);      // ,
  tap(49);      // space
  tap(21);      // 4
  tap(19);      // 2
  shifted(18);  // !
  EXPECT_TRUE(expectLine("text:Hi, 42!"));

  // Command+A selects everything; typing replaces it.
  key(55);
  tap(0);
  key(55, false);
  tap(7);  // x
  EXPECT_TRUE(expectLine("text:x"));
}

TEST_F(WlrootsInput, ReleaseAllLeavesNoKeyOrButtonHeld) {
  key(56);  // Shift
  mouse("mouseMove", 0.5, 0.5);
  mouse("mouseDown", 0.5, 0.5);
  EXPECT_TRUE(expectLine("press 1 512 384"));
  controller.releaseAll();
  EXPECT_TRUE(expectLine("release 1 512 384"));
  // Shift is up again: a letter comes out small.
  mouse("mouseMove", 0.1, 0.03);
  mouse("mouseDown", 0.1, 0.03);
  mouse("mouseUp", 0.1, 0.03);
  tap(0);  // a
  EXPECT_TRUE(expectLine("text:a"));
}

}  // namespace

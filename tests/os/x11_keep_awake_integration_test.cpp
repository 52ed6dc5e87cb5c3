// Keep-awake on a real X server (Xvfb): while an activity runs the server's
// screen saver does not start, and it works again once the activity ends.
// Xvfb has no DPMS: power saving is then neither touched nor recorded.

#include <gtest/gtest.h>
#include <unistd.h>
#include <xcb/screensaver.h>
#include <xcb/xcb.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "os/keep_awake.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The test's own client of the server, as the desktop's settings would be.
class Desktop {
 public:
  Desktop() : connection_(xcb_connect(nullptr, nullptr)) {
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
  }
  ~Desktop() { xcb_disconnect(connection_); }
  bool connected() const { return xcb_connection_has_error(connection_) == 0; }

  // The screen saver starts after one idle second.
  void screenSaverAfterOneSecond() {
    xcb_set_screen_saver(connection_, 1, 0, XCB_BLANKING_PREFERRED, XCB_EXPOSURES_DEFAULT);
    xcb_force_screen_saver(connection_, XCB_SCREEN_SAVER_RESET);
    free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
  }
  bool screenSaverOn() {
    std::unique_ptr<xcb_screensaver_query_info_reply_t, decltype(&free)> info(
        xcb_screensaver_query_info_reply(connection_, xcb_screensaver_query_info(connection_, screen_->root), nullptr),
        &free);
    return info && info->state == XCB_SCREENSAVER_STATE_ON;
  }

 private:
  xcb_connection_t* connection_;
  xcb_screen_t* screen_;
};

TEST(X11KeepAwakeIntegration, WhileAnActivityRunsTheScreenSaverWaits) {
  tolmira::testing::XvfbServer server(640, 480);
  std::string pattern = (fs::temp_directory_path() / "tolmira-keep-awake-XXXXXX").string();
  const fs::path folder = mkdtemp(pattern.data());
  const fs::path stateFile = folder / "x11-power-saving-off";
  Desktop desktop;
  ASSERT_TRUE(desktop.connected());
  auto keepAwake = tolmira::os::makeX11KeepAwake(stateFile);

  desktop.screenSaverAfterOneSecond();
  std::this_thread::sleep_for(2500ms);
  ASSERT_TRUE(desktop.screenSaverOn()) << "the server's screen saver starts by itself";

  desktop.screenSaverAfterOneSecond();
  auto activity = keepAwake->begin("support");
  std::this_thread::sleep_for(2500ms);
  EXPECT_FALSE(desktop.screenSaverOn()) << "suspended while support runs";
  EXPECT_FALSE(fs::exists(stateFile)) << "no DPMS, nothing recorded";

  activity.reset();
  desktop.screenSaverAfterOneSecond();
  std::this_thread::sleep_for(2500ms);
  EXPECT_TRUE(desktop.screenSaverOn()) << "back once support ends";
  fs::remove_all(folder);
}

}  // namespace

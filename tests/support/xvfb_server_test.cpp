// The tests' private X server: it answers once started, goes when the object
// goes (also when it hangs), and a missing program is a failure that says so.

#include "tests/support/xvfb_server.h"

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace tolmira::testing {
namespace {

// The screen's size as the server reports it; nothing when it does not answer.
std::optional<std::pair<int, int>> screenOf(const std::string& display) {
  xcb_connection_t* connection = xcb_connect(display.c_str(), nullptr);
  std::optional<std::pair<int, int>> size;
  if (!xcb_connection_has_error(connection)) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    size = std::make_pair(int(screen->width_in_pixels), int(screen->height_in_pixels));
  }
  xcb_disconnect(connection);
  return size;
}

// Restores an environment variable when the test ends.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name) : name_(name) {
    if (const char* value = std::getenv(name)) value_ = value;
  }
  ~SavedVariable() {
    if (value_)
      ::setenv(name_, value_->c_str(), 1);
    else
      ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> value_;
};

TEST(XvfbServerTest, AnswersWithItsSizeAndSetsDisplayOnlyWhenAsked) {
  SavedVariable display("DISPLAY");
  ::setenv("DISPLAY", ":untouched", 1);
  {
    XvfbServer server(XvfbServer::Options{.width = 800, .height = 600});
    EXPECT_EQ(screenOf(server.display()), std::make_pair(800, 600));
    EXPECT_STREQ(std::getenv("DISPLAY"), ":untouched");
  }
  XvfbServer sized(640, 480);
  EXPECT_EQ(std::getenv("DISPLAY"), sized.display());
  EXPECT_EQ(screenOf(sized.display()), std::make_pair(640, 480));
}

TEST(XvfbServerTest, GoesWithTheObjectEvenWhilePaused) {
  std::string address;
  {
    XvfbServer server(XvfbServer::Options{.width = 320, .height = 240, .framebufferFile = true});
    address = server.display();
    ASSERT_TRUE(screenOf(address));
    server.paintBehindTheServersBack(0, 0, 10, 10, 0xFF0000);
    server.pause();  // a hung server must not hang the test's end
  }
  EXPECT_FALSE(screenOf(address)) << address << " still answers";
}

TEST(XvfbServerTest, KillEndsTheServerAtOnce) {
  XvfbServer server(XvfbServer::Options{.width = 320, .height = 240});
  const std::string address = server.display();
  server.kill();
  EXPECT_FALSE(server.running());
  EXPECT_FALSE(screenOf(address)) << address << " still answers";
}

TEST(XvfbServerTest, AWindowManagerIsReadyWhenTheServerIs) {
  XvfbServer server(XvfbServer::Options{.windowManager = true});
  xcb_connection_t* connection = xcb_connect(server.display().c_str(), nullptr);
  ASSERT_FALSE(xcb_connection_has_error(connection));
  const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
  const char name[] = "_NET_SUPPORTING_WM_CHECK";
  auto* atom = xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof name - 1, name), nullptr);
  ASSERT_NE(atom, nullptr);
  auto* reply = xcb_get_property_reply(
      connection, xcb_get_property(connection, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
  ASSERT_NE(reply, nullptr);
  EXPECT_EQ(xcb_get_property_value_length(reply), 4);
  std::free(reply);
  std::free(atom);
  xcb_disconnect(connection);
}

TEST(XvfbServerTest, AMissingProgramFailsAndSaysWhich) {
  SavedVariable path("PATH");
  const auto empty = std::filesystem::temp_directory_path() / "tolmira-no-programs";
  std::filesystem::create_directories(empty);
  ::setenv("PATH", empty.c_str(), 1);
  try {
    XvfbServer server(XvfbServer::Options{});
    ADD_FAILURE() << "started without Xvfb on the PATH";
  } catch (const std::runtime_error& error) {
    EXPECT_NE(std::string(error.what()).find("Xvfb could not be started"), std::string::npos) << error.what();
  }
  std::filesystem::remove(empty);
}

}  // namespace
}  // namespace tolmira::testing

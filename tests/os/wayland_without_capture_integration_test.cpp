// A real Wayland session (headless mutter's display) whose session bus has
// neither mutter's interfaces nor a desktop portal, and whose compositor
// offers no screen copy: the program's own choice of backend refuses both
// permissions with one diagnostic line, and capture fails with the reason.

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>

#include "os/desktop_services.h"
#include "os/wayland/wayland_desktop.h"

namespace {

using namespace tolmira::os;

// What the program writes to standard error while it lives.
class CapturedDiagnostics {
 public:
  CapturedDiagnostics() : previous_(std::cerr.rdbuf(text_.rdbuf())) {}
  ~CapturedDiagnostics() { std::cerr.rdbuf(previous_); }
  std::string text() const { return text_.str(); }

 private:
  std::ostringstream text_;
  std::streambuf* previous_;
};

long linesIn(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

struct WaylandWithoutCapture : testing::Test {
  void SetUp() override {
    ASSERT_NE(std::getenv("WAYLAND_DISPLAY"), nullptr) << "run inside scripts/with-headless-gnome.sh";
    ASSERT_FALSE(wayland::gnomeAvailable()) << "mutter is on this bus: run under a second dbus-run-session";
  }
};

TEST_F(WaylandWithoutCapture, BothPermissionsAreRefusedWithOneDiagnosticLine) {
  CapturedDiagnostics diagnostics;
  auto permissions = makeDesktopPermissions();
  EXPECT_FALSE(permissions->screenCaptureAllowed());
  EXPECT_FALSE(permissions->inputAllowed());
  permissions->requestScreenCapture();
  permissions->requestInput();
  const std::string told = diagnostics.text();
  EXPECT_EQ(told.rfind("Tolmira Support capture diagnostic: ", 0), 0u) << told;
  EXPECT_NE(told.find("offers no screen capture or remote input"), std::string::npos) << told;
  EXPECT_EQ(linesIn(told), 1) << told;
}

TEST_F(WaylandWithoutCapture, CaptureFailsWithTheReason) {
  CapturedDiagnostics diagnostics;
  DesktopServices services = makeLinuxDesktopServices();
  EXPECT_FALSE(services.permissions->screenCaptureAllowed());
  EXPECT_FALSE(services.permissions->inputAllowed());
  EXPECT_EQ(linesIn(diagnostics.text()), 1) << diagnostics.text();

  const auto displays = services.capturer->shareableDisplays();
  ASSERT_TRUE(std::holds_alternative<Error>(displays)) << "a display to share without any capture path";
  const Error& listed = std::get<Error>(displays);
  EXPECT_EQ(listed.domain, wayland::kCaptureErrorDomain);
  EXPECT_NE(listed.description.find("offers no screen capture"), std::string::npos) << listed.description;

  auto created = services.capturer->createStream(DisplayInfo{}, StreamConfiguration{1280, 720, 15, 3, true}, {},
                                                 *services.captureQueue);
  ASSERT_TRUE(std::holds_alternative<Error>(created)) << "a stream without any capture path";
  EXPECT_NE(std::get<Error>(created).description.find("offers no screen capture"), std::string::npos);
  EXPECT_FALSE(services.capturer->activeDisplayBounds(0).has_value());
}

}  // namespace

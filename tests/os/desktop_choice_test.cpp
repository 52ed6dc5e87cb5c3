// The backend is chosen from the session's environment, and a Wayland desktop
// without a capture path refuses both permissions and says why once.

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "os/desktop/display_server.h"
#include "os/desktop_kind.h"
#include "os/wayland/wayland_desktop.h"

namespace {

using tolmira::os::DisplayServer;
using tolmira::os::displayServerFrom;

TEST(DisplayServerChoice, WaylandWhenTheSessionSaysSoOrAWaylandDisplayIsNamed) {
  struct Case {
    const char* sessionType;
    const char* waylandDisplay;
    DisplayServer expected;
  };
  for (const Case& c : std::vector<Case>{{"wayland", "", DisplayServer::wayland},
                                         {"wayland", "wayland-0", DisplayServer::wayland},
                                         {"", "wayland-0", DisplayServer::wayland},
                                         {"x11", "wayland-1", DisplayServer::wayland},
                                         {"x11", "", DisplayServer::x11},
                                         {"", "", DisplayServer::x11},
                                         {"tty", "", DisplayServer::x11},
                                         {"Wayland-ish", "", DisplayServer::x11}}) {
    EXPECT_EQ(displayServerFrom(c.sessionType, c.waylandDisplay), c.expected)
        << "XDG_SESSION_TYPE=" << c.sessionType << " WAYLAND_DISPLAY=" << c.waylandDisplay;
  }
}

TEST(DesktopChoice, GnomesOwnInterfacesFirstThenWlrootsThenThePortalElseUnsupported) {
  using tolmira::os::DesktopKind;
  struct Case {
    DisplayServer server;
    bool gnome;
    bool wlroots;
    bool portal;
    DesktopKind expected;
  };
  for (const Case& c :
       std::vector<Case>{{DisplayServer::x11, true, true, true, DesktopKind::x11},
                         {DisplayServer::x11, false, false, false, DesktopKind::x11},
                         {DisplayServer::wayland, true, false, true, DesktopKind::gnome},
                         {DisplayServer::wayland, true, true, false, DesktopKind::gnome},
                         {DisplayServer::wayland, false, true, true, DesktopKind::wlroots},
                         {DisplayServer::wayland, false, false, true, DesktopKind::portal},
                         {DisplayServer::wayland, false, false, false, DesktopKind::unsupportedWayland}}) {
    EXPECT_EQ(tolmira::os::chooseDesktop(c.server, c.gnome, c.wlroots, c.portal), c.expected)
        << "wayland=" << (c.server == DisplayServer::wayland) << " gnome=" << c.gnome << " wlroots=" << c.wlroots
        << " portal=" << c.portal;
  }
}

TEST(WaylandBackendChoice, ACustomersRunGoesThroughThePortalTheUnattendedAgentOnlyWhereNothingElseServes) {
  using tolmira::os::WaylandBackend;
  using tolmira::os::waylandBackendFor;
  struct Case {
    const char* desktop;
    bool unattended, portal, mutter, wlroots;
    WaylandBackend expected;
  };
  for (const Case& c : std::vector<Case>{
           {"GNOME, attended", false, true, true, false, WaylandBackend::portal},
           {"GNOME, unattended", true, true, true, false, WaylandBackend::mutter},
           {"GNOME without the portal", false, false, true, false, WaylandBackend::mutter},
           {"KDE Plasma, attended", false, true, false, false, WaylandBackend::portal},
           {"KDE Plasma, unattended", true, true, false, false, WaylandBackend::portal},
           {"sway", false, false, false, true, WaylandBackend::wlroots},
           {"sway with a portal of its own, unattended", true, true, false, true, WaylandBackend::wlroots},
           {"nothing usable", false, false, false, false, WaylandBackend::none},
           {"nothing usable, unattended", true, false, false, false, WaylandBackend::none}}) {
    EXPECT_EQ(waylandBackendFor(c.unattended, c.portal, c.mutter, c.wlroots), c.expected) << c.desktop;
  }
}

TEST(UnsupportedWaylandDesktop, RefusesEverythingAndSaysWhyOnce) {
  std::ostringstream diagnostics;
  auto desktop = tolmira::os::wayland::makeUnsupportedDesktop(diagnostics);
  EXPECT_FALSE(desktop.permissions->screenCaptureAllowed());
  EXPECT_FALSE(desktop.permissions->inputAllowed());
  desktop.permissions->requestScreenCapture();
  const std::string told = diagnostics.str();
  EXPECT_EQ(told.rfind("Tolmira Support capture diagnostic: this Wayland desktop offers no screen capture", 0), 0u)
      << told;
  // What it lacks and what works, so that whoever reads it can act.
  for (const char* named : {"desktop portal", "GNOME", "wlroots", "X11 session"})
    EXPECT_NE(told.find(named), std::string::npos) << named << " in " << told;
  EXPECT_EQ(told.find("needs GNOME"), std::string::npos) << "the portal and screen copy work too: " << told;
  EXPECT_EQ(told.find('\n'), told.size() - 1) << "said more than once: " << told;

  const auto displays = desktop.capturer->shareableDisplays();
  ASSERT_TRUE(std::holds_alternative<tolmira::os::Error>(displays));
  EXPECT_EQ(std::get<tolmira::os::Error>(displays).domain, tolmira::os::wayland::kCaptureErrorDomain);
}

TEST(GnomePermissions, WithoutMuttersInterfacesTheyAreRefusedWithTheReason) {
  // A session bus nobody answers on: no mutter there.
  setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/tolmira-test-bus", 1);
  std::ostringstream diagnostics;
  auto permissions = tolmira::os::wayland::makeGnomePermissions(diagnostics);
  EXPECT_EQ(diagnostics.str(), "") << "made without asking anything";
  EXPECT_FALSE(permissions->screenCaptureAllowed());
  EXPECT_FALSE(permissions->inputAllowed());
  EXPECT_NE(diagnostics.str().find("offers no screen capture or remote input"), std::string::npos) << diagnostics.str();
}

}  // namespace

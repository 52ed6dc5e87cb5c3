// The parts of a desktop's box that no monitor covers are what its pictures
// blank: they must be exactly the box minus the monitors.

#include "os/x11/uncovered_areas.h"

#include <gtest/gtest.h>

namespace {

using tolmira::os::ScreenRect;
using tolmira::os::x11::uncoveredAreas;

double area(const std::vector<ScreenRect>& rects) {
  double sum = 0;
  for (const ScreenRect& r : rects) sum += r.width * r.height;
  return sum;
}

bool inside(const std::vector<ScreenRect>& rects, double x, double y) {
  for (const ScreenRect& r : rects) {
    if (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height) return true;
  }
  return false;
}

TEST(UncoveredAreasTest, AreTheBoxMinusTheMonitors) {
  struct Case {
    const char* layout;
    ScreenRect box;
    std::vector<ScreenRect> monitors;
    double uncovered;
  };
  for (const Case& c : std::vector<Case>{
           {"one monitor fills the box", {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}}, 0},
           {"side by side, same height", {0, 0, 3840, 1080}, {{0, 0, 1920, 1080}, {1920, 0, 1920, 1080}}, 0},
           {"a shorter second monitor", {0, 0, 3200, 1200}, {{0, 0, 1920, 1200}, {1920, 0, 1280, 1024}}, 1280 * 176},
           {"space between", {0, 0, 300, 100}, {{0, 0, 100, 100}, {200, 0, 100, 100}}, 100 * 100},
           {"mirrored monitors", {0, 0, 1920, 1080}, {{0, 0, 1920, 1080}, {0, 0, 1280, 1024}}, 0},
           {"overlapping", {0, 0, 300, 200}, {{0, 0, 200, 200}, {100, 100, 200, 100}}, 100 * 100},
           {"stacked, offset", {0, 0, 1500, 1800}, {{0, 0, 1000, 800}, {500, 800, 1000, 1000}}, 500 * 800 + 500 * 1000},
       }) {
    const std::vector<ScreenRect> gaps = uncoveredAreas(c.box, c.monitors);
    EXPECT_EQ(area(gaps), c.uncovered) << c.layout;
    // Every pixel is in a gap or on a monitor, never both.
    for (double y = c.box.y + 0.5; y < c.box.y + c.box.height; y += 50) {
      for (double x = c.box.x + 0.5; x < c.box.x + c.box.width; x += 50) {
        EXPECT_NE(inside(gaps, x, y), inside(c.monitors, x, y)) << c.layout << " at " << x << "," << y;
      }
    }
  }
}

}  // namespace

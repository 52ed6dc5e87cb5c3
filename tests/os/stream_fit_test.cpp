// How every capture stream (X11, mutter, wlroots) fits a grab to its
// configuration: odd displays and odd requested sizes give even pictures when
// H.264 asks, a rounding alone crops instead of scaling, and the picture
// never grows past the grab.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "os/codecs/picture_scaler.h"

namespace {

using tolmira::os::Picture;
using tolmira::os::PictureSize;
using tolmira::os::StreamConfiguration;

struct Case {
  const char* name;
  PictureSize grabbed;
  PictureSize configuredFor;
  int width, height, maxWidth, maxHeight;
  PictureSize plain;  // evenSize off
  PictureSize even;   // evenSize on
};

TEST(StreamFit, OddSizesBecomeEvenOnlyWhenAsked) {
  const std::vector<Case> cases{
      {"odd display shown whole", {1279, 719}, {1279, 719}, 1279, 719, 0, 0, {1279, 719}, {1278, 718}},
      {"odd display, odd limits", {1279, 719}, {1279, 719}, 1279, 719, 1279, 719, {1279, 719}, {1278, 718}},
      {"odd requested width", {1280, 720}, {1280, 720}, 641, 361, 0, 0, {641, 361}, {640, 360}},
      {"odd display scaled down", {1921, 1081}, {1921, 1081}, 961, 541, 961, 541, {961, 540}, {960, 540}},
      {"odd display scaled to odd", {1001, 1001}, {1001, 1001}, 333, 333, 333, 333, {333, 333}, {332, 332}},
      {"display changed to odd, no limits", {1023, 767}, {1280, 720}, 1280, 720, 0, 0, {960, 720}, {960, 720}},
      {"display grew, odd limits", {2561, 1441}, {1280, 720}, 1280, 720, 1281, 721, {1281, 720}, {1280, 720}},
      {"tiny odd display", {3, 3}, {3, 3}, 3, 3, 0, 0, {3, 3}, {2, 2}},
      {"one pixel display", {1, 1}, {1, 1}, 1, 1, 0, 0, {1, 1}, {2, 2}},
  };
  for (const Case& c : cases) {
    for (const bool even : {false, true}) {
      StreamConfiguration configuration;
      configuration.width = c.width;
      configuration.height = c.height;
      configuration.maxWidth = c.maxWidth;
      configuration.maxHeight = c.maxHeight;
      configuration.evenSize = even;
      const PictureSize size = tolmira::os::streamPictureSize(c.grabbed, c.configuredFor, configuration);
      const PictureSize wanted = even ? c.even : c.plain;
      EXPECT_EQ(size.width, wanted.width) << c.name << (even ? " (even)" : "");
      EXPECT_EQ(size.height, wanted.height) << c.name << (even ? " (even)" : "");
    }
  }
}

TEST(StreamFit, RoundingAloneCropsAndScalingWritesTheBuffer) {
  struct PictureCase {
    const char* name;
    PictureSize grabbed;
    int width, height;
    bool cropped;  // the grab's own pixels, its stride kept
  };
  for (const PictureCase& c : std::vector<PictureCase>{{"odd display kept whole", {7, 5}, 7, 5, true},
                                                       {"odd display halved", {9, 7}, 5, 4, false},
                                                       {"even display kept whole", {8, 6}, 8, 6, true}}) {
    const int stride = c.grabbed.width * 4 + 12;
    std::vector<std::uint8_t> pixels(std::size_t(stride) * std::size_t(c.grabbed.height), 0x80);
    const Picture grabbed{pixels.data(), c.grabbed.width, c.grabbed.height, stride};
    StreamConfiguration configuration;
    configuration.width = c.width;
    configuration.height = c.height;
    configuration.evenSize = true;
    std::vector<std::uint8_t> buffer;
    const Picture out = tolmira::os::fitToStream(grabbed, c.grabbed, configuration, buffer);
    EXPECT_EQ(out.width % 2, 0) << c.name;
    EXPECT_EQ(out.height % 2, 0) << c.name;
    EXPECT_LE(out.width, c.grabbed.width) << c.name;
    EXPECT_LE(out.height, c.grabbed.height) << c.name;
    if (c.cropped) {
      EXPECT_EQ(out.data, grabbed.data) << c.name;
      EXPECT_EQ(out.stride, stride) << c.name;
      EXPECT_TRUE(buffer.empty()) << c.name;
    } else {
      EXPECT_EQ(out.data, buffer.data()) << c.name;
      EXPECT_EQ(out.stride, out.width * 4) << c.name;
      EXPECT_EQ(buffer.size(), std::size_t(out.width) * std::size_t(out.height) * 4) << c.name;
    }
  }
}

}  // namespace

// Telling a JPEG picture from an H.264 frame record by its first bytes.

#include <gtest/gtest.h>

#include "contract/frames_events.h"

using tolmira::contract::frames::PictureFormat;
using tolmira::contract::frames::pictureFormat;

TEST(PictureFormatTest, FirstBytesTellTheFormat) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    PictureFormat expected;
  };
  const std::vector<Case> cases = {
      {"JPEG start-of-image", {0xFF, 0xD8, 0xFF, 0xE0}, PictureFormat::jpeg},
      {"bare JPEG marker", {0xFF, 0xD8}, PictureFormat::jpeg},
      {"H.264 record", {'T', 'L', 'H', '2', 1, 0, 7, 0x80, 4, 0xB0, 0, 0, 0, 0, 0, 1, 0x67}, PictureFormat::h264},
      {"H.264 header without access unit", {'T', 'L', 'H', '2', 1, 0, 7, 0x80, 4, 0xB0, 0, 0}, PictureFormat::h264},
      {"H.264 header cut short", {'T', 'L', 'H', '2', 1, 0, 7, 0x80, 4, 0xB0, 0}, PictureFormat::unknown},
      {"older record magic", {'T', 'L', 'H', '1', 1, 0, 7, 0x80, 4, 0xB0, 0, 0, 0, 0, 0, 1}, PictureFormat::unknown},
      {"lower-case magic", {'t', 'l', 'h', '2', 1, 0, 7, 0x80, 4, 0xB0, 0, 0, 0, 0, 0, 1}, PictureFormat::unknown},
      {"JPEG marker reversed", {0xD8, 0xFF, 0xE0}, PictureFormat::unknown},
      {"one byte", {0xFF}, PictureFormat::unknown},
      {"empty", {}, PictureFormat::unknown},
  };
  for (const auto& c : cases) EXPECT_EQ(pictureFormat(c.bytes), c.expected) << c.name;
}

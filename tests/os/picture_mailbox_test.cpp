// The Wayland picture mailbox: every compositor layout becomes BGRA, only the
// damaged areas are converted, and a picture is taken once.

#include "os/wayland/picture_mailbox.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <vector>

namespace {

using tolmira::os::wayland::PictureMailbox;
using tolmira::os::wayland::PixelLayout;
using tolmira::os::wayland::PixelRect;
using tolmira::os::wayland::SourcePicture;

// One pixel of red 0x11, green 0x22, blue 0x33 in each layout.
struct LayoutCase {
  PixelLayout layout;
  std::array<std::uint8_t, 4> bytes;
};

TEST(PictureMailbox, EveryLayoutBecomesBlueGreenRed) {
  for (const LayoutCase& c : std::vector<LayoutCase>{{PixelLayout::bgrx, {0x33, 0x22, 0x11, 0x00}},
                                                     {PixelLayout::bgra, {0x33, 0x22, 0x11, 0xFF}},
                                                     {PixelLayout::rgbx, {0x11, 0x22, 0x33, 0x00}},
                                                     {PixelLayout::rgba, {0x11, 0x22, 0x33, 0xFF}},
                                                     {PixelLayout::xrgb, {0x00, 0x11, 0x22, 0x33}},
                                                     {PixelLayout::argb, {0xFF, 0x11, 0x22, 0x33}},
                                                     {PixelLayout::xbgr, {0x00, 0x33, 0x22, 0x11}},
                                                     {PixelLayout::abgr, {0xFF, 0x33, 0x22, 0x11}}}) {
    // Two rows of three pixels, with padding after each row.
    std::vector<std::uint8_t> source(2 * 16, 0xEE);
    for (int row = 0; row < 2; ++row) {
      for (int column = 0; column < 3; ++column) {
        std::copy(c.bytes.begin(), c.bytes.end(), source.begin() + row * 16 + column * 4);
      }
    }
    PictureMailbox mailbox;
    mailbox.put({source.data(), 3, 2, 16, c.layout}, {});
    std::vector<std::uint8_t> out;
    int width = 0, height = 0;
    ASSERT_TRUE(mailbox.takeNewest(out, width, height));
    ASSERT_EQ(width, 3);
    ASSERT_EQ(height, 2);
    ASSERT_EQ(out.size(), 24u);
    for (std::size_t pixel = 0; pixel < 6; ++pixel) {
      EXPECT_EQ(out[pixel * 4 + 0], 0x33) << int(c.layout) << " pixel " << pixel;
      EXPECT_EQ(out[pixel * 4 + 1], 0x22) << int(c.layout) << " pixel " << pixel;
      EXPECT_EQ(out[pixel * 4 + 2], 0x11) << int(c.layout) << " pixel " << pixel;
    }
  }
}

// A 4x4 picture of one grey level, as BGRx.
std::vector<std::uint8_t> grey(std::uint8_t level) { return std::vector<std::uint8_t>(4 * 4 * 4, level); }

TEST(PictureMailbox, OnlyDamagedAreasAreConvertedAndOddAreasAreClipped) {
  PictureMailbox mailbox;
  std::vector<std::uint8_t> first = grey(10), second = grey(200), out;
  int width = 0, height = 0;
  mailbox.put({first.data(), 4, 4, 16, PixelLayout::bgrx}, {});
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));

  // The second picture differs everywhere, but only two areas are said to
  // have changed: the top-left pixel and an area reaching past the corner.
  const std::vector<PixelRect> damage{{0, 0, 1, 1}, {3, 3, INT_MAX, INT_MAX}, {-5, 2, 2, -1}, {INT_MAX, 0, 1, 1}};
  mailbox.put({second.data(), 4, 4, 16, PixelLayout::bgrx}, damage);
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));
  for (int y = 0; y < 4; ++y) {
    for (int x = 0; x < 4; ++x) {
      const bool damaged = (x == 0 && y == 0) || (x == 3 && y == 3);
      EXPECT_EQ(out[std::size_t(y * 16 + x * 4)], damaged ? 200 : 10) << x << "," << y;
    }
  }
}

TEST(PictureMailbox, ANewSizeConvertsEverythingWhateverTheDamage) {
  PictureMailbox mailbox;
  std::vector<std::uint8_t> small(2 * 2 * 4, 10), large = grey(200), out;
  int width = 0, height = 0;
  mailbox.put({small.data(), 2, 2, 8, PixelLayout::bgrx}, {});
  const std::vector<PixelRect> damage{{0, 0, 1, 1}};
  mailbox.put({large.data(), 4, 4, 16, PixelLayout::bgrx}, damage);
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));
  EXPECT_EQ(width, 4);
  EXPECT_EQ(out, std::vector<std::uint8_t>(64, 200));
}

TEST(PictureMailbox, APictureIsTakenOnceAndOnlyTheNewestIsKept) {
  PictureMailbox mailbox;
  std::vector<std::uint8_t> out;
  int width = 0, height = 0;
  EXPECT_FALSE(mailbox.takeNewest(out, width, height));
  std::vector<std::uint8_t> first = grey(10), second = grey(20);
  mailbox.put({first.data(), 4, 4, 16, PixelLayout::bgrx}, {});
  mailbox.put({second.data(), 4, 4, 16, PixelLayout::bgrx}, {});
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));
  EXPECT_EQ(out.front(), 20);
  EXPECT_FALSE(mailbox.takeNewest(out, width, height));
  // Buffers the compositor should never send change nothing.
  mailbox.put({nullptr, 4, 4, 16, PixelLayout::bgrx}, {});
  mailbox.put({first.data(), 4, 4, 8, PixelLayout::bgrx}, {});
  EXPECT_FALSE(mailbox.takeNewest(out, width, height));
}

TEST(PictureMailbox, SaysOnceWhenAPictureWaitsToBeTaken) {
  PictureMailbox mailbox;
  int told = 0;
  mailbox.onFresh([&] { ++told; });
  std::vector<std::uint8_t> out, picture = grey(10);
  int width = 0, height = 0;
  mailbox.put({picture.data(), 4, 4, 16, PixelLayout::bgrx}, {});
  mailbox.put({picture.data(), 4, 4, 16, PixelLayout::bgrx}, {});
  EXPECT_EQ(told, 1) << "a second picture before the take needs no second call";
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));
  mailbox.put({nullptr, 4, 4, 16, PixelLayout::bgrx}, {});
  EXPECT_EQ(told, 1) << "a buffer without pixels is no picture";
  mailbox.put({picture.data(), 4, 4, 16, PixelLayout::bgrx}, {});
  EXPECT_EQ(told, 2);
}

TEST(PictureMailbox, TakesIntoTheLastVectorCopyOnlyWhatChangedAndIntoAnyOtherEverything) {
  PictureMailbox mailbox;
  std::vector<std::uint8_t> out, other, first = grey(10), second = grey(20);
  int width = 0, height = 0;
  mailbox.put({first.data(), 4, 4, 16, PixelLayout::bgrx}, {});
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));
  // Rows 1 and 2 change; then row 3 alone: each take shows the whole picture.
  mailbox.put({second.data(), 4, 4, 16, PixelLayout::bgrx}, std::vector<PixelRect>{{1, 1, 1, 2}});
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));
  std::vector<std::uint8_t> expected = grey(10);
  for (int row = 1; row <= 2; ++row) std::fill_n(expected.begin() + row * 16 + 4, 4, 20);
  EXPECT_EQ(out, expected);
  mailbox.put({second.data(), 4, 4, 16, PixelLayout::bgrx}, std::vector<PixelRect>{{0, 3, 4, 1}});
  ASSERT_TRUE(mailbox.takeNewest(out, width, height));
  std::fill_n(expected.begin() + 3 * 16, 16, 20);
  EXPECT_EQ(out, expected);
  // A vector the mailbox did not fill gets every row.
  mailbox.put({second.data(), 4, 4, 16, PixelLayout::bgrx}, std::vector<PixelRect>{{0, 0, 1, 1}});
  other.assign(out.size(), 0);
  ASSERT_TRUE(mailbox.takeNewest(other, width, height));
  EXPECT_EQ(std::count(other.begin(), other.end(), 0), 0);
}

// A compositor's buffers each hold the whole screen, and damage says what
// changed since the last one. Whatever mix of whole and partial changes comes,
// with or without a take in between, every take shows the newest screen.
TEST(PictureMailbox, EveryTakeShowsTheNewestScreenWhateverTheChanges) {
  struct Step {
    int row;  // the row that changes, -1 for all of them
    std::uint8_t level;
    bool take;
  };
  const Step steps[] = {{-1, 10, true},  {-1, 20, true}, {0, 30, false}, {3, 40, true},  {1, 50, true},
                        {-1, 60, false}, {2, 70, true},  {-1, 80, true}, {0, 90, false}, {3, 95, true}};
  PictureMailbox mailbox;
  std::vector<std::uint8_t> screen = grey(0), out;
  int width = 0, height = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(int(step.level));
    std::vector<PixelRect> damage;
    if (step.row < 0) {
      std::fill(screen.begin(), screen.end(), step.level);
    } else {
      std::fill_n(screen.begin() + step.row * 16, 16, step.level);
      damage.push_back({0, step.row, 4, 1});
    }
    mailbox.put({screen.data(), 4, 4, 16, PixelLayout::bgrx}, damage);
    if (!step.take) continue;
    ASSERT_TRUE(mailbox.takeNewest(out, width, height));
    EXPECT_EQ(out, screen);
  }
}

}  // namespace

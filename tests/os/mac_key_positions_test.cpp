#include "os/linux/mac_key_positions.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using tolmira::os::evdevCodeForMacKey;

TEST(MacKeyPositionsTest, KeysMapByPlaceOnTheKeyboard) {
  struct Case {
    int mac;
    int evdev;
    const char* key;
  };
  for (const Case& c : std::vector<Case>{{0, 30, "A"},         {12, 16, "Q"},
                                         {6, 44, "Z"},         {18, 2, "1"},
                                         {29, 11, "0"},        {50, 41, "grave"},
                                         {10, 86, "ISO key"},  {36, 28, "Return"},
                                         {51, 14, "Delete"},   {117, 111, "Fwd Del"},
                                         {53, 1, "Escape"},    {49, 57, "Space"},
                                         {123, 105, "Left"},   {126, 103, "Up"},
                                         {122, 59, "F1"},      {111, 88, "F12"},
                                         {76, 96, "Kp Enter"}, {71, 69, "Clear"},
                                         {56, 42, "Shift"},    {60, 54, "Right Shift"},
                                         {58, 56, "Option"},   {61, 100, "Right Option"},
                                         {57, 58, "Caps Lock"}}) {
    EXPECT_EQ(evdevCodeForMacKey(c.mac), c.evdev) << c.key;
  }
}

TEST(MacKeyPositionsTest, CommandActsAsControlAndControlAsSuper) {
  EXPECT_EQ(evdevCodeForMacKey(55), 29);   // Command: left Control
  EXPECT_EQ(evdevCodeForMacKey(54), 97);   // right Command: right Control
  EXPECT_EQ(evdevCodeForMacKey(59), 125);  // Control: left Super
  EXPECT_EQ(evdevCodeForMacKey(62), 126);
}

TEST(MacKeyPositionsTest, NoTwoMacKeysShareAKeyAndEveryCodeFitsAnXKeycode) {
  std::set<int> seen;
  for (int mac = -5; mac < 200; ++mac) {
    auto evdev = evdevCodeForMacKey(mac);
    if (mac < 0 || mac > 127) {
      EXPECT_FALSE(evdev) << mac;
    }
    if (!evdev) continue;
    EXPECT_TRUE(seen.insert(*evdev).second) << "twice: evdev " << *evdev;
    EXPECT_LE(*evdev + tolmira::os::kEvdevToXKeycode, 255);
  }
  EXPECT_FALSE(evdevCodeForMacKey(63)) << "Fn has no PC key";
  EXPECT_GE(seen.size(), 110u);
}

}  // namespace

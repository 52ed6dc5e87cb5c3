#include "os/linux/mac_key_positions.h"

#include <array>

namespace tolmira::os {
namespace {

// Indexed by macOS virtual key code; 0 where no PC key sits in that place.
// clang-format off
constexpr std::array<int, 128> kEvdevByMacKey = [] {
  std::array<int, 128> t{};
  // Letters.
  t[0x00] = 30;  t[0x01] = 31;  t[0x02] = 32;  t[0x03] = 33;  t[0x04] = 35;  t[0x05] = 34;  // A S D F H G
  t[0x06] = 44;  t[0x07] = 45;  t[0x08] = 46;  t[0x09] = 47;  t[0x0B] = 48;                 // Z X C V B
  t[0x0C] = 16;  t[0x0D] = 17;  t[0x0E] = 18;  t[0x0F] = 19;  t[0x10] = 21;  t[0x11] = 20;  // Q W E R Y T
  t[0x1F] = 24;  t[0x20] = 22;  t[0x22] = 23;  t[0x23] = 25;                                // O U I P
  t[0x25] = 38;  t[0x26] = 36;  t[0x28] = 37;  t[0x2D] = 49;  t[0x2E] = 50;                 // L J K N M
  // Digits row.
  t[0x12] = 2;   t[0x13] = 3;   t[0x14] = 4;   t[0x15] = 5;   t[0x17] = 6;   t[0x16] = 7;   // 1 2 3 4 5 6
  t[0x1A] = 8;   t[0x1C] = 9;   t[0x19] = 10;  t[0x1D] = 11;  t[0x1B] = 12;  t[0x18] = 13;  // 7 8 9 0 - =
  // Punctuation.
  t[0x21] = 26;  t[0x1E] = 27;  t[0x29] = 39;  t[0x27] = 40;  t[0x32] = 41;  t[0x2A] = 43;  // [ ] ; ' ` backslash
  t[0x2B] = 51;  t[0x2F] = 52;  t[0x2C] = 53;  t[0x0A] = 86;                                // , . / and the ISO key
  // Editing and whitespace.
  t[0x24] = 28;  t[0x30] = 15;  t[0x31] = 57;  t[0x33] = 14;  t[0x35] = 1;   t[0x75] = 111; // Return Tab Space Delete Esc ForwardDelete
  t[0x72] = 110; t[0x73] = 102; t[0x77] = 107; t[0x74] = 104; t[0x79] = 109;                // Help(Insert) Home End PageUp PageDown
  t[0x7B] = 105; t[0x7C] = 106; t[0x7D] = 108; t[0x7E] = 103;                               // arrows
  t[0x6E] = 127;                                                                            // context menu
  // Modifiers.
  t[0x38] = 42;  t[0x3C] = 54;   // Shift
  t[0x3A] = 56;  t[0x3D] = 100;  // Option: Alt
  t[0x37] = 29;  t[0x36] = 97;   // Command: Control
  t[0x3B] = 125; t[0x3E] = 126;  // Control: Super
  t[0x39] = 58;                  // Caps Lock
  // Function keys.
  t[0x7A] = 59;  t[0x78] = 60;  t[0x63] = 61;  t[0x76] = 62;  t[0x60] = 63;  t[0x61] = 64;  // F1-F6
  t[0x62] = 65;  t[0x64] = 66;  t[0x65] = 67;  t[0x6D] = 68;  t[0x67] = 87;  t[0x6F] = 88;  // F7-F12
  t[0x69] = 183; t[0x6B] = 184; t[0x71] = 185; t[0x6A] = 186; t[0x40] = 187; t[0x4F] = 188; // F13-F18
  t[0x50] = 189; t[0x5A] = 190;                                                             // F19 F20
  // Keypad.
  t[0x52] = 82;  t[0x53] = 79;  t[0x54] = 80;  t[0x55] = 81;  t[0x56] = 75;  t[0x57] = 76;  // 0-5
  t[0x58] = 77;  t[0x59] = 71;  t[0x5B] = 72;  t[0x5C] = 73;                                // 6-9
  t[0x41] = 83;  t[0x43] = 55;  t[0x45] = 78;  t[0x47] = 69;  t[0x4B] = 98;  t[0x4C] = 96;  // . * + Clear(NumLock) / Enter
  t[0x4E] = 74;  t[0x51] = 117; t[0x5F] = 121;                                              // - = ,
  // Media and Japanese keys.
  t[0x48] = 115; t[0x49] = 114; t[0x4A] = 113;                                              // volume up, down, mute
  t[0x5D] = 124; t[0x5E] = 89;  t[0x66] = 123; t[0x68] = 122;                               // Yen Ro Eisu Kana
  return t;
}();
// clang-format on

}  // namespace

std::optional<int> evdevCodeForMacKey(int macKeyCode) {
  if (macKeyCode < 0 || macKeyCode >= int(kEvdevByMacKey.size()) || kEvdevByMacKey[std::size_t(macKeyCode)] == 0) {
    return std::nullopt;
  }
  return kEvdevByMacKey[std::size_t(macKeyCode)];
}

}  // namespace tolmira::os

#pragma once
// The keymap a virtual keyboard announces, and the modifier state that goes
// with the keys it holds. The layout is the one the seat's keyboard uses when
// the compositor has one; otherwise xkbcommon's default, which follows the
// XKB_DEFAULT_* variables as the compositor's own default does.

#include <xkbcommon/xkbcommon.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace tolmira::os::wlroots {

struct Modifiers {
  std::uint32_t depressed = 0, latched = 0, locked = 0, group = 0;
  bool operator==(const Modifiers&) const = default;
};

class KeyboardKeymap {
 public:
  // `text`: a keymap in xkb's text format, or empty for the default one.
  // Nothing when neither compiles.
  static std::unique_ptr<KeyboardKeymap> compile(const std::string& text);
  ~KeyboardKeymap();
  KeyboardKeymap(const KeyboardKeymap&) = delete;
  KeyboardKeymap& operator=(const KeyboardKeymap&) = delete;

  // The keymap in xkb's text format, ending in a NUL byte as the compositor
  // expects it.
  const std::string& text() const { return text_; }
  // Follows one key (an evdev code) and answers the modifiers now.
  Modifiers update(std::uint32_t evdevCode, bool down);
  // The keysym the key makes with the modifiers held now (for tests and logs).
  xkb_keysym_t keysym(std::uint32_t evdevCode) const;

 private:
  KeyboardKeymap() = default;
  xkb_context* context_ = nullptr;
  xkb_keymap* keymap_ = nullptr;
  xkb_state* state_ = nullptr;
  std::string text_;
};

// The keymap file's text from a descriptor the compositor sent; empty when it
// cannot be read.
std::string readKeymap(int fd, std::uint32_t size);

}  // namespace tolmira::os::wlroots

#include "os/wayland/wlroots/keyboard_keymap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace tolmira::os::wlroots {

std::unique_ptr<KeyboardKeymap> KeyboardKeymap::compile(const std::string& text) {
  std::unique_ptr<KeyboardKeymap> keymap(new KeyboardKeymap);
  keymap->context_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
  if (!keymap->context_) return nullptr;
  if (!text.empty()) {
    keymap->keymap_ = xkb_keymap_new_from_string(keymap->context_, text.c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                 XKB_KEYMAP_COMPILE_NO_FLAGS);
  }
  // No names: xkbcommon's defaults, overridden by XKB_DEFAULT_RULES, _MODEL,
  // _LAYOUT, _VARIANT and _OPTIONS.
  if (!keymap->keymap_)
    keymap->keymap_ = xkb_keymap_new_from_names(keymap->context_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS);
  if (!keymap->keymap_) return nullptr;
  keymap->state_ = xkb_state_new(keymap->keymap_);
  if (!keymap->state_) return nullptr;
  char* serialized = xkb_keymap_get_as_string(keymap->keymap_, XKB_KEYMAP_FORMAT_TEXT_V1);
  if (!serialized) return nullptr;
  keymap->text_.assign(serialized, std::strlen(serialized) + 1);
  std::free(serialized);
  return keymap;
}

KeyboardKeymap::~KeyboardKeymap() {
  if (state_) xkb_state_unref(state_);
  if (keymap_) xkb_keymap_unref(keymap_);
  if (context_) xkb_context_unref(context_);
}

Modifiers KeyboardKeymap::update(std::uint32_t evdevCode, bool down) {
  xkb_state_update_key(state_, evdevCode + 8, down ? XKB_KEY_DOWN : XKB_KEY_UP);
  return {xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
          xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
          xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE)};
}

xkb_keysym_t KeyboardKeymap::keysym(std::uint32_t evdevCode) const {
  return xkb_state_key_get_one_sym(state_, evdevCode + 8);
}

std::string readKeymap(int fd, std::uint32_t size) {
  std::string text;
  if (size > 0 && size < (64u << 20)) {
    void* data = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (data != MAP_FAILED) {
      const char* chars = static_cast<const char*>(data);
      text.assign(chars, strnlen(chars, size));
      munmap(data, size);
    }
  }
  close(fd);
  return text;
}

}  // namespace tolmira::os::wlroots

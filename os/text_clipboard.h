#pragma once
// The clipboard's plain text as the technician reads and writes it, where
// the toolkit's own clipboard cannot reach it: a Wayland program sees the
// clipboard only while one of its windows has the keyboard focus.

#include <optional>
#include <string>

namespace tolmira::os {

struct ClipboardText {
  bool readable = false;            // false: the clipboard could not be read in time
  std::optional<std::string> text;  // UTF-8; nothing when it holds no text
};

class TextClipboard {
 public:
  virtual ~TextClipboard() = default;
  // Waits a short, fixed time at most for the program holding the text. A
  // text longer than the technician may receive arrives cut, still too long.
  virtual ClipboardText read() = 0;
  // Makes `text` the clipboard's content and serves it to every program
  // that asks until another takes the clipboard; false when that failed.
  virtual bool write(const std::string& text) = 0;
};

}  // namespace tolmira::os

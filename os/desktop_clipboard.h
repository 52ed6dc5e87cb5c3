#pragma once
// The clipboard work behind the copy and paste shortcuts, done without the
// keystrokes that would otherwise carry it: in a terminal Control+C stops the
// running program and Control+V types nothing.

#include <memory>

namespace tolmira::os {

class DesktopClipboard {
 public:
  virtual ~DesktopClipboard() = default;
  // Puts the text the customer has selected on the clipboard. On X11 that
  // is the PRIMARY selection, readable with no keystroke. False when nothing
  // is selected or the selection did not arrive in a short time.
  virtual bool copySelection() = 0;
  // Makes the clipboard's text the selection as well, so that the desktop's
  // paste key (Shift+Insert) pastes it in every program, terminals included.
  virtual void offerClipboardAsSelection() = 0;
};

// PRIMARY read over its own X connection with a time limit; the clipboard
// and the selection set through the Qt application's clipboard.
std::unique_ptr<DesktopClipboard> makeX11DesktopClipboard();

}  // namespace tolmira::os

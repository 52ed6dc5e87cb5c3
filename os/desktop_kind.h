#pragma once
// Which desktop this session is, as far as the program's backends go: the
// X11 one, GNOME's own interfaces, a wlroots compositor's protocols, the
// desktop portal alone (KDE Plasma and others), or a Wayland desktop none of
// them can see or drive.

#include <memory>

#include "os/text_clipboard.h"

namespace tolmira::os {

enum class DisplayServer;

enum class DesktopKind { x11, gnome, wlroots, portal, unsupportedWayland };

// GNOME's interfaces are preferred where both are offered: they are the
// desktop's own. The portal comes last: it asks in a dialog, which a run
// nobody attends can skip only where the portal keeps the permission.
DesktopKind chooseDesktop(DisplayServer server, bool gnomeOffered, bool wlrootsOffered, bool portalOffered);

// This session's, asking the session bus and the compositor. Call it only
// when the answer is needed: it may wait briefly for both.
DesktopKind currentDesktopKind();

// The clipboard the technician reads and writes where the toolkit's own
// cannot serve it: a compositor's data control on Wayland (wlroots, KDE).
// Nothing means the toolkit's clipboard (X11; GNOME, whose mutter offers no
// data control, where it works while the window has the focus).
std::unique_ptr<TextClipboard> makeDesktopTextClipboard();

}  // namespace tolmira::os

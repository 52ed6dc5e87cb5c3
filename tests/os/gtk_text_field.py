#!/usr/bin/env python3
# A real GTK text field for the input tests: one entry at the top-left of the
# X server named by $DISPLAY, holding the text given as the first argument.
# It prints "ready" once it has the keyboard focus and "text:<contents>"
# after every change, like the Qt one (x11_text_field).
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    sys.stdout.write(line + "\n")
    sys.stdout.flush()


window = Gtk.Window(title="gtk text field")
window.set_decorated(False)
window.move(0, 0)
window.set_default_size(400, 60)
entry = Gtk.Entry()
entry.set_text(sys.argv[1] if len(sys.argv) > 1 else "")
entry.connect("changed", lambda e: say("text:" + e.get_text()))
window.add(entry)
window.connect("destroy", Gtk.main_quit)
window.show_all()


def poll():
    if entry.has_focus() and window.is_active():
        say("ready")
        return False
    window.present()
    entry.grab_focus()
    return True


GLib.timeout_add(20, poll)
Gtk.main()

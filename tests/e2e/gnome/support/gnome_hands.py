#!/usr/bin/python3
"""The customer's hands on a headless GNOME desktop: a keyboard and a mouse
through mutter's own remote-desktop interface, which is how input reaches a
desktop that has no devices. One line on standard input per action, one line
"ok" (or "error: …") on standard output when it is done:

  type TEXT          types the text, one key at a time (Shift as needed)
  key NAME…          presses keys: Return, space, Tab, Escape, shift+Tab, x…
  click X Y          a left click at that point of the monitor

"ready" comes first, once the session is running.
"""
import sys
import time

from gi.repository import Gio, GLib

# Keys by name; any other single character is its own keysym (Latin-1).
KEYSYMS = {
    "Return": 0xFF0D,
    "space": 0x20,
    "Tab": 0xFF09,
    "Escape": 0xFF1B,
    "BackSpace": 0xFF08,
    "shift": 0xFFE1,
    "ctrl": 0xFFE3,
    "alt": 0xFFE9,
}
BTN_LEFT = 0x110
# At a person's pace: back to back, a Qt Wayland client on headless mutter
# loses some presses and releases.
PACE = 0.03

bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)


def call(name, path, interface, method, args=None, reply="()"):
    result = bus.call_sync(
        name, path, interface, method, args, GLib.VariantType(reply), Gio.DBusCallFlags.NONE, 10000, None
    )
    return result.unpack()


RD = "org.gnome.Mutter.RemoteDesktop"
SC = "org.gnome.Mutter.ScreenCast"
session = call(RD, "/org/gnome/Mutter/RemoteDesktop", RD, "CreateSession", None, "(o)")[0]
session_id = bus.call_sync(
    RD, session, "org.freedesktop.DBus.Properties", "Get",
    GLib.Variant("(ss)", (RD + ".Session", "SessionId")), GLib.VariantType("(v)"), Gio.DBusCallFlags.NONE, 10000, None,
).unpack()[0]
# Absolute pointer motion needs a stream of the monitor to aim at.
cast = call(
    SC, "/org/gnome/Mutter/ScreenCast", SC, "CreateSession",
    GLib.Variant("(a{sv})", ({"remote-desktop-session-id": GLib.Variant("s", session_id)},)), "(o)",
)[0]
stream = call(SC, cast, SC + ".Session", "RecordMonitor", GLib.Variant("(sa{sv})", ("", {})), "(o)")[0]
call(RD, session, RD + ".Session", "Start")


def keysym(sym, down):
    call(RD, session, RD + ".Session", "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, down)))
    time.sleep(PACE)


def tap(sym):
    keysym(sym, True)
    keysym(sym, False)


def press(name):
    *mods, key = name.split("+") if len(name) > 1 else [name]
    syms = [KEYSYMS[m] for m in mods]
    for s in syms:
        keysym(s, True)
    tap(KEYSYMS[key] if key in KEYSYMS else ord(key))
    for s in reversed(syms):
        keysym(s, False)


def click(x, y):
    call(RD, session, RD + ".Session", "NotifyPointerMotionAbsolute", GLib.Variant("(sdd)", (stream, x, y)))
    time.sleep(PACE)
    for down in (True, False):
        call(RD, session, RD + ".Session", "NotifyPointerButton", GLib.Variant("(ib)", (BTN_LEFT, down)))
        time.sleep(PACE)


def main():
    print("ready", flush=True)
    for line in sys.stdin:
        command, _, rest = line.rstrip("\n").partition(" ")
        try:
            if command == "type":
                for ch in rest:
                    tap(KEYSYMS["space"] if ch == " " else ord(ch))
            elif command == "key":
                for name in rest.split():
                    press(name)
            elif command == "click":
                x, y = (float(v) for v in rest.split())
                click(x, y)
            else:
                raise ValueError(f"unknown command {command!r}")
            print("ok", flush=True)
        except Exception as error:  # the test reads it and fails with it
            print(f"error: {error}", flush=True)
    call(RD, session, RD + ".Session", "Stop")


main()

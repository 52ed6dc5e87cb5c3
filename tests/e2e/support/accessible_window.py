#!/usr/bin/python3
"""What the customer's window shows, read through the desktop's accessibility
bus (AT-SPI), and its buttons pressed the same way.

  accessible_window.py texts             one JSON list: every role, name, text, tick, focus and whether it is enabled
  accessible_window.py where ROLE NAME   "x y width height" of that object on the screen
  accessible_window.py answers           milliseconds the window takes to answer one question
  accessible_window.py press ROLE NAME   presses that object by its first action, as a screen reader does
  accessible_window.py settext ROLE NAME TEXT   puts the text into that editable object, as a screen reader does
"""
import json
import sys
import time

import pyatspi
from gi.repository import GLib

APP = "Tolmira Support"


def nodes(node):
    try:
        yield node
        for i in range(node.childCount):
            child = node.getChildAtIndex(i)
            if child is not None:
                yield from nodes(child)
    except Exception:  # an object that went away while being read
        return


def application():
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.name == APP:
            return app
    sys.exit(f"no application named {APP} on the accessibility bus")


def text_of(node):
    try:
        t = node.queryText()
        return t.getText(0, -1)
    except Exception:
        return ""


def main():
    if sys.argv[1:2] == ["texts"]:
        found = [
            {
                "role": n.getRoleName(),
                "name": n.name,
                "text": text_of(n),
                "checked": n.getState().contains(pyatspi.STATE_CHECKED),
                "focused": n.getState().contains(pyatspi.STATE_FOCUSED),
                "enabled": n.getState().contains(pyatspi.STATE_ENABLED),
            }
            for n in nodes(application())
        ]
        print(json.dumps(found))
    elif sys.argv[1:2] == ["where"] and len(sys.argv) == 4:
        role, name = sys.argv[2], sys.argv[3]
        for n in nodes(application()):
            if n.getRoleName() == role and n.name == name:
                box = n.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
                print(box.x, box.y, box.width, box.height)
                return
        sys.exit(f"no {role} named {name}")
    elif sys.argv[1:2] == ["press"] and len(sys.argv) == 4:
        role, name = sys.argv[2], sys.argv[3]
        # A control the program has rebuilt may still be listed under its
        # old object too, which can no longer act: the next match is tried.
        for n in nodes(application()):
            if n.getRoleName() == role and n.name == name:
                try:
                    n.queryAction().doAction(0)
                    return
                except GLib.Error as error:
                    print(f"{role} {name}: {error}", file=sys.stderr)
                    continue
        sys.exit(f"no {role} named {name} that can be pressed")
    elif sys.argv[1:2] == ["settext"] and len(sys.argv) == 5:
        role, name, text = sys.argv[2], sys.argv[3], sys.argv[4]
        for n in nodes(application()):
            if n.getRoleName() == role and n.name == name:
                if n.queryEditableText().setTextContents(text):
                    return
        sys.exit(f"no {role} named {name} that takes text")
    elif sys.argv[1:2] == ["answers"]:
        # Timed here, so the helper's own start does not count: the question
        # goes to the program's event loop, which answers only when it is free.
        start = time.monotonic()
        app = application()
        window = app.getChildAtIndex(0)
        if window is not None:
            window.name
        print(round((time.monotonic() - start) * 1000))
    else:
        sys.exit(__doc__)


main()

#!/usr/bin/python3
"""Reports each time the keyboard focus lands in a menu of the application named on the
command line, as Orca learns of it over AT-SPI: the focused object ("focused: role | name"),
then the menu's tree, one "role | name" line per object with " | checked" or " | unchecked"
for the objects that can be checked, then a line "----". Ends after the seconds given as the
second argument."""
import sys

import pyatspi
from gi.repository import GLib

application_name = sys.argv[1]
limit = float(sys.argv[2]) if len(sys.argv) > 2 else 60


def line(accessible, depth):
    text = f"{'  ' * depth}{accessible.getRoleName()} | {accessible.name}"
    state = accessible.getState()
    if state.contains(pyatspi.STATE_CHECKABLE) or state.contains(pyatspi.STATE_CHECKED):
        text += " | checked" if state.contains(pyatspi.STATE_CHECKED) else " | unchecked"
    return text


def walk(accessible, depth, lines):
    if accessible is None or depth > 6:
        return
    lines.append(line(accessible, depth))
    for child in accessible:
        walk(child, depth + 1, lines)


def report(source, attempts_left):
    """Reports the focus on `source` if it lies in a menu. Qt's bridge now and then answers
    for a menu that is just being shown with a path of an object it has not registered yet:
    the walk is tried again a little later, as a screen reader asks again on the next event."""
    try:
        # Qt gives the paths of objects gone to new ones; what the client remembers of an old
        # object (its parent, its name) would be wrong for the new one.
        source.clear_cache()
        menu = source
        while menu is not None and menu.getRoleName() not in ("menu", "popup menu"):
            menu = menu.parent
            if menu is not None:
                menu.clear_cache()
        if menu is None:
            return False
        lines = ["focused: " + line(source, 0)]
        walk(menu, 0, lines)
    except GLib.GError:
        if attempts_left > 0:
            GLib.timeout_add(100, report, source, attempts_left - 1)
        return False
    print("\n".join(lines))
    print("----", flush=True)
    return False


def focused(event):
    if not event.detail1:
        return
    source = event.source
    try:
        application = source.getApplication()
    except GLib.GError:
        return
    if application is None or application.name != application_name:
        return
    report(source, 5)


def give_up():
    pyatspi.Registry.stop()


pyatspi.Registry.registerEventListener(focused, "object:state-changed:focused")
GLib.timeout_add(int(limit * 1000), give_up)
print("listening", flush=True)
pyatspi.Registry.start()

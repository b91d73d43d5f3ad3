#!/usr/bin/python3
"""Prints, in the order a screen reader receives them over AT-SPI, the events of the
application named on the command line that it speaks when a dialog opens: a window becoming
active or inactive ("activate | role | name", "deactivate | ..."), the focus moving
("focused | ..."), and text being selected ("selection | ..."). Prints "listening" once it
listens, and ends after the seconds given as the second argument."""
import sys

import pyatspi
from gi.repository import GLib

application_name = sys.argv[1]
limit = float(sys.argv[2]) if len(sys.argv) > 2 else 30
kinds = {
    "window:activate": "activate",
    "window:deactivate": "deactivate",
    "object:state-changed:focused": "focused",
    "object:text-selection-changed": "selection",
}


def heard(event):
    if event.type == "object:state-changed:focused" and not event.detail1:
        return
    source = event.source
    application = source.getApplication()
    if application is None or application.name != application_name:
        return
    kind = next(name for prefix, name in kinds.items() if event.type.startswith(prefix))
    print(f"{kind} | {source.getRoleName()} | {source.name}", flush=True)


def give_up():
    pyatspi.Registry.stop()


for event_type in kinds:
    pyatspi.Registry.registerEventListener(heard, event_type)
GLib.timeout_add(int(limit * 1000), give_up)
print("listening", flush=True)
pyatspi.Registry.start()

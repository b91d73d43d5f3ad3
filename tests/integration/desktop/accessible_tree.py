#!/usr/bin/python3
"""Prints the accessible tree of the running application named on the command line, one
"role | name" line per object, as a screen reader sees it over AT-SPI. With --states, an
object that can be checked gets " | checked" or " | unchecked" after its name."""
import sys

import pyatspi

states = "--states" in sys.argv[1:]
name = [argument for argument in sys.argv[1:] if argument != "--states"][0]


def walk(accessible, depth):
    if accessible is None or depth > 12:
        return
    line = f"{accessible.getRoleName()} | {accessible.name}"
    if states:
        state = accessible.getState()
        if state.contains(pyatspi.STATE_CHECKABLE) or state.contains(pyatspi.STATE_CHECKED):
            line += " | checked" if state.contains(pyatspi.STATE_CHECKED) else " | unchecked"
    print(line)
    for child in accessible:
        walk(child, depth + 1)


for application in pyatspi.Registry.getDesktop(0):
    if application is not None and application.name == name:
        walk(application, 0)
        sys.exit(0)
sys.exit(f"no accessible application {name}")

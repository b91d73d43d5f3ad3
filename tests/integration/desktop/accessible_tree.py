#!/usr/bin/python3
"""Prints the accessible tree of the running application named on the command line, one
"role | name" line per object, as a screen reader sees it over AT-SPI."""
import sys

import pyatspi


def walk(accessible, depth):
    if accessible is None or depth > 12:
        return
    print(f"{accessible.getRoleName()} | {accessible.name}")
    for child in accessible:
        walk(child, depth + 1)


for application in pyatspi.Registry.getDesktop(0):
    if application is not None and application.name == sys.argv[1]:
        walk(application, 0)
        sys.exit(0)
sys.exit(f"no accessible application {sys.argv[1]}")

#!/usr/bin/python3
"""Prints the first table of the running application named on the command line as a screen
reader reads it over AT-SPI's table interface: the title of its window ("window | TITLE"),
"rows N", "columns N", each column header ("header | NAME"), then one line per row with its
cells as "role: name", separated by " | "."""
import sys

import pyatspi


def find_table(accessible, depth=0):
    if accessible is None or depth > 12:
        return None
    if accessible.getRole() == pyatspi.ROLE_TABLE:
        return accessible
    for child in accessible:
        found = find_table(child, depth + 1)
        if found is not None:
            return found
    return None


for application in pyatspi.Registry.getDesktop(0):
    if application is None or application.name != sys.argv[1]:
        continue
    table = find_table(application)
    if table is None:
        sys.exit("no table")
    window = table
    while window is not None and window.getRole() not in (pyatspi.ROLE_FRAME, pyatspi.ROLE_WINDOW):
        window = window.parent
    print(f"window | {window.name if window is not None else ''}")
    cells = table.queryTable()
    print(f"rows {cells.nRows}")
    print(f"columns {cells.nColumns}")
    for column in range(cells.nColumns):
        print(f"header | {cells.getColumnHeader(column).name}")
    for row in range(cells.nRows):
        print(" | ".join(f"{cell.getRoleName()}: {cell.name}"
                         for cell in (cells.getAccessibleAt(row, c) for c in range(cells.nColumns))))
    sys.exit(0)
sys.exit(f"no accessible application {sys.argv[1]}")

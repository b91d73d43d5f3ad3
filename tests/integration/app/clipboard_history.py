#!/usr/bin/python3
"""Keeps a history of the X clipboard, as a desktop's clipboard manager does: each text that
becomes the clipboard's is appended to the file named on the command line after a line
"----". Prints "watching" once it listens; ends after the seconds given as the second
argument."""
import sys

import gi


gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

history = open(sys.argv[1], "a", encoding="utf-8")
limit = float(sys.argv[2]) if len(sys.argv) > 2 else 300
clipboard = Gtk.Clipboard.get(Gdk.SELECTION_CLIPBOARD)


def keep(text):
    history.write("----\n" + (text if text is not None else "(no text)") + "\n")
    history.flush()


clipboard.connect("owner-change", lambda board, event: board.request_text(lambda b, t: keep(t)))
GLib.timeout_add(int(limit * 1000), Gtk.main_quit)
print("watching", flush=True)
Gtk.main()

#!/usr/bin/python3
"""A GTK 3 window, titled by the first argument, that tells on standard output what reaches
it: "focus-in" and "focus-out" when its toplevel gains or loses the keyboard focus (an X key
grab does both), and "key NAME" for every key press it gets. Prints "ready" once it is shown
and has the focus."""
import sys

import gi

gi.require_version("Gtk", "3.0")
from gi.repository import Gtk  # noqa: E402

window = Gtk.Window(title=sys.argv[1])
window.set_default_size(300, 120)
entry = Gtk.Entry()
window.add(entry)


def say(text):
    print(text, flush=True)


window.connect("focus-in-event", lambda *_: say("focus-in"))
window.connect("focus-out-event", lambda *_: say("focus-out"))
window.connect("key-press-event",
               lambda _, event: say("key " + Gtk.accelerator_name(event.keyval, 0)) or False)
window.connect("destroy", Gtk.main_quit)
window.show_all()
say("ready")
Gtk.main()

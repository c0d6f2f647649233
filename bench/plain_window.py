#!/usr/bin/python3
# A plain GTK 4 program of the main window's shape, the start-up memory
# benchmark's baseline: a GtkApplication with a 1134x856 window holding a
# sidebar list of 13 rows beside a label.
import sys

import gi

gi.require_version("Gtk", "4.0")
from gi.repository import Gtk  # noqa: E402


def activate(app):
    window = Gtk.ApplicationWindow(application=app, title="Plain window")
    window.set_default_size(1134, 856)
    sidebar = Gtk.ListBox()
    for number in range(1, 14):
        sidebar.append(Gtk.Label(label=f"Section {number}", xalign=0))
    scrolled = Gtk.ScrolledWindow(child=sidebar)
    scrolled.set_size_request(220, -1)
    paned = Gtk.Paned(start_child=scrolled, end_child=Gtk.Label(label="Section 1"))
    window.set_child(paned)
    window.present()


app = Gtk.Application(application_id="org.example.PlainWindow")
app.connect("activate", activate)
sys.exit(app.run([sys.argv[0]]))

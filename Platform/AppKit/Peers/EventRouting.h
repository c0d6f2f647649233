#pragma once
// GTK input as AppKit events: clicks, drags, motion over tracking areas and
// scrolling go to the view under the pointer (hitTest), keys to the first
// responder; each walks the responder chain when unhandled. Controls with
// GTK peers handle their own clicks first, and a focused GTK control its
// keys. A key the chain took is not seen by GTK's shortcuts; one that ran
// off the end of the chain is. Input over a GTK widget that lies above the
// content (the header bar's controls over full-size content) and input in
// a popover (an open menu) are GTK's alone.

#include <gtk/gtk.h>

namespace appkit {

class NSWindow;

// Installs the routing on the window's widget; it lives as long as the widget.
void installEventRouting(GtkWidget* windowWidget, NSWindow& window);
// The display server (its window manager) now has the pointer to move the
// window: the current click ends here, its drags and release reach no view.
void windowMoveBegan(GtkWidget* windowWidget);

}  // namespace appkit

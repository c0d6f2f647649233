#pragma once
// Where a window is on an X11 screen, and moving it there. Programs may
// place their windows on X11 only; on Wayland these do nothing. Kept apart
// from the other peers: Xlib's macros must not reach other sources.

#include <gtk/gtk.h>

#include <optional>

namespace appkit {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

// The top-left corner of the shown window on its X11 screen; none when it
// is not shown on X11.
std::optional<ScreenPoint> x11WindowTopLeft(GtkWidget* window);
// Moves the shown window's top-left corner there; false when it is not
// shown on X11.
bool x11MoveWindow(GtkWidget* window, ScreenPoint topLeft);

}  // namespace appkit

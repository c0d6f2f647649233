/*
 * Reads and sets a window's screen position with Xlib calls, after one shared check that the
 * widget is realized on an X11 surface.
 */
#include "Platform/AppKit/Peers/X11WindowPlacement.h"

#include <gdk/x11/gdkx.h>

namespace appkit {

namespace {
GdkSurface* x11Surface(GtkWidget* window) {
  if (!window || !gtk_widget_get_realized(window)) return nullptr;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  return surface && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}
}  // namespace

std::optional<ScreenPoint> x11WindowTopLeft(GtkWidget* window) {
  GdkSurface* surface = x11Surface(window);
  if (!surface) return std::nullopt;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  int x = 0, y = 0;
  ::Window child = 0;
  // Translating the window's own origin into root coordinates gives its screen position even when
  // a window manager has put it inside a frame window.
  if (!XTranslateCoordinates(display, GDK_SURFACE_XID(surface), DefaultRootWindow(display), 0, 0, &x, &y, &child)) {
    return std::nullopt;
  }
  return ScreenPoint{x, y};
}

bool x11MoveWindow(GtkWidget* window, ScreenPoint topLeft) {
  GdkSurface* surface = x11Surface(window);
  if (!surface) return false;
  Display* display = GDK_SURFACE_XDISPLAY(surface);
  XMoveWindow(display, GDK_SURFACE_XID(surface), topLeft.x, topLeft.y);
  // Xlib buffers requests, so without the flush the move could wait there.
  XFlush(display);
  return true;
}

}  // namespace appkit

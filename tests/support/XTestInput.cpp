/*
 * Sends pointer, button and key events to the X server over a connection separate from GTK's, so
 * GTK gets them back as ordinary input. A widget's point goes through surface and root window
 * coordinates before the pointer moves. Buttons act wherever the pointer is and keys go to the
 * window with the focus, so a test moves or focuses first. The sending methods end in flush(),
 * which makes their order hold at the server.
 */
#include "tests/support/XTestInput.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/x11/gdkx.h>

#include <cctype>
#include <cmath>

namespace wendaro::testing {

namespace {

// The X window of a widget's native surface, or none off X11.
Window windowOf(GtkWidget* widget) {
  GtkNative* native = gtk_widget_get_native(widget);
  if (!native) return None;
  GdkSurface* surface = gtk_native_get_surface(native);
  if (!surface || !GDK_IS_X11_SURFACE(surface)) return None;
  return gdk_x11_surface_get_xid(surface);
}

}  // namespace

XTestInput::XTestInput() {
  // The display GTK shows its windows on, once it has one.
  GdkDisplay* gdk = gdk_display_get_default();
  display_ = XOpenDisplay(gdk ? gdk_display_get_name(gdk) : nullptr);
  if (!display_) return;
  int event, error, major, minor;
  // Without XTEST the connection is closed and cleared, so a non-null display_ also means that
  // events can be faked, and the destructor does not close it twice.
  if (!XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XTestInput::~XTestInput() {
  if (display_) XCloseDisplay(display_);
}

// XSync waits until the server has handled the requests, where XFlush would only write them out.
// False keeps events already queued on this connection.
void XTestInput::flush() { XSync(display_, False); }

bool XTestInput::moveTo(GtkWidget* widget, double x, double y) {
  GtkNative* native = gtk_widget_get_native(widget);
  Window window = windowOf(widget);
  if (!display_ || !native || window == None) return false;
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  graphene_point_t at;
  if (!gtk_widget_compute_point(widget, GTK_WIDGET(native), &in, &at)) return false;
  // The surface may hold more than the native widget (client-side borders).
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(native, &dx, &dy);
  int rootX = 0, rootY = 0;
  Window child;
  // Rounding comes after the offsets are added: a point at 10.4 with an offset of 14 lands on
  // pixel 24 of the surface, which is then translated to the root window.
  XTranslateCoordinates(display_, window, DefaultRootWindow(display_), static_cast<int>(std::lround(at.x + dx)),
                        static_cast<int>(std::lround(at.y + dy)), &rootX, &rootY, &child);
  XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime);
  flush();
  return true;
}

void XTestInput::moveToScreenPoint(int x, int y) {
  if (!display_) return;
  XTestFakeMotionEvent(display_, -1, x, y, CurrentTime);
  flush();
}

bool XTestInput::moveToCentre(GtkWidget* widget) {
  return moveTo(widget, gtk_widget_get_width(widget) / 2.0, gtk_widget_get_height(widget) / 2.0);
}

void XTestInput::press(unsigned button) {
  XTestFakeButtonEvent(display_, button, True, CurrentTime);
  flush();
}

void XTestInput::release(unsigned button) {
  XTestFakeButtonEvent(display_, button, False, CurrentTime);
  flush();
}

void XTestInput::click(unsigned button) {
  press(button);
  release(button);
}

void XTestInput::wheel(unsigned button) { click(button); }

bool XTestInput::key(const std::string& name, GdkModifierType modifiers) {
  KeySym symbol = XStringToKeysym(name.c_str());
  KeyCode code = symbol == NoSymbol ? 0 : XKeysymToKeycode(display_, symbol);
  if (!display_ || code == 0) return false;
  // A symbol on the shifted level of its key needs Shift.
  if (XkbKeycodeToKeysym(display_, code, 0, 0) != symbol && XkbKeycodeToKeysym(display_, code, 0, 1) == symbol) {
    // For "A" the key's first level is a and its second is A, so Shift is added; for "a" the first
    // level matches and the modifiers stay as given.
    modifiers = GdkModifierType(modifiers | GDK_SHIFT_MASK);
  }
  struct Held {
    GdkModifierType mask;
    KeySym symbol;
  };
  const Held held[] = {{GDK_CONTROL_MASK, XK_Control_L}, {GDK_SHIFT_MASK, XK_Shift_L}, {GDK_ALT_MASK, XK_Alt_L}};
  for (const Held& h : held) {
    // Modifiers go down before the key so that its event carries them, and come up after it, or
    // they would stay held for the next key.
    if (modifiers & h.mask) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, h.symbol), True, CurrentTime);
  }
  XTestFakeKeyEvent(display_, code, True, CurrentTime);
  XTestFakeKeyEvent(display_, code, False, CurrentTime);
  for (const Held& h : held) {
    if (modifiers & h.mask) XTestFakeKeyEvent(display_, XKeysymToKeycode(display_, h.symbol), False, CurrentTime);
  }
  flush();
  return true;
}

bool XTestInput::type(const std::string& text) {
  for (char c : text) {
    // A letter or digit is its own key name, but punctuation is not (a comma is "comma"). The
    // first other character ends the typing, with those before it already sent.
    if (!std::isalnum(static_cast<unsigned char>(c)) || !key(std::string(1, c))) return false;
  }
  return true;
}

bool XTestInput::focus(GtkWidget* window) {
  Window xid = windowOf(window);
  if (!display_ || xid == None) return false;
  focusWindow(xid);
  return true;
}

void XTestInput::focusWindow(unsigned long window) {
  if (!display_) return;
  XRaiseWindow(display_, window);
  // The server refuses the focus to a window that is not viewable, so the window must be mapped
  // before this call.
  XSetInputFocus(display_, window, RevertToParent, CurrentTime);
  flush();
}

}  // namespace wendaro::testing

#pragma once
// Real input for ui tests: pointer moves, clicks, wheel turns and key
// presses sent to the X server through the XTEST extension, as a user's
// devices would send them. Use it on a private display (PrivateDisplay.h):
// without a window manager the helper gives a window the keyboard focus
// itself.
//
// Sending returns once the server has the events; GTK handles them when
// the main loop runs, so a test spins the loop until it sees the effect.

#include <gtk/gtk.h>

#include <string>

typedef struct _XDisplay Display;

namespace wendaro::testing {

class XTestInput {
 public:
  // Opens its own connection to GTK's display (DISPLAY before GTK has
  // one); check isOpen().
  XTestInput();
  ~XTestInput();
  XTestInput(const XTestInput&) = delete;
  XTestInput& operator=(const XTestInput&) = delete;

  // The server has the XTEST extension and the connection is open.
  bool isOpen() const { return display_ != nullptr; }

  // Moves the pointer to a point of the widget (its own top-left
  // coordinates). False when the widget is not on screen.
  bool moveTo(GtkWidget* widget, double x, double y);
  // Moves to the middle of the widget.
  bool moveToCentre(GtkWidget* widget);
  // Moves the pointer to a point of the screen, for a program of another
  // process.
  void moveToScreenPoint(int x, int y);
  // Buttons: 1 left, 2 middle, 3 right; wheel turns are 4 up, 5 down,
  // 6 left, 7 right (each a press and a release).
  void press(unsigned button);
  void release(unsigned button);
  void click(unsigned button = 1);
  void wheel(unsigned button);

  // Presses and releases a key given by its key name ("Tab", "a",
  // "bracketleft", "F5") with the modifiers held (GDK_CONTROL_MASK,
  // GDK_SHIFT_MASK, GDK_ALT_MASK). False for a name the keyboard lacks.
  bool key(const std::string& name, GdkModifierType modifiers = GdkModifierType(0));
  // Types the letters and digits of the text, one key each.
  bool type(const std::string& text);

  // Gives the GTK window the keyboard focus, as a window manager would.
  bool focus(GtkWidget* window);
  // The same for an X window of any process.
  void focusWindow(unsigned long window);

 private:
  void flush();

  Display* display_ = nullptr;
};

}  // namespace wendaro::testing

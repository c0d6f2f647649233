#pragma once
// Waiting for GTK to paint, in ui tests and in the demos that share their
// headers (which link no test support: everything here is inline).

#include <gtk/gtk.h>

#include <chrono>

#include "tests/support/TestSupport.h"

namespace wendaro::testing {

// Runs the main loop until the widget's window has painted a frame that
// began after this call (one is asked for): whatever was changed before,
// and asked GTK for a new layout or drawing, shows in it. False when the
// widget has no window yet (unrealized) or no frame came within the time-out
// (scaled by waitScale()). A fixed wait is no such guarantee on a busy
// machine.
inline bool paintFrame(GtkWidget* widget, std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
  GdkFrameClock* clock = gtk_widget_get_frame_clock(widget);
  if (!clock) return false;
  g_object_ref(clock);
  int painted = 0;
  gulong handler = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](int* count) { ++*count; }), &painted);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_PAINT);
  bool expired = false;
  const guint timer = g_timeout_add(static_cast<guint>(scaledTimeout(timeout).count()), +[](gpointer flag) {
    *static_cast<bool*>(flag) = true;
    return G_SOURCE_REMOVE;
  }, &expired);
  while (painted == 0 && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  g_signal_handler_disconnect(clock, handler);
  g_object_unref(clock);
  return painted > 0;
}

}  // namespace wendaro::testing

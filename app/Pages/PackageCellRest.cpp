#include "app/Pages/PackageCellRest.h"

#include <gtk/gtk.h>

#include <utility>

#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace wendaro {

namespace {

struct Watch {
  std::function<void()> rested;
};

// The one pending rest: its timer and the widget it waits on.
guint pendingTimer = 0;
GtkWidget* pendingWidget = nullptr;

// Where the last move of the pointer over a cell went, in its surface.
GdkSurface* lastSurface = nullptr;
double lastX = -1, lastY = -1;

void cancelPending() {
  if (pendingTimer) g_source_remove(pendingTimer);
  pendingTimer = 0;
  pendingWidget = nullptr;
}

void startRest(GtkWidget* widget, Watch* watch) {
  cancelPending();
  pendingWidget = widget;
  pendingTimer = g_timeout_add_full(
      G_PRIORITY_DEFAULT, static_cast<guint>(packageCellRestDelay.count()),
      +[](gpointer data) -> gboolean {
        pendingTimer = 0;
        pendingWidget = nullptr;
        // The watch lives as long as the widget, which the pending rest
        // would have been cancelled with.
        if (auto& rested = static_cast<Watch*>(data)->rested) rested();
        return G_SOURCE_REMOVE;
      },
      watch, nullptr);
}

void endRestOn(GtkWidget* widget) {
  if (pendingWidget == widget) cancelPending();
}

// A motion event that the pointer's own move sent: GDK sends motions of
// its own at the place the pointer already was (with no time) when what
// lies under it changes.
bool pointerMoved(GtkEventController* controller) {
  GdkEvent* event = gtk_event_controller_get_current_event(controller);
  if (!event || gdk_event_get_event_type(event) != GDK_MOTION_NOTIFY || gdk_event_get_time(event) == GDK_CURRENT_TIME) {
    return false;
  }
  double x = 0, y = 0;
  if (!gdk_event_get_position(event, &x, &y)) return false;
  GdkSurface* surface = gdk_event_get_surface(event);
  const bool moved = surface != lastSurface || x != lastX || y != lastY;
  lastSurface = surface;
  lastX = x;
  lastY = y;
  return moved;
}

}  // namespace

void watchPackageCellRest(appkit::NSView& cell, std::function<void()> rested) {
  appkit::ViewPeer* peer = cell.peer();
  if (!peer) return;
  GtkWidget* widget = peer->widget();
  constexpr const char* key = "wendaro-package-cell-rest";
  if (auto* watched = static_cast<Watch*>(g_object_get_data(G_OBJECT(widget), key))) {
    watched->rested = std::move(rested);
    return;
  }
  auto* watch = new Watch{std::move(rested)};
  g_object_set_data_full(G_OBJECT(widget), key, watch, +[](gpointer data) {
    delete static_cast<Watch*>(data);
  });
  g_signal_connect(widget, "destroy", G_CALLBACK(+[](GtkWidget* gone, gpointer) { endRestOn(gone); }), nullptr);
  g_signal_connect(widget, "unmap", G_CALLBACK(+[](GtkWidget* gone, gpointer) { endRestOn(gone); }), nullptr);

  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion* controller, double, double, gpointer data) {
                     if (!pointerMoved(GTK_EVENT_CONTROLLER(controller))) return;
                     GtkWidget* widget = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
                     startRest(widget, static_cast<Watch*>(data));
                   }),
                   watch);
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion* controller, gpointer) {
                     endRestOn(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
                   }),
                   nullptr);
  gtk_widget_add_controller(widget, motion);

  GtkEventController* focus = gtk_event_controller_focus_new();
  g_signal_connect(focus, "enter", G_CALLBACK(+[](GtkEventControllerFocus* controller, gpointer data) {
                     startRest(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)), static_cast<Watch*>(data));
                   }),
                   watch);
  g_signal_connect(focus, "leave", G_CALLBACK(+[](GtkEventControllerFocus* controller, gpointer) {
                     endRestOn(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
                   }),
                   nullptr);
  gtk_widget_add_controller(widget, focus);
}

void cancelPackageCellRest() { cancelPending(); }

}  // namespace wendaro

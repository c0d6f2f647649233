/*
 * Shows a split view as a container widget with one thin widget per divider laid over it.
 * syncDividers matches the divider widgets to the model's count and asks for a layout. The
 * allocation then reads each rectangle from the model, and drawing reads the colour from it, so
 * neither is stored here. Presses travel the other way: a capturing drag gesture asks the model
 * whether a divider was hit and, if so, hands it mouse down, dragged and up events in window
 * coordinates. The handlers of one drag share a DragState, which drag-begin must fill before the
 * others act.
 */
#include "Platform/AppKit/Peers/SplitViewPeer.h"

#include <cmath>

#include "Platform/AppKit/Containers/NSSplitView.h"
#include "Platform/AppKit/NSWindow.h"

// --- The split view's widget: a container peer that also places the
// divider widgets.

struct WendaroSplitWidget {
  GtkWidget parent;
};
struct WendaroSplitWidgetClass {
  GtkWidgetClass parentClass;
};

// GObject refuses a type whose instance or class structure is smaller than its parent's, so the
// two structures above must stay at least as large as those of containerWidgetType().
G_DEFINE_TYPE(WendaroSplitWidget, wendaro_split_widget, appkit::containerWidgetType())

// --- A divider: a widget filled with the split view's divider colour, drawn
// as one colour node (a drawing area's Cairo surface would be painted and
// uploaded for the same pixels).

struct WendaroSplitDivider {
  GtkWidget parent;
  // Not owned, and null until syncDividers sets it; snapshotDivider draws nothing while it is
  // null.
  appkit::NSSplitView* split;
};
struct WendaroSplitDividerClass {
  GtkWidgetClass parentClass;
};

G_DEFINE_TYPE(WendaroSplitDivider, wendaro_split_divider, GTK_TYPE_WIDGET)

namespace {

appkit::NSSplitView* splitOf(GtkWidget* widget) {
  return dynamic_cast<appkit::NSSplitView*>(appkit::ViewPeer::viewOfWidget(widget));
}

void splitAllocate(GtkWidget* widget, int width, int height, int baseline) {
  // The parent class allocates first; without a SplitViewPeer behind the widget, that is all that
  // happens.
  GTK_WIDGET_CLASS(wendaro_split_widget_parent_class)->size_allocate(widget, width, height, baseline);
  appkit::NSSplitView* split = splitOf(widget);
  auto* peer = split ? dynamic_cast<appkit::SplitViewPeer*>(split->peer()) : nullptr;
  if (!peer) return;
  appkit::NSRect bounds = split->bounds();
  const auto& dividers = peer->dividerWidgets();
  for (std::size_t i = 0; i < dividers.size(); ++i) {
    // The index ties a widget to its model divider, so dividerWidgets() must keep the model's
    // order. Position and size are rounded separately, and a size never falls below one pixel: x
    // 200.4 with width 0.4 gives x 200 and width 1.
    appkit::NSRect r = split->dividerRectAtIndex(static_cast<long>(i));
    // The split view is flipped: its y grows downwards, as GTK's does.
    GtkAllocation a{static_cast<int>(std::lround(r.origin.x - bounds.origin.x)), static_cast<int>(std::lround(r.origin.y - bounds.origin.y)),
                    std::max(1, static_cast<int>(std::lround(r.size.width))), std::max(1, static_cast<int>(std::lround(r.size.height)))};
    gtk_widget_size_allocate(dividers[i], &a, -1);
  }
}

}  // namespace

static void wendaro_split_widget_class_init(WendaroSplitWidgetClass* cls) {
  GTK_WIDGET_CLASS(cls)->size_allocate = splitAllocate;
}

static void wendaro_split_widget_init(WendaroSplitWidget*) {}

namespace {

void snapshotDivider(GtkWidget* widget, GtkSnapshot* snapshot) {
  auto* split = reinterpret_cast<WendaroSplitDivider*>(widget)->split;
  if (!split) return;
  // The components are read inside the callback, so that the colour resolves while the split
  // view's appearance is in effect.
  appkit::NSColorComponents c = split->withEffectiveAppearance([&] { return split->dividerColor()->components(); });
  const GdkRGBA colour{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                       static_cast<float>(c.alpha)};
  const graphene_rect_t bounds =
      GRAPHENE_RECT_INIT(0, 0, static_cast<float>(gtk_widget_get_width(widget)), static_cast<float>(gtk_widget_get_height(widget)));
  gtk_snapshot_append_color(snapshot, &colour, &bounds);
}

}  // namespace

static void wendaro_split_divider_class_init(WendaroSplitDividerClass* cls) {
  GTK_WIDGET_CLASS(cls)->snapshot = snapshotDivider;
}

static void wendaro_split_divider_init(WendaroSplitDivider* divider) { divider->split = nullptr; }

namespace appkit {

namespace {

const char* resizeCursor(const NSSplitView& split) { return split.isVertical() ? "col-resize" : "row-resize"; }

// A point of the split view's widget in the split view's coordinates.
NSPoint modelPoint(const NSSplitView& split, double x, double y) {
  // The reverse of the subtraction in splitAllocate: with a bounds origin of (0, 20), widget point
  // (10, 5) becomes (10, 25).
  return NSPoint{x + split.bounds().origin.x, y + split.bounds().origin.y};
}

// Builds the event from a point in the split view's coordinates; converting to a null view gives
// window coordinates. Without a current GTK event, device and timestamp keep their defaults. GTK
// counts milliseconds and the event seconds: 2500 becomes 2.5.
NSEvent mouseEvent(NSSplitView& split, GtkGesture* gesture, NSEventType type, NSPoint point) {
  NSEvent event;
  event.type = type;
  event.locationInWindow = split.convertPointToView(point, nullptr);
  event.clickCount = 1;
  if (auto window = split.window()) event.window = window;
  if (GdkEvent* source = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(gesture))) {
    event.device = gdk_event_get_device(source);
    event.timestamp = gdk_event_get_time(source) / 1000.0;
  }
  return event;
}

// One gesture's state, reused from drag to drag. The start is in the split view's coordinates, and
// active holds only from a press on a divider until that drag ends.
struct DragState {
  NSSplitView* split;
  NSPoint start;
  bool active = false;
};

void dragUpdated(GtkGestureDrag* g, double dx, double dy, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  if (!s->active) return;
  // GTK's offsets count from the press, not from the last update: a start of (200, 50) with dx 30
  // and dy 0 gives (230, 50), so nothing accumulates.
  NSPoint point{s->start.x + dx, s->start.y + dy};
  s->split->mouseDragged(mouseEvent(*s->split, GTK_GESTURE(g), NSEventType::leftMouseDragged, point));
}

void dragEnded(GtkGestureDrag* g, double dx, double dy, gpointer data) {
  auto* s = static_cast<DragState*>(data);
  // A press that missed the dividers left active false, so the model gets no mouse up without a
  // mouse down.
  if (!s->active) return;
  s->active = false;
  NSPoint point{s->start.x + dx, s->start.y + dy};
  s->split->mouseUp(mouseEvent(*s->split, GTK_GESTURE(g), NSEventType::leftMouseUp, point));
}

}  // namespace

SplitViewPeer::SplitViewPeer(NSSplitView& view)
    : ViewPeer(view, GTK_WIDGET(g_object_new(wendaro_split_widget_get_type(), "accessible-role", GTK_ACCESSIBLE_ROLE_GROUP, nullptr))),
      split_(view) {
  gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);

  // Caught on the way down, before a pane's own controls see the press.
  auto* state = new DragState{&split_, {}};
  GtkGesture* drag = gtk_gesture_drag_new();
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(drag), GDK_BUTTON_PRIMARY);
  gtk_event_controller_set_propagation_phase(GTK_EVENT_CONTROLLER(drag), GTK_PHASE_CAPTURE);
  // This connection owns the state and deletes it when its closure goes; the update and end
  // handlers only borrow the pointer.
  g_signal_connect_data(
      drag, "drag-begin", G_CALLBACK(+[](GtkGestureDrag* g, double x, double y, gpointer data) {
        auto* s = static_cast<DragState*>(data);
        NSPoint point = modelPoint(*s->split, x, y);
        s->active = s->split->dividerIndexAtPoint(point) >= 0;
        if (!s->active) {
          // Denying the sequence lets the press go on to the pane beneath, while claiming it below
          // keeps the drag from the pane's own gestures.
          gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_DENIED);
          return;
        }
        gtk_gesture_set_state(GTK_GESTURE(g), GTK_EVENT_SEQUENCE_CLAIMED);
        s->start = point;
        s->split->mouseDown(mouseEvent(*s->split, GTK_GESTURE(g), NSEventType::leftMouseDown, point));
      }),
      state, +[](gpointer data, GClosure*) { delete static_cast<DragState*>(data); }, G_CONNECT_DEFAULT);
  g_signal_connect(drag, "drag-update", G_CALLBACK(dragUpdated), state);
  g_signal_connect(drag, "drag-end", G_CALLBACK(dragEnded), state);
  gtk_widget_add_controller(widget(), GTK_EVENT_CONTROLLER(drag));

  // The resize cursor over a divider's hit area, also where it reaches
  // into the panes.
  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion* m, double x, double y, gpointer data) {
                     auto* split = static_cast<NSSplitView*>(data);
                     GtkWidget* w = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(m));
                     bool over = split->dividerIndexAtPoint(modelPoint(*split, x, y)) >= 0;
                     gtk_widget_set_cursor_from_name(w, over ? resizeCursor(*split) : nullptr);
                   }),
                   &split_);
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion* m, gpointer) {
                     gtk_widget_set_cursor(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(m)), nullptr);
                   }),
                   nullptr);
  gtk_widget_add_controller(widget(), motion);
}

SplitViewPeer::~SplitViewPeer() {
  // Dividers are attached with gtk_widget_set_parent, so they must be detached by hand while the
  // split widget still exists.
  for (GtkWidget* divider : dividers_) gtk_widget_unparent(divider);
}

// Surplus widgets go from the end, so those kept retain their indexes: going from three dividers
// to one removes 2, then 1, and leaves 0.
void SplitViewPeer::syncDividers() {
  auto wanted = static_cast<std::size_t>(split_.numberOfDividers());
  while (dividers_.size() > wanted) {
    gtk_widget_unparent(dividers_.back());
    dividers_.pop_back();
  }
  while (dividers_.size() < wanted) {
    GtkWidget* divider =
        GTK_WIDGET(g_object_new(wendaro_split_divider_get_type(), "accessible-role", GTK_ACCESSIBLE_ROLE_SEPARATOR, nullptr));
    reinterpret_cast<WendaroSplitDivider*>(divider)->split = &split_;
    gtk_accessible_update_property(GTK_ACCESSIBLE(divider), GTK_ACCESSIBLE_PROPERTY_ORIENTATION,
                                   split_.isVertical() ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, -1);
    // Parenting takes over the new widget's floating reference; dividers_ holds plain pointers,
    // which is why unparenting and removal from the list go together.
    gtk_widget_set_parent(divider, widget());
    dividers_.push_back(divider);
  }
  // Kept dividers are refreshed too, since the split's direction may have changed since they were
  // made.
  for (GtkWidget* divider : dividers_) {
    gtk_widget_set_cursor_from_name(divider, resizeCursor(split_));
    gtk_accessible_update_property(GTK_ACCESSIBLE(divider), GTK_ACCESSIBLE_PROPERTY_ORIENTATION,
                                   split_.isVertical() ? GTK_ORIENTATION_VERTICAL : GTK_ORIENTATION_HORIZONTAL, -1);
  }
  dividersMoved();
}

void SplitViewPeer::dividersMoved() {
  gtk_widget_queue_allocate(widget());
  // A new allocation alone need not repaint a divider whose size stayed the same; the queued draw
  // makes snapshotDivider read the colour again.
  for (GtkWidget* divider : dividers_) gtk_widget_queue_draw(divider);
}

std::unique_ptr<ViewPeer> makeSplitViewPeer(NSSplitView& view) { return std::make_unique<SplitViewPeer>(view); }

}  // namespace appkit

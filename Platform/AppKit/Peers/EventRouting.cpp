#include "Platform/AppKit/Peers/EventRouting.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

namespace {

// Enough for the keys a page has not answered yet while typing on.
constexpr std::size_t kTakenKeysKept = 16;

struct Router {
  NSWindow* window;
  std::weak_ptr<NSView> pressed;
  // The mouse-down of the current click when it may move the window: the
  // first drag then moves the window instead of reaching a view.
  std::optional<NSEvent> backgroundDrag;
  int pressedButton = 0;
  GtkGesture* click = nullptr;
  std::vector<std::weak_ptr<NSTrackingArea>> inside;
  NSPoint lastPoint;
  // The pointer was last over the content, not over a GTK widget above it.
  bool overContent = true;
  // The last key events (presses and releases) focused GTK controls took,
  // with the control, references held: a control that answers later (a web
  // view, whose page decides) hands a key it did not use back by sending
  // the same event through the window again, which must then go on without
  // reaching the control again. Those it used are let go as newer ones come.
  struct TakenKey {
    GdkEvent* event;
    GtkWidget* control;
  };
  std::deque<TakenKey> takenByControls{};
  // Kinetic scrolling after a touchpad swipe: points per second, slowing.
  GtkWidget* glideWidget = nullptr;
  guint glideTick = 0;
  double glideX = 0, glideY = 0;
  gint64 glideTime = 0;
};

NSEventModifierFlags modifiersOf(GdkModifierType state) {
  NSEventModifierFlags flags = 0;
  // Ctrl stands for Command, the shortcut modifier of the platform.
  if (state & GDK_CONTROL_MASK) flags |= NSEventModifierFlagCommand;
  if (state & GDK_SHIFT_MASK) flags |= NSEventModifierFlagShift;
  if (state & GDK_ALT_MASK) flags |= NSEventModifierFlagOption;
  return flags;
}

// A point of the window widget in the window's (content view's) AppKit
// coordinates; none outside the content.
bool contentPoint(Router& r, GtkWidget* windowWidget, double x, double y, NSPoint& out) {
  auto content = r.window->contentView();
  if (!content || !content->peer()) return false;
  graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x), static_cast<float>(y));
  graphene_point_t at;
  if (!gtk_widget_compute_point(windowWidget, content->peer()->widget(), &in, &at)) return false;
  double height = content->bounds().size.height;
  if (at.x < 0 || at.y < 0 || at.x > content->bounds().size.width || at.y > height) return false;
  out = NSPoint{at.x, height - at.y};
  return true;
}

// The event a controller of the window widget handles happened in the
// window's own surface. A popover (a menu open over the window) is a surface
// of its own whose events travel up through the widget that opened it to
// the window: they are the popover's, never the content's.
bool inWindowSurface(GtkEventController* controller) {
  GdkEvent* event = gtk_event_controller_get_current_event(controller);
  GtkNative* native = gtk_widget_get_native(gtk_event_controller_get_widget(controller));
  return !event || !native || gdk_event_get_surface(event) == gtk_native_get_surface(native);
}

// A point of the window widget lies over the content's widget, not over a
// GTK widget that lies above the content (the header bar's controls over
// full-size content): a click there is that widget's alone.
bool overContent(Router& r, GtkWidget* windowWidget, double x, double y) {
  auto content = r.window->contentView();
  if (!content || !content->peer()) return false;
  GtkWidget* contentWidget = content->peer()->widget();
  GtkWidget* picked =
      gtk_widget_pick(windowWidget, x, y, static_cast<GtkPickFlags>(GTK_PICK_INSENSITIVE | GTK_PICK_NON_TARGETABLE));
  return picked && (picked == contentWidget || gtk_widget_is_ancestor(picked, contentWidget));
}

// A press the content's views get: in the window's surface, over the content.
bool pressForContent(Router& r, GtkEventController* controller, double x, double y, NSPoint& point) {
  GtkWidget* w = gtk_event_controller_get_widget(controller);
  return inWindowSurface(controller) && contentPoint(r, w, x, y, point) && overContent(r, w, x, y);
}

std::shared_ptr<NSView> viewAt(Router& r, NSPoint point) {
  auto content = r.window->contentView();
  return content ? content->hitTest(point) : nullptr;
}

NSEvent makeEvent(Router& r, NSEventType type, NSPoint point, GdkModifierType state) {
  NSEvent event;
  event.type = type;
  event.locationInWindow = point;
  event.modifierFlags = modifiersOf(state);
  event.window = r.window->sharedAs<NSWindow>();
  return event;
}

// The device and time of the GDK event a controller is handling.
void addEventSource(NSEvent& event, GtkEventController* controller) {
  if (GdkEvent* source = gtk_event_controller_get_current_event(controller)) {
    event.device = gdk_event_get_device(source);
    event.timestamp = gdk_event_get_time(source) / 1000.0;
  }
}

void updateTracking(Router& r, NSPoint point, bool leaving, GdkModifierType state) {
  std::vector<std::shared_ptr<NSTrackingArea>> now;
  if (!leaving) {
    if (auto content = r.window->contentView()) {
      std::vector<NSView*> stack{content.get()};
      while (!stack.empty()) {
        NSView* view = stack.back();
        stack.pop_back();
        for (auto& s : view->subviews()) stack.push_back(s.get());
        if (view->trackingAreas().empty() || view->isHiddenOrHasHiddenAncestor()) continue;
        NSPoint local = view->convertPointFromView(point, nullptr);
        for (const auto& area : view->trackingAreas()) {
          NSRect rect = (area->options() & NSTrackingInVisibleRect) ? view->bounds() : area->rect();
          if (rect.contains(local)) now.push_back(area);
        }
      }
    }
  }
  std::vector<std::shared_ptr<NSTrackingArea>> before;
  for (const auto& w : r.inside) {
    if (auto area = w.lock()) before.push_back(area);
  }
  auto contains = [](const std::vector<std::shared_ptr<NSTrackingArea>>& list, const std::shared_ptr<NSTrackingArea>& a) {
    return std::find(list.begin(), list.end(), a) != list.end();
  };
  for (const auto& area : before) {
    if (contains(now, area)) continue;
    if (auto owner = area->owner(); owner && (area->options() & NSTrackingMouseEnteredAndExited)) {
      owner->mouseExited(makeEvent(r, NSEventType::mouseExited, point, state));
    }
  }
  for (const auto& area : now) {
    auto owner = area->owner();
    if (!owner) continue;
    if (!contains(before, area) && (area->options() & NSTrackingMouseEnteredAndExited)) {
      owner->mouseEntered(makeEvent(r, NSEventType::mouseEntered, point, state));
    }
    if (area->options() & NSTrackingMouseMoved) owner->mouseMoved(makeEvent(r, NSEventType::mouseMoved, point, state));
  }
  r.inside.assign(now.begin(), now.end());
}

// The event of a key: its characters and the modifiers held.
NSEvent keyEvent(Router& r, NSEventType type, guint keyval, guint keycode, GdkModifierType state) {
  NSEvent event = makeEvent(r, type, r.lastPoint, state);
  event.keyCode = keycode;
  // The arrow keys as the platform's function-key characters (U+F700 on).
  static constexpr std::pair<guint, const char*> arrows[] = {
      {GDK_KEY_Up, "\xef\x9c\x80"}, {GDK_KEY_Down, "\xef\x9c\x81"}, {GDK_KEY_Left, "\xef\x9c\x82"}, {GDK_KEY_Right, "\xef\x9c\x83"}};
  const char* arrow = nullptr;
  for (const auto& [key, text] : arrows) {
    if (key == keyval) arrow = text;
  }
  char function[8] = {};
  if (keyval >= GDK_KEY_F1 && keyval <= GDK_KEY_F12) {
    g_unichar_to_utf8(0xF704 + (keyval - GDK_KEY_F1), function);
  } else if (keyval == GDK_KEY_Menu) {
    g_unichar_to_utf8(0xF735, function);
  } else if (keyval == GDK_KEY_Home || keyval == GDK_KEY_KP_Home) {
    g_unichar_to_utf8(0xF729, function);
  } else if (keyval == GDK_KEY_End || keyval == GDK_KEY_KP_End) {
    g_unichar_to_utf8(0xF72B, function);
  } else if (keyval == GDK_KEY_Page_Up || keyval == GDK_KEY_KP_Page_Up) {
    g_unichar_to_utf8(0xF72C, function);
  } else if (keyval == GDK_KEY_Page_Down || keyval == GDK_KEY_KP_Page_Down) {
    g_unichar_to_utf8(0xF72D, function);
  }
  if (keyval == GDK_KEY_ISO_Left_Tab) {
    event.characters = event.charactersIgnoringModifiers = NSBackTabCharacter;
  } else if (arrow) {
    event.characters = event.charactersIgnoringModifiers = arrow;
  } else if (function[0]) {
    event.characters = event.charactersIgnoringModifiers = function;
  } else if (gunichar c = gdk_keyval_to_unicode(keyval)) {
    char text[8] = {};
    g_unichar_to_utf8(c, text);
    event.characters = text;
    event.charactersIgnoringModifiers = text;
  }
  return event;
}

// Copy in a selectable text that holds no selection copies nothing: the
// key goes on to the page around it (whose Copy copies what it shows).
bool copiesNothing(GtkWidget* focus, guint keyval, GdkModifierType state) {
  if (!GTK_IS_LABEL(focus)) return false;
  const auto held = state & (GDK_CONTROL_MASK | GDK_SHIFT_MASK | GDK_ALT_MASK);
  bool copy = held == GDK_CONTROL_MASK && (keyval == GDK_KEY_c || keyval == GDK_KEY_C || keyval == GDK_KEY_Insert);
  int start = 0, end = 0;
  return copy && !gtk_label_get_selection_bounds(GTK_LABEL(focus), &start, &end);
}

// A key goes to GTK's focus widget first when that is one of GTK's own
// controls (an entry's text takes its typing), then along the first
// responder's chain (the window's when there is none). Answers whether one
// of them took it: GTK's shortcuts and focus keys act only on a key that
// ran off the end of the chain.
gboolean routeKey(GtkEventControllerKey* controller, Router& r, NSEventType type, guint keyval, guint keycode,
                  GdkModifierType state) {
  GtkWidget* root = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller));
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(root));
  // Keys typed in an open popover (a menu's arrows, Return, Escape) are its
  // own: GTK takes them there, and an open menu acts on the key equivalents
  // it leaves itself (they stop at the popover). The popover has the keyboard
  // when its surface gets the key, or when the window's focus lies in it
  // (a display server that keeps the keys at the window).
  if (!inWindowSurface(GTK_EVENT_CONTROLLER(controller)) ||
      (focus && gtk_widget_get_native(focus) != GTK_NATIVE(root))) {
    return FALSE;
  }
  NSToolbar::setNeedsValidation();
  NSView* focusView = focus ? ViewPeer::viewOfWidget(focus) : nullptr;
  // A label whose text cannot be selected (one that takes the keyboard as a
  // link) has no use for GTK's keys: Return would activate the label's own
  // links, which it has none of.
  bool plainLabel = focus && GTK_IS_LABEL(focus) && !gtk_label_get_selectable(GTK_LABEL(focus));
  bool ownControl = focus && !plainLabel && !(focusView && focusView->peer() && focusView->peer()->isContainer());
  GdkEvent* current = gtk_event_controller_get_current_event(GTK_EVENT_CONTROLLER(controller));
  // A key the control handed back unused goes on along the chain from
  // here, and from the chain's end to GTK's keys (Tab moves on), never to
  // the control again: it would take it anew, and hand it back again. One
  // handed back after the control let the keyboard go (a page that moved
  // it on past its last link hands that Tab back too) is spent: it acts on
  // nothing else.
  auto taken = std::find_if(r.takenByControls.begin(), r.takenByControls.end(),
                            [&](const Router::TakenKey& key) { return key.event == current; });
  bool handedBack = current && taken != r.takenByControls.end();
  bool spent = false;
  if (handedBack) {
    spent = taken->control != focus;
    gdk_event_unref(taken->event);
    g_object_unref(taken->control);
    r.takenByControls.erase(taken);
  }
  if (spent) return TRUE;
  if (ownControl && !handedBack && !copiesNothing(focus, keyval, state) &&
      gtk_event_controller_key_forward(controller, focus)) {
    if (current) {
      r.takenByControls.push_back({gdk_event_ref(current), GTK_WIDGET(g_object_ref(focus))});
      if (r.takenByControls.size() > kTakenKeysKept) {
        gdk_event_unref(r.takenByControls.front().event);
        g_object_unref(r.takenByControls.front().control);
        r.takenByControls.pop_front();
      }
    }
    return TRUE;
  }
  std::shared_ptr<NSResponder> target = r.window->firstResponder();
  if (!target) target = r.window->sharedAs<NSResponder>();
  if (current && gdk_key_event_is_modifier(current)) {
    // A modifier key alone is a change of flags; GTK keeps track of it too.
    NSEvent event = keyEvent(r, NSEventType::flagsChanged, keyval, keycode, state);
    event.characters.clear();
    event.charactersIgnoringModifiers.clear();
    target->flagsChanged(event);
    return FALSE;
  }
  return target->sendKeyEvent(keyEvent(r, type, keyval, keycode, state));
}

// A button pressed or released over the content: the view under the
// pointer at the press gets both. A left press makes a view that takes
// the keyboard first responder.
void routeClick(GtkGestureClick* gesture, Router& r, bool down, int presses, double x, double y) {
  NSToolbar::setNeedsValidation();
  GtkWidget* w = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(gesture));
  NSPoint point;
  bool inside = down ? pressForContent(r, GTK_EVENT_CONTROLLER(gesture), x, y, point) : contentPoint(r, w, x, y, point);
  std::shared_ptr<NSView> view;
  if (down) {
    view = inside ? viewAt(r, point) : nullptr;
    r.pressed = view;
  } else {
    view = r.pressed.lock();
    r.pressed.reset();
  }
  if (!view || !inside) return;
  bool right = gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture)) == GDK_BUTTON_SECONDARY;
  GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
  NSEventType type = right ? (down ? NSEventType::rightMouseDown : NSEventType::rightMouseUp)
                           : (down ? NSEventType::leftMouseDown : NSEventType::leftMouseUp);
  NSEvent event = makeEvent(r, type, point, state);
  event.clickCount = presses;
  event.buttonNumber = static_cast<int>(gtk_gesture_single_get_current_button(GTK_GESTURE_SINGLE(gesture))) - 1;
  addEventSource(event, GTK_EVENT_CONTROLLER(gesture));
  if (down) r.pressedButton = event.buttonNumber;
  if (down && !right && view->acceptsFirstResponder() && r.window->firstResponder() != view) {
    r.window->makeFirstResponder(view);
  }
  // The click is the application's current event while a view handles it.
  auto app = NSApplication::shared();
  app->setCurrentEvent(event);
  switch (type) {
    case NSEventType::leftMouseDown:
      r.backgroundDrag.reset();
      r.window->takeUnhandledMouseDown();
      view->mouseDown(event);
      // A click no view took, on a view that lets it move the window.
      if (r.window->takeUnhandledMouseDown() && r.window->isMovableByWindowBackground() &&
          view->mouseDownCanMoveWindow()) {
        r.backgroundDrag = event;
      }
      break;
    case NSEventType::leftMouseUp:
      r.backgroundDrag.reset();
      view->mouseUp(event);
      break;
    case NSEventType::rightMouseDown:
      view->rightMouseDown(event);
      break;
    default:
      view->rightMouseUp(event);
      break;
  }
  app->setCurrentEvent(std::nullopt);
}

// A long press on a touch screen asks for the context menu, as a secondary
// click does.
void routeLongPress(GtkGestureLongPress* gesture, Router& r, double x, double y) {
  NSPoint point;
  if (!pressForContent(r, GTK_EVENT_CONTROLLER(gesture), x, y, point)) return;
  std::shared_ptr<NSView> view = viewAt(r, point);
  if (!view) return;
  GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(gesture));
  NSEvent event = makeEvent(r, NSEventType::rightMouseDown, point, state);
  event.clickCount = 1;
  event.buttonNumber = 1;
  view->rightMouseDown(event);
}

// A scroll delta over the view under the pointer, as a scrollWheel: event.
bool routeScroll(Router& r, double dx, double dy, bool precise, GdkModifierType state) {
  NSEvent event = makeEvent(r, NSEventType::scrollWheel, r.lastPoint, state);
  event.scrollingDeltaX = dx;
  event.scrollingDeltaY = dy;
  event.hasPreciseScrollingDeltas = precise;
  // Hit-testing sees the event (views that take only the wheel answer then).
  auto app = NSApplication::shared();
  app->setCurrentEvent(event);
  auto view = viewAt(r, r.lastPoint);
  if (view && view->leavesScrollWheelToWidget(event)) {
    app->setCurrentEvent(std::nullopt);
    return false;
  }
  if (view) view->scrollWheel(event);
  app->setCurrentEvent(std::nullopt);
  return view != nullptr;
}

void stopGlide(Router& r) {
  if (r.glideTick && r.glideWidget) gtk_widget_remove_tick_callback(r.glideWidget, r.glideTick);
  r.glideTick = 0;
  r.glideWidget = nullptr;
}

void startGlide(Router& r, GtkWidget* widget, double vx, double vy) {
  stopGlide(r);
  if (std::abs(vx) < 1 && std::abs(vy) < 1) return;
  r.glideX = vx;
  r.glideY = vy;
  r.glideTime = 0;
  r.glideWidget = widget;
  r.glideTick = gtk_widget_add_tick_callback(
      widget,
      +[](GtkWidget*, GdkFrameClock* clock, gpointer data) -> gboolean {
        auto* r = static_cast<Router*>(data);
        gint64 now = gdk_frame_clock_get_frame_time(clock);
        double dt = r->glideTime ? static_cast<double>(now - r->glideTime) / 1e6 : 1.0 / 60;
        r->glideTime = now;
        // Friction as the platform's deceleration: the speed falls to a
        // tenth in about 0.7 s.
        double keep = std::exp(-3.3 * dt);
        r->glideX *= keep;
        r->glideY *= keep;
        bool done = std::abs(r->glideX) < 10 && std::abs(r->glideY) < 10;
        if (!done) routeScroll(*r, r->glideX * dt, r->glideY * dt, true, GdkModifierType(0));
        if (done) {
          r->glideTick = 0;
          r->glideWidget = nullptr;
          return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
      },
      &r, nullptr);
}

}  // namespace

void windowMoveBegan(GtkWidget* windowWidget) {
  auto* r = static_cast<Router*>(g_object_get_data(G_OBJECT(windowWidget), "wendaro-router"));
  if (!r) return;
  r->pressed.reset();
  r->backgroundDrag.reset();
  if (r->click) gtk_event_controller_reset(GTK_EVENT_CONTROLLER(r->click));
}

namespace {

// GTK also says "leave" when the pointer's widget changes under a still
// pointer (a button taking its press): tracked views lose the pointer only
// when it left the window.
bool pointerStillInWindow(GtkWidget* windowWidget) {
  GtkNative* native = gtk_widget_get_native(windowWidget);
  GdkSurface* surface = native ? gtk_native_get_surface(native) : nullptr;
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(windowWidget));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  double x = 0, y = 0;
  GdkModifierType state{};
  return surface && pointer && gdk_surface_get_device_position(surface, pointer, &x, &y, &state) && x >= 0 && y >= 0 &&
         x < gdk_surface_get_width(surface) && y < gdk_surface_get_height(surface);
}

}  // namespace

void installEventRouting(GtkWidget* windowWidget, NSWindow& window) {
  auto* router = new Router{&window, {}, {}, {}, {}, {}, {}};
  g_object_set_data_full(G_OBJECT(windowWidget), "wendaro-router", router, +[](gpointer p) {
    auto* r = static_cast<Router*>(p);
    for (const auto& key : r->takenByControls) {
      gdk_event_unref(key.event);
      g_object_unref(key.control);
    }
    delete r;
  });

  GtkGesture* click = gtk_gesture_click_new();
  router->click = click;
  gtk_gesture_single_set_button(GTK_GESTURE_SINGLE(click), 0);
  g_signal_connect(click, "pressed", G_CALLBACK(+[](GtkGestureClick* g, int presses, double x, double y, gpointer data) {
                     routeClick(g, *static_cast<Router*>(data), true, presses, x, y);
                   }),
                   router);
  g_signal_connect(click, "released", G_CALLBACK(+[](GtkGestureClick* g, int presses, double x, double y, gpointer data) {
                     routeClick(g, *static_cast<Router*>(data), false, presses, x, y);
                   }),
                   router);
  gtk_widget_add_controller(windowWidget, GTK_EVENT_CONTROLLER(click));

  GtkGesture* longPress = gtk_gesture_long_press_new();
  gtk_gesture_single_set_touch_only(GTK_GESTURE_SINGLE(longPress), TRUE);
  g_signal_connect(longPress, "pressed", G_CALLBACK(+[](GtkGestureLongPress* g, double x, double y, gpointer data) {
                     routeLongPress(g, *static_cast<Router*>(data), x, y);
                   }),
                   router);
  gtk_widget_add_controller(windowWidget, GTK_EVENT_CONTROLLER(longPress));

  GtkEventController* motion = gtk_event_controller_motion_new();
  g_signal_connect(motion, "motion", G_CALLBACK(+[](GtkEventControllerMotion* m, double x, double y, gpointer data) {
                     auto* r = static_cast<Router*>(data);
                     if (!inWindowSurface(GTK_EVENT_CONTROLLER(m))) return;
                     NSPoint point;
                     GtkWidget* w = gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(m));
                     GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(m));
                     r->overContent = overContent(*r, w, x, y);
                     if (!contentPoint(*r, w, x, y, point)) {
                       updateTracking(*r, point, true, state);
                       return;
                     }
                     r->lastPoint = point;
                     if (r->backgroundDrag) {
                       NSEvent down = *std::exchange(r->backgroundDrag, std::nullopt);
                       r->window->performWindowDragWithEvent(down);
                     } else if (auto view = r->pressed.lock()) {
                       NSEvent event = makeEvent(*r, NSEventType::leftMouseDragged, point, state);
                       event.buttonNumber = r->pressedButton;
                       addEventSource(event, GTK_EVENT_CONTROLLER(m));
                       view->mouseDragged(event);
                     }
                     // Over the header bar's controls the content's views
                     // have lost the pointer.
                     updateTracking(*r, point, !r->overContent && r->pressed.expired(), state);
                   }),
                   router);
  g_signal_connect(motion, "leave", G_CALLBACK(+[](GtkEventControllerMotion* m, gpointer data) {
                     auto* r = static_cast<Router*>(data);
                     if (pointerStillInWindow(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(m)))) return;
                     updateTracking(*r, r->lastPoint, true, GdkModifierType(0));
                   }),
                   router);
  gtk_widget_add_controller(windowWidget, motion);

  // Wheel and touchpad scrolling reach the model first, on their way down:
  // the view under the pointer gets scrollWheel: and the responder chain
  // decides; GTK's scrolled windows never move a view a second time.
  GtkEventController* scroll =
      gtk_event_controller_scroll_new(static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES | GTK_EVENT_CONTROLLER_SCROLL_KINETIC));
  gtk_event_controller_set_propagation_phase(scroll, GTK_PHASE_CAPTURE);
  g_signal_connect(scroll, "scroll-begin", G_CALLBACK(+[](GtkEventControllerScroll*, gpointer data) {
                     stopGlide(*static_cast<Router*>(data));
                   }),
                   router);
  g_signal_connect(scroll, "scroll", G_CALLBACK(+[](GtkEventControllerScroll* s, double dx, double dy, gpointer data) -> gboolean {
                     auto* r = static_cast<Router*>(data);
                     if (!inWindowSurface(GTK_EVENT_CONTROLLER(s)) || !r->overContent) return FALSE;
                     NSToolbar::setNeedsValidation();
                     stopGlide(*r);
                     bool precise = gtk_event_controller_scroll_get_unit(s) == GDK_SCROLL_UNIT_SURFACE;
                     GdkModifierType state = gtk_event_controller_get_current_event_state(GTK_EVENT_CONTROLLER(s));
                     return routeScroll(*r, -dx, -dy, precise, state);
                   }),
                   router);
  g_signal_connect(scroll, "decelerate", G_CALLBACK(+[](GtkEventControllerScroll* s, double vx, double vy, gpointer data) {
                     auto* r = static_cast<Router*>(data);
                     startGlide(*r, gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(s)), -vx, -vy);
                   }),
                   router);
  gtk_widget_add_controller(windowWidget, scroll);

  // Keys are caught on their way down, before GTK's shortcuts and focus
  // keys (which act later, on the way back up) see them.
  GtkEventController* keys = gtk_event_controller_key_new();
  gtk_event_controller_set_propagation_phase(keys, GTK_PHASE_CAPTURE);
  g_signal_connect(keys, "key-pressed", G_CALLBACK(+[](GtkEventControllerKey* k, guint keyval, guint keycode, GdkModifierType state, gpointer data) -> gboolean {
                     return routeKey(k, *static_cast<Router*>(data), NSEventType::keyDown, keyval, keycode, state);
                   }),
                   router);
  g_signal_connect(keys, "key-released", G_CALLBACK(+[](GtkEventControllerKey* k, guint keyval, guint keycode, GdkModifierType state, gpointer data) {
                     routeKey(k, *static_cast<Router*>(data), NSEventType::keyUp, keyval, keycode, state);
                   }),
                   router);
  gtk_widget_add_controller(windowWidget, keys);
}

}  // namespace appkit

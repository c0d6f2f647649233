/*
 * Keeps GTK's scrolled windows and the model's scroll and clip views at one position. Ordinarily
 * the clip's widget is the scrollable child: syncAdjustments() pushes the model's extent and
 * offset into its adjustments, and their "value-changed" signal brings scrollbar moves back
 * through scrollToPoint(). A text document differs: its GtkTextView becomes the scrolled window's
 * child and scrolls itself, while the model copies its size and position. Both directions need a
 * stop against echoes, a syncing flag for the first and comparisons of values for the second.
 */
#include "Platform/AppKit/Peers/ScrollPeers.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/AppKit/NSEvent.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Text/NSTextView.h"

// --- The clip's widget: a container peer that is GtkScrollable.

struct WendaroClipWidget {
  // The instance starts with a plain GtkWidget although the parent type is containerWidgetType(),
  // so that type must add no instance fields of its own; they would overlap the adjustments.
  GtkWidget parent;
  GtkAdjustment* adjustments[2];  // horizontal, vertical
  GtkScrollablePolicy policies[2];
  // Set while syncAdjustments() writes, so that the signals this causes are not taken for the
  // user's scrolling.
  bool syncing;
};
struct WendaroClipWidgetClass {
  GtkWidgetClass parentClass;
};

namespace {
// GObject reserves property id 0, so the real ones start at 1.
enum { PROP_0, PROP_HADJUSTMENT, PROP_VADJUSTMENT, PROP_HSCROLL_POLICY, PROP_VSCROLL_POLICY };
void clipWidgetScrollableInit(GtkScrollableInterface*) {}
}  // namespace

G_DEFINE_TYPE_WITH_CODE(WendaroClipWidget, wendaro_clip_widget, appkit::containerWidgetType(),
                        G_IMPLEMENT_INTERFACE(GTK_TYPE_SCROLLABLE, clipWidgetScrollableInit))

namespace {

using appkit::NSClipView;

// Null when the widget has no view yet, or one that is no clip; callers must check.
NSClipView* clipOf(GtkWidget* widget) { return dynamic_cast<NSClipView*>(appkit::ViewPeer::viewOfWidget(widget)); }

WendaroClipWidget* asClip(gpointer p) { return reinterpret_cast<WendaroClipWidget*>(p); }

// A user moved a scrollbar (or GTK scrolled on its own): the clip follows.
void onAdjustmentValue(GtkAdjustment*, gpointer data) {
  WendaroClipWidget* self = asClip(data);
  // Without this the model's own update would come back as a scroll, with one axis new and the
  // other still old.
  if (self->syncing) return;
  NSClipView* clip = clipOf(GTK_WIDGET(self));
  if (!clip) return;
  // A signal tells of one axis, but the clip scrolls to a whole point, so both are read. GTK
  // counts from the top left; the clip converts that to its own coordinates.
  double x = self->adjustments[0] ? gtk_adjustment_get_value(self->adjustments[0]) : 0;
  double y = self->adjustments[1] ? gtk_adjustment_get_value(self->adjustments[1]) : 0;
  appkit::NSPoint target = clip->pointForOffsetFromTopLeft(appkit::NSPoint{x, y});
  clip->scrollToPoint(target);
}

// Takes over one axis's adjustment, normally the one the scrolled window shares with its
// scrollbar. Null is allowed by GtkScrollable and gets an empty adjustment.
void setAdjustment(WendaroClipWidget* self, int axis, GtkAdjustment* adjustment) {
  if (!adjustment) adjustment = gtk_adjustment_new(0, 0, 0, 0, 0, 0);
  // Setting the same one again must not connect the handler a second time.
  if (self->adjustments[axis] == adjustment) return;
  if (self->adjustments[axis]) {
    g_signal_handlers_disconnect_by_data(self->adjustments[axis], self);
    g_object_unref(self->adjustments[axis]);
  }
  // Sinking takes over the floating reference of a new adjustment and adds a reference to one that
  // is already owned; either way the widget holds exactly one.
  self->adjustments[axis] = GTK_ADJUSTMENT(g_object_ref_sink(adjustment));
  g_signal_connect(adjustment, "value-changed", G_CALLBACK(onAdjustmentValue), self);
  // The property can be set while the widget is being constructed, before a view belongs to it;
  // there is nothing to sync then. Later, a new adjustment is filled at once from the model.
  if (auto* clip = clipOf(GTK_WIDGET(self)); clip && clip->peer()) {
    static_cast<appkit::ClipViewPeer*>(clip->peer())->syncAdjustments();
  }
}

void clipSetProperty(GObject* object, guint id, const GValue* value, GParamSpec* spec) {
  WendaroClipWidget* self = asClip(object);
  switch (id) {
    case PROP_HADJUSTMENT: setAdjustment(self, 0, GTK_ADJUSTMENT(g_value_get_object(value))); break;
    case PROP_VADJUSTMENT: setAdjustment(self, 1, GTK_ADJUSTMENT(g_value_get_object(value))); break;
    case PROP_HSCROLL_POLICY: self->policies[0] = static_cast<GtkScrollablePolicy>(g_value_get_enum(value)); break;
    case PROP_VSCROLL_POLICY: self->policies[1] = static_cast<GtkScrollablePolicy>(g_value_get_enum(value)); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

void clipGetProperty(GObject* object, guint id, GValue* value, GParamSpec* spec) {
  WendaroClipWidget* self = asClip(object);
  switch (id) {
    case PROP_HADJUSTMENT: g_value_set_object(value, self->adjustments[0]); break;
    case PROP_VADJUSTMENT: g_value_set_object(value, self->adjustments[1]); break;
    case PROP_HSCROLL_POLICY: g_value_set_enum(value, self->policies[0]); break;
    case PROP_VSCROLL_POLICY: g_value_set_enum(value, self->policies[1]); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, spec);
  }
}

void clipMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural, int* minimumBaseline,
                 int* naturalBaseline) {
  *minimumBaseline = *naturalBaseline = -1;
  *minimum = 0;
  // The minimum of 0 lets the scrolled window shrink below the clip. The natural size is the
  // model's frame rounded up, so a width of 100.2 asks for 101.
  NSClipView* clip = clipOf(widget);
  appkit::NSSize size = clip ? clip->frame().size : appkit::NSSize{};
  *natural = std::max(0, static_cast<int>(std::ceil(orientation == GTK_ORIENTATION_HORIZONTAL ? size.width : size.height)));
}

// GTK's allocation is the clip's size (scrollbars that take room make it
// smaller than the model's tiling); then the document is placed and the
// adjustments configured.
void clipAllocate(GtkWidget* widget, int width, int height, int baseline) {
  if (NSClipView* clip = clipOf(widget)) {
    appkit::NSSize size{static_cast<double>(width), static_cast<double>(height)};
    // Only a real difference is passed on, so an allocation that repeats the size does not set off
    // the model's resizing again.
    if (clip->frame().size != size) clip->setFrameSize(size);
    // Comes after the resize, because the page size is taken from the clip's bounds.
    if (clip->peer()) static_cast<appkit::ClipViewPeer*>(clip->peer())->syncAdjustments();
  }
  GTK_WIDGET_CLASS(wendaro_clip_widget_parent_class)->size_allocate(widget, width, height, baseline);
}

void clipDispose(GObject* object) {
  WendaroClipWidget* self = asClip(object);
  // Dispose may run more than once; clearing each pointer makes a later run skip it. The handlers
  // go first, as the scrolled window may keep the adjustment alive longer than this widget.
  for (auto& adjustment : self->adjustments) {
    if (!adjustment) continue;
    g_signal_handlers_disconnect_by_data(adjustment, self);
    g_clear_object(&adjustment);
  }
  G_OBJECT_CLASS(wendaro_clip_widget_parent_class)->dispose(object);
}

}  // namespace

static void wendaro_clip_widget_class_init(WendaroClipWidgetClass* cls) {
  GObjectClass* objectClass = G_OBJECT_CLASS(cls);
  objectClass->set_property = clipSetProperty;
  objectClass->get_property = clipGetProperty;
  objectClass->dispose = clipDispose;
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(cls);
  widgetClass->measure = clipMeasure;
  widgetClass->size_allocate = clipAllocate;
  // GtkScrollable requires these four properties of every type that implements it; overriding them
  // ties the interface's definitions to the ids above.
  g_object_class_override_property(objectClass, PROP_HADJUSTMENT, "hadjustment");
  g_object_class_override_property(objectClass, PROP_VADJUSTMENT, "vadjustment");
  g_object_class_override_property(objectClass, PROP_HSCROLL_POLICY, "hscroll-policy");
  g_object_class_override_property(objectClass, PROP_VSCROLL_POLICY, "vscroll-policy");
}

static void wendaro_clip_widget_init(WendaroClipWidget* self) {
  self->adjustments[0] = self->adjustments[1] = nullptr;
  self->policies[0] = self->policies[1] = GTK_SCROLL_MINIMUM;
  self->syncing = false;
}

namespace appkit {

namespace {

// EXTERNAL hides the bar but leaves the axis scrollable. NEVER would instead make the scrolled
// window ask for the content's full size.
GtkPolicyType policyFor(bool has) { return has ? GTK_POLICY_AUTOMATIC : GTK_POLICY_EXTERNAL; }

// The model's text document follows a GtkTextView's own scrolling.
void onTextAdjustment(GtkAdjustment*, gpointer data) {
  auto* clip = static_cast<NSClipView*>(data);
  auto doc = clip->documentView();
  // The signals can come while the document or a peer is absent.
  if (!doc || !doc->peer() || !clip->peer()) return;
  GtkScrollable* scrollable = GTK_SCROLLABLE(doc->peer()->widget());
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(scrollable);
  GtkAdjustment* h = gtk_scrollable_get_hadjustment(scrollable);
  if (!v || !h) return;
  // The document is at least as large as the clip: in a clip of 300 by 200, text with an upper of
  // 300 by 90 gives 300 by 200, and one of 300 by 1500 gives 300 by 1500.
  NSSize size{std::max(gtk_adjustment_get_upper(h), clip->frame().size.width),
              std::max(gtk_adjustment_get_upper(v), clip->frame().size.height)};
  if (doc->frame().size != size) doc->setFrameSize(size);
  // Scrolls after the resize, so that the document already reaches the new position. If this leads
  // back to syncAdjustments(), the values there are equal and the exchange ends.
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{gtk_adjustment_get_value(h), gtk_adjustment_get_value(v)}));
}

// False for a clip without a document as well.
bool isTextDocument(const NSClipView& clip) { return dynamic_cast<NSTextView*>(clip.documentView().get()) != nullptr; }

// GTK's class and its own focus function, kept when the first scroll view replaces that function.
GtkWidgetClass* scrolledWindowClass = nullptr;
gboolean (*gtkScrolledWindowFocus)(GtkWidget*, GtkDirectionType) = nullptr;

// Tab into a scroll view goes to what it holds, or on past it: GTK's
// scrolled window takes the keyboard itself when nothing inside it can (an
// empty list, a page of text alone) and shows nothing there, and one that
// cannot take it keeps Tab from moving on. Other scrolled windows of the
// process keep GTK's way.
gboolean scrollViewFocus(GtkWidget* widget, GtkDirectionType direction) {
  if (!appkit::ViewPeer::viewOfWidget(widget)) return gtkScrolledWindowFocus(widget, direction);
  GtkWidget* child = gtk_scrolled_window_get_child(GTK_SCROLLED_WINDOW(widget));
  // FALSE, also for an empty scroll view, tells GTK that the focus goes on to the next widget.
  return child && gtk_widget_child_focus(child, direction);
}

// The focus function belongs to the class, so replacing it affects every scrolled window of the
// process; scrollViewFocus() sorts out those without a view.
void keepFocusInside(GtkWidget* scrolled) {
  gtk_widget_set_focusable(scrolled, FALSE);
  // The replacement happens once. A second round would save scrollViewFocus() as GTK's function,
  // which would then call itself without end.
  if (scrolledWindowClass) return;
  // This reference is never released, which keeps the class and the changed function in place.
  scrolledWindowClass = GTK_WIDGET_CLASS(g_type_class_ref(GTK_TYPE_SCROLLED_WINDOW));
  gtkScrolledWindowFocus = scrolledWindowClass->focus;
  scrolledWindowClass->focus = scrollViewFocus;
}

}  // namespace

// Gives each bar a name and hides its inner parts from assistive technologies, so that a reader
// meets one named bar instead of its pieces.
void nameScrollBars(GtkScrolledWindow* scrolled) {
  for (auto [bar, name] : {std::pair{gtk_scrolled_window_get_vscrollbar(scrolled), "Vertical Scroll Bar"},
                           std::pair{gtk_scrolled_window_get_hscrollbar(scrolled), "Horizontal Scroll Bar"}}) {
    if (!bar) continue;
    gtk_accessible_update_property(GTK_ACCESSIBLE(bar), GTK_ACCESSIBLE_PROPERTY_LABEL, name, -1);
    for (GtkWidget* part = gtk_widget_get_first_child(bar); part; part = gtk_widget_get_next_sibling(part)) {
      gtk_accessible_update_state(GTK_ACCESSIBLE(part), GTK_ACCESSIBLE_STATE_HIDDEN, TRUE, -1);
    }
  }
}

ScrollViewPeer::ScrollViewPeer(NSScrollView& view) : ViewPeer(view, gtk_scrolled_window_new()) {
  // The model decides the size of the scroll view; its content's natural size must not reach the
  // layout.
  gtk_scrolled_window_set_propagate_natural_width(scrolledWindow(), FALSE);
  gtk_scrolled_window_set_propagate_natural_height(scrolledWindow(), FALSE);
  gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
  keepFocusInside(widget());
  nameScrollBars(scrolledWindow());
  // The window's routing hands every wheel to the model on its way down,
  // but for one a widget scrolls on its own (NSView::leavesScrollWheelToWidget);
  // what that widget leaves (its page is at its end) comes back up here and
  // moves this scroll view as a wheel over it would. Added after GTK's own
  // handler, so it runs first: GTK's would move the clip a second way.
  GtkEventController* leftOver =
      gtk_event_controller_scroll_new(static_cast<GtkEventControllerScrollFlags>(GTK_EVENT_CONTROLLER_SCROLL_BOTH_AXES));
  g_signal_connect(leftOver, "scroll", G_CALLBACK(+[](GtkEventControllerScroll* controller, double dx, double dy, gpointer) -> gboolean {
                     NSView* scroll = ViewPeer::viewOfWidget(gtk_event_controller_get_widget(GTK_EVENT_CONTROLLER(controller)));
                     if (!scroll) return FALSE;
                     NSEvent event;
                     event.type = NSEventType::scrollWheel;
                     // GTK counts scrolling down and right as positive and the model's deltas run
                     // the other way: a dy of 1 becomes -1.
                     event.scrollingDeltaX = -dx;
                     event.scrollingDeltaY = -dy;
                     // Surface units are pixels, as from a touchpad; the other unit counts wheel
                     // clicks.
                     event.hasPreciseScrollingDeltas = gtk_event_controller_scroll_get_unit(controller) == GDK_SCROLL_UNIT_SURFACE;
                     event.window = scroll->window();
                     scroll->scrollWheel(event);
                     // Ends the event here, so that neither GTK's handler nor an outer scroll view
                     // moves for it as well.
                     return TRUE;
                   }),
                   nullptr);
  gtk_widget_add_controller(widget(), leftOver);
  // GTK stops the fading of an autohiding scroller when the view leaves the
  // screen and starts none when it comes back: one that showed then would
  // stay drawn over the content for good. Shown again, it is put away.
  g_signal_connect_after(widget(), "map", G_CALLBACK(+[](GtkWidget* widget, gpointer) {
                           auto* scrolled = GTK_SCROLLED_WINDOW(widget);
                           if (!gtk_scrolled_window_get_overlay_scrolling(scrolled)) return;
                           for (GtkWidget* bar : {gtk_scrolled_window_get_hscrollbar(scrolled),
                                                  gtk_scrolled_window_get_vscrollbar(scrolled)}) {
                             // Turning overlay scrolling off and on resets both bars, so the first
                             // visible one is enough to decide.
                             if (bar && gtk_widget_get_opacity(bar) > 0) {
                               gtk_scrolled_window_set_overlay_scrolling(scrolled, FALSE);
                               gtk_scrolled_window_set_overlay_scrolling(scrolled, TRUE);
                               return;
                             }
                           }
                         }),
                         nullptr);
}

// Brings the scrolled window in line with the model's scrollers, insets and border. Run it again
// whenever the child changes, since the content insets are margins of the child itself.
void ScrollViewPeer::update() {
  ViewPeer::update();
  auto& scroll = static_cast<NSScrollView&>(view());
  // A scroller shows when the view has it, its object is not hidden and its
  // inset does not move it out of the view.
  NSEdgeInsets scrollerInsets = scroll.scrollerInsets();
  // A bottom inset of -20 would push the horizontal scroller below the view's edge, so it counts
  // as not shown; 0 or more keeps it. The right inset decides the same for the vertical one.
  const bool horizontal =
      scroll.hasHorizontalScroller() && !scroll.horizontalScroller()->isHidden() && scrollerInsets.bottom >= 0;
  const bool vertical = scroll.hasVerticalScroller() && !scroll.verticalScroller()->isHidden() && scrollerInsets.right >= 0;
  gtk_scrolled_window_set_policy(scrolledWindow(), policyFor(horizontal), policyFor(vertical));
  gtk_scrolled_window_set_overlay_scrolling(scrolledWindow(), scroll.autohidesScrollers());
  // GTK margins cannot be negative, so an inset pointing outwards counts as 0.
  auto inset = [](CGFloat value) { return static_cast<int>(std::max<CGFloat>(0, value)); };
  if (GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(scrolledWindow())) {
    gtk_widget_set_margin_start(bar, inset(scrollerInsets.left));
    gtk_widget_set_margin_end(bar, inset(scrollerInsets.right));
    gtk_widget_set_margin_bottom(bar, inset(scrollerInsets.bottom));
  }
  if (GtkWidget* bar = gtk_scrolled_window_get_vscrollbar(scrolledWindow())) {
    gtk_widget_set_margin_top(bar, inset(scrollerInsets.top));
    gtk_widget_set_margin_bottom(bar, inset(scrollerInsets.bottom));
    gtk_widget_set_margin_end(bar, inset(scrollerInsets.right));
  }
  gtk_scrolled_window_set_has_frame(scrolledWindow(), scroll.borderType() != NSBorderType::noBorder);
  // The scroll view's own wheel handling moves the clip; GTK's would move it twice.
  gtk_scrolled_window_set_kinetic_scrolling(scrolledWindow(), FALSE);
  // Content insets go on the child, not on the scroll view, so the content moves inwards while the
  // bars keep to the outer edges.
  NSEdgeInsets insets = scroll.contentInsets();
  gtk_widget_set_margin_top(widget(), 0);
  if (GtkWidget* child = gtk_scrolled_window_get_child(scrolledWindow())) {
    gtk_widget_set_margin_top(child, static_cast<int>(insets.top));
    gtk_widget_set_margin_bottom(child, static_cast<int>(insets.bottom));
    gtk_widget_set_margin_start(child, static_cast<int>(insets.left));
    gtk_widget_set_margin_end(child, static_cast<int>(insets.right));
  }
}

void ScrollViewPeer::insertChild(ViewPeer& child) {
  auto& scroll = static_cast<NSScrollView&>(view());
  if (&child.view() != scroll.contentView().get()) return;  // scrollers have no widget of their own
  if (isTextDocument(*scroll.contentView())) return;  // the text view comes itself
  // The clip's widget is scrollable, so GTK puts no viewport around it and hands it the bars'
  // adjustments directly, which reaches setAdjustment().
  gtk_scrolled_window_set_child(scrolledWindow(), child.widget());
  // The margins for the insets can be set only now that the child is there.
  update();
}

ClipViewPeer::ClipViewPeer(NSClipView& view)
    : ViewPeer(view, GTK_WIDGET(g_object_new(wendaro_clip_widget_get_type(), nullptr))) {
  gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
}

// Pushes the model's position to GTK, and for an ordinary document its extent too. It runs after
// an allocation, a move of the bounds and a change of adjustment.
void ClipViewPeer::syncAdjustments() {
  WendaroClipWidget* self = asClip(widget());
  auto& clip = static_cast<NSClipView&>(view());
  if (isTextDocument(clip)) {
    // The text view scrolls itself: its adjustments take the clip's position.
    auto doc = clip.documentView();
    if (!doc || !doc->peer() || !GTK_IS_SCROLLABLE(doc->peer()->widget())) return;
    GtkScrollable* scrollable = GTK_SCROLLABLE(doc->peer()->widget());
    NSPoint offset = clip.offsetFromTopLeft();
    // Only the position is set, as the text view works out its own range. The comparison keeps an
    // unchanged value from being sent round again.
    if (GtkAdjustment* h = gtk_scrollable_get_hadjustment(scrollable); h && gtk_adjustment_get_value(h) != offset.x) gtk_adjustment_set_value(h, offset.x);
    if (GtkAdjustment* v = gtk_scrollable_get_vadjustment(scrollable); v && gtk_adjustment_get_value(v) != offset.y) gtk_adjustment_set_value(v, offset.y);
    return;
  }
  NSRect doc = clip.documentRect();
  NSRect b = clip.bounds();
  NSPoint offset = clip.offsetFromTopLeft();
  // gtk_adjustment_configure() emits "value-changed" before the second axis is written;
  // onAdjustmentValue() must ignore it until both are.
  self->syncing = true;
  double extents[2] = {doc.size.width, doc.size.height};
  double pages[2] = {b.size.width, b.size.height};
  double values[2] = {offset.x, offset.y};
  for (int axis = 0; axis < 2; ++axis) {
    GtkAdjustment* a = self->adjustments[axis];
    if (!a) continue;
    // At least one page, so that the clamp below never gets an upper bound under 0. A document 200
    // high in a clip of 400 gives an upper of 400 and the value 0: nothing to scroll, and an
    // automatic bar stays away.
    double upper = std::max(extents[axis], pages[axis]);
    // With a document 1500 high, a page of 400 and an offset of 1300, the value is clamped to
    // 1100, the last position that still fills the page. A step is 10 and a page step 360, which
    // leaves a tenth of the old page in sight.
    gtk_adjustment_configure(a, std::clamp(values[axis], 0.0, upper - pages[axis]), 0, upper, 10, pages[axis] * 0.9,
                             pages[axis]);
  }
  self->syncing = false;
}

// The document is placed during allocation, so a move asks for a new one. The adjustments are
// synced at once, so the bars do not wait for that layout.
void ClipViewPeer::boundsMoved() {
  gtk_widget_queue_allocate(widget());
  redrawPartlyDrawn(widget());
  syncAdjustments();
}

std::unique_ptr<ViewPeer> makeScrollViewPeer(NSScrollView& view) { return std::make_unique<ScrollViewPeer>(view); }

namespace {
// A clip whose document is a text view hands the text view's widget to the
// scrolled window: the GtkTextView scrolls itself.
class TextClipPeer : public ClipViewPeer {
 public:
  using ClipViewPeer::ClipViewPeer;
  // The signal handlers hold a bare pointer to the clip, while the adjustments may live on in the
  // scrolled window.
  ~TextClipPeer() override { disconnect(); }
  void insertChild(ViewPeer& child) override {
    auto& clip = static_cast<NSClipView&>(view());
    auto scroll = std::dynamic_pointer_cast<NSScrollView>(clip.superview());
    auto* scrollPeer = scroll ? dynamic_cast<ScrollViewPeer*>(scroll->peer()) : nullptr;
    // Only the clip's own document, with a scrollable widget and a scroll view that has its peer,
    // goes to the scrolled window; anything else is placed in the clip like an ordinary child.
    if (!scrollPeer || &child.view() != clip.documentView().get() || !GTK_IS_SCROLLABLE(child.widget())) {
      ClipViewPeer::insertChild(child);
      return;
    }
    disconnect();
    // Must come before the adjustments are fetched: on taking the child, GTK gives the text view
    // the scrolled window's adjustments, and signals connected to the earlier ones would miss the
    // scrolling.
    gtk_scrolled_window_set_child(scrollPeer->scrolledWindow(), child.widget());
    scrollPeer->update();
    GtkScrollable* scrollable = GTK_SCROLLABLE(child.widget());
    for (GtkAdjustment* a : {gtk_scrollable_get_hadjustment(scrollable), gtk_scrollable_get_vadjustment(scrollable)}) {
      if (!a) continue;
      // "changed" tells of a new range, as when text is added, and "value-changed" of a new
      // position; the model needs both.
      g_signal_connect(a, "changed", G_CALLBACK(onTextAdjustment), &clip);
      g_signal_connect(a, "value-changed", G_CALLBACK(onTextAdjustment), &clip);
      // The reference keeps the adjustment in existence until disconnect(), even if the text view
      // is given another one.
      watched_.push_back(GTK_ADJUSTMENT(g_object_ref(a)));
    }
  }

 private:
  void disconnect() {
    for (GtkAdjustment* a : watched_) {
      g_signal_handlers_disconnect_by_data(a, &view());
      g_object_unref(a);
    }
    watched_.clear();
  }
  std::vector<GtkAdjustment*> watched_;
};
}  // namespace

// The kind of peer is settled here once, so a text document must already be in the clip for its
// view to scroll itself.
std::unique_ptr<ViewPeer> makeClipViewPeer(NSClipView& view) {
  if (isTextDocument(view)) return std::make_unique<TextClipPeer>(view);
  return std::make_unique<ClipViewPeer>(view);
}

}  // namespace appkit

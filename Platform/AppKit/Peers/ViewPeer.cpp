#include "Platform/AppKit/Peers/ViewPeer.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"

namespace appkit {

namespace {

constexpr const char* viewKey = "wendaro-view";

// Takes a widget out of whatever holds it.
void detachWidget(GtkWidget* widget) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!parent) return;
  if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_child(GTK_WINDOW(parent), nullptr);
  } else if (GTK_IS_BOX(parent)) {
    gtk_box_remove(GTK_BOX(parent), widget);
  } else {
    gtk_widget_unparent(widget);
  }
}

}  // namespace

ViewPeer::ViewPeer(NSView& view, GtkWidget* widget) : view_(view), widget_(widget) {
  g_object_ref_sink(widget_);
  g_object_set_data(G_OBJECT(widget_), viewKey, &view_);
}

ViewPeer::~ViewPeer() {
  // The widget may outlive the peer (a toolbar can still hold it): nothing
  // of it may call back into the peer.
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_set_data(G_OBJECT(widget_), viewKey, nullptr);
  detachWidget(widget_);
  g_object_unref(widget_);
}

NSView* ViewPeer::viewOfWidget(GtkWidget* widget) {
  return static_cast<NSView*>(g_object_get_data(G_OBJECT(widget), viewKey));
}

void ViewPeer::update() {
  // Hidden views keep their frame but are not drawn.
  gtk_widget_set_child_visible(widget_, !view_.isHidden());
  gtk_widget_set_opacity(widget_, std::clamp(view_.alphaValue(), 0.0, 1.0));
}

void ViewPeer::frameChanged() {
  if (GtkWidget* parent = gtk_widget_get_parent(widget_)) {
    gtk_widget_queue_allocate(parent);
  } else {
    gtk_widget_queue_allocate(widget_);
  }
}

void ViewPeer::needsDisplay() { gtk_widget_queue_draw(widget_); }

void ViewPeer::insertChild(ViewPeer& child) {
  if (!isContainer()) return;
  detachWidget(child.widget());
  // Widgets follow the order of the subviews: later ones draw on top.
  GtkWidget* before = nullptr;
  const auto& subviews = view_.subviews();
  auto it = std::find_if(subviews.begin(), subviews.end(), [&](const auto& v) { return v.get() == &child.view(); });
  if (it != subviews.end()) {
    for (++it; it != subviews.end() && !before; ++it) {
      if (auto* p = (*it)->peer(); p && gtk_widget_get_parent(p->widget()) == widget_) before = p->widget();
    }
  }
  gtk_widget_insert_before(child.widget(), widget_, before);
}

}  // namespace appkit

// --- The container widget

struct WendaroViewWidget {
  GtkWidget parent;
};
struct WendaroViewWidgetClass {
  GtkWidgetClass parentClass;
};

G_DEFINE_TYPE(WendaroViewWidget, wendaro_view_widget, GTK_TYPE_WIDGET)

namespace {

using appkit::NSView;

bool isWindowRoot(const NSView& view) { return !view.superview() && view.window(); }

void viewWidgetMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                       int* minimumBaseline, int* naturalBaseline) {
  *minimum = *natural = 0;
  *minimumBaseline = *naturalBaseline = -1;
  NSView* view = appkit::ViewPeer::viewOfWidget(widget);
  if (!view || !isWindowRoot(*view)) return;
  // The window cannot be smaller than its content's required constraints
  // allow, nor than its minimum size.
  auto window = view->window();
  appkit::NSSize fitting = window->minimumContentSize();
  appkit::NSSize size = view->frame().size;
  bool horizontal = orientation == GTK_ORIENTATION_HORIZONTAL;
  *minimum = static_cast<int>(std::ceil(horizontal ? fitting.width : fitting.height));
  *natural = std::max(*minimum, static_cast<int>(std::ceil(horizontal ? size.width : size.height)));
}

void viewWidgetAllocate(GtkWidget* widget, int width, int height, int) {
  NSView* view = appkit::ViewPeer::viewOfWidget(widget);
  if (!view) return;
  if (isWindowRoot(*view)) {
    // A GTK frame: the window's size is the user's, then the passes run.
    auto window = view->window();
    if (!window->peer() || window->peer()->contentAllocated(width, height)) {
      window->contentSizeChangedByUser(appkit::NSSize{static_cast<double>(width), static_cast<double>(height)});
    }
    view->layoutSubtreeIfNeeded();
  }
  appkit::NSRect bounds = view->bounds();
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    NSView* sub = appkit::ViewPeer::viewOfWidget(child);
    if (!sub) continue;
    appkit::NSRect f = sub->frame();
    double top = view->isFlipped() ? f.origin.y - bounds.origin.y : bounds.size.height - (f.origin.y - bounds.origin.y) - f.size.height;
    GtkAllocation a{static_cast<int>(std::lround(f.origin.x - bounds.origin.x)), static_cast<int>(std::lround(top)),
                    std::max(0, static_cast<int>(std::lround(f.size.width))),
                    std::max(0, static_cast<int>(std::lround(f.size.height)))};
    gtk_widget_size_allocate(child, &a, -1);
  }
}

void viewWidgetSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  NSView* view = appkit::ViewPeer::viewOfWidget(widget);
  int width = gtk_widget_get_width(widget);
  int height = gtk_widget_get_height(widget);
  if (view && width > 0 && height > 0) {
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    if (auto layer = view->layer(); layer && view->wantsLayer() && !layer->hidden && layer->backgroundColor) {
      const auto& c = *layer->backgroundColor;
      GdkRGBA color{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                    static_cast<float>(c.alpha * layer->opacity)};
      if (layer->cornerRadius > 0) {
        GskRoundedRect rounded;
        gsk_rounded_rect_init_from_rect(&rounded, &area, static_cast<float>(layer->cornerRadius));
        gtk_snapshot_push_rounded_clip(snapshot, &rounded);
        gtk_snapshot_append_color(snapshot, &color, &area);
        gtk_snapshot_pop(snapshot);
      } else {
        gtk_snapshot_append_color(snapshot, &color, &area);
      }
    }
    if (!view->drawsNothingForPeer()) {
      cairo_t* cr = gtk_snapshot_append_cairo(snapshot, &area);
      if (!view->isFlipped()) {
        // drawRect: sees the view's own coordinates: bottom-up unless flipped.
        cairo_translate(cr, 0, height);
        cairo_scale(cr, 1, -1);
      }
      cairo_translate(cr, -view->bounds().origin.x, -view->bounds().origin.y);
      auto context = appkit::make<appkit::NSGraphicsContext>(cr, view->isFlipped());
      auto previous = appkit::NSGraphicsContext::currentContext();
      appkit::NSGraphicsContext::setCurrentContext(context);
      view->drawRect(view->bounds());
      appkit::NSGraphicsContext::setCurrentContext(previous);
      cairo_destroy(cr);
    }
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    gtk_widget_snapshot_child(widget, child, snapshot);
  }
}

void viewWidgetDispose(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
  G_OBJECT_CLASS(wendaro_view_widget_parent_class)->dispose(object);
}

}  // namespace

static void wendaro_view_widget_class_init(WendaroViewWidgetClass* cls) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(cls);
  widgetClass->measure = viewWidgetMeasure;
  widgetClass->size_allocate = viewWidgetAllocate;
  widgetClass->snapshot = viewWidgetSnapshot;
  G_OBJECT_CLASS(cls)->dispose = viewWidgetDispose;
}

static void wendaro_view_widget_init(WendaroViewWidget*) {}

namespace appkit {

namespace {
class ContainerPeer : public ViewPeer {
 public:
  explicit ContainerPeer(NSView& view)
      : ViewPeer(view, GTK_WIDGET(g_object_new(wendaro_view_widget_get_type(), nullptr))) {
    gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
  }
  bool isContainer() const override { return true; }
};
}  // namespace

std::unique_ptr<ViewPeer> makeContainerPeer(NSView& view) { return std::make_unique<ContainerPeer>(view); }

}  // namespace appkit

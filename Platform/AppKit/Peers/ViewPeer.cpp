#include "Platform/AppKit/Peers/ViewPeer.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Platform/AppKit/CALayer.h"
#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/LabelWidget.h"
#include "Platform/AppKit/Peers/LayerPainter.h"
#include "Platform/AppKit/Peers/WindowPeer.h"

namespace {
// A clip's list of the views it showed in part; a view's clip then.
constexpr const char* kPartlyDrawnKey = "wendaro-partly-drawn";
constexpr const char* kPartlyDrawnInKey = "wendaro-partly-drawn-in";
// The host widget, at the end of the file.
void hostLayoutRequested(GtkWidget* host);
bool isHost(GtkWidget* widget);
}  // namespace

namespace appkit {

namespace {

// The view of a peer widget; looked up for every child on every allocation.
GQuark viewKey() {
  static const GQuark quark = g_quark_from_static_string("wendaro-view");
  return quark;
}

// Takes a widget out of whatever holds it.
void detachWidget(GtkWidget* widget) {
  GtkWidget* parent = gtk_widget_get_parent(widget);
  if (!parent) return;
  // The keyboard leaves first. A window whose focus goes with its widget
  // moves it on at its next frame, and GTK 4.8 still hands the gone widget
  // to the next one as the old focus (a selectable label checks it and
  // logs a critical).
  if (GtkRoot* root = gtk_widget_get_root(widget); root && GTK_IS_WINDOW(root)) {
    GtkWidget* focus = gtk_root_get_focus(root);
    if (focus && (focus == widget || gtk_widget_is_ancestor(focus, widget))) {
      gtk_window_set_focus(GTK_WINDOW(root), nullptr);
    }
  }
  if (GTK_IS_WINDOW(parent)) {
    gtk_window_set_child(GTK_WINDOW(parent), nullptr);
  } else if (GTK_IS_BOX(parent)) {
    gtk_box_remove(GTK_BOX(parent), widget);
  } else if (GTK_IS_SCROLLED_WINDOW(parent)) {
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(parent), nullptr);
  } else if (GTK_IS_OVERLAY(parent) && gtk_overlay_get_child(GTK_OVERLAY(parent)) == widget) {
    // A window's content under a full-size title bar.
    gtk_overlay_set_child(GTK_OVERLAY(parent), nullptr);
  } else {
    gtk_widget_unparent(widget);
  }
}

}  // namespace

ViewPeer::ViewPeer(NSView& view, GtkWidget* widget) : view_(view), widget_(widget) {
  g_object_ref_sink(widget_);
  g_object_set_qdata(G_OBJECT(widget_), viewKey(), &view_);
}

ViewPeer::~ViewPeer() {
  dropDrawing();
  // The widget may outlive the peer (a toolbar can still hold it): nothing
  // of it may call back into the peer.
  g_signal_handlers_disconnect_by_data(widget_, this);
  g_object_set_qdata(G_OBJECT(widget_), viewKey(), nullptr);
  detachWidget(widget_);
  g_object_unref(widget_);
}

NSView* ViewPeer::viewOfWidget(GtkWidget* widget) {
  return static_cast<NSView*>(g_object_get_qdata(G_OBJECT(widget), viewKey()));
}

void ViewPeer::update() {
  // Hidden views keep their frame but are not drawn.
  bool shown = !view_.isHidden();
  if (shown != static_cast<bool>(gtk_widget_get_child_visible(widget_))) {
    gtk_widget_set_child_visible(widget_, shown);
    // GTK maps a widget shown again but draws its parent from the node it
    // kept, made without it; the widget itself still counts as waiting for
    // its drawing since it went, so the parent must be told.
    if (GtkWidget* parent = gtk_widget_get_parent(widget_); shown && parent) gtk_widget_queue_draw(parent);
  }
  gtk_widget_set_opacity(widget_, std::clamp(view_.alphaValue(), 0.0, 1.0));
  setWidgetToolTip(widget_, view_.toolTip());
  updateAccessibility();
  // A view that takes the keyboard has a widget GTK can focus, and so has
  // an element that holds the focus for its first responder; GTK's own
  // controls keep their own focusability otherwise.
  bool accepts = view_.acceptsFirstResponder() || view_.isKeyFocusElement();
  if (accepts || isContainer()) gtk_widget_set_focusable(widget_, accepts);
  // GTK moves the focus into no widget inside one that cannot take it.
  if (view_.refusesKeyboardInside() != refusingKeyboard_) {
    refusingKeyboard_ = view_.refusesKeyboardInside();
    gtk_widget_set_can_focus(widget_, !refusingKeyboard_);
  }
}

std::optional<std::string> ViewPeer::accessibleName() const {
  auto label = view_.accessibilityLabel();
  if (label && !label->empty()) return label;
  if (const auto& title = view_.accessibilityItemTitle(); !title.empty()) return title;
  return std::nullopt;
}

std::optional<std::string> ViewPeer::accessibleDescription() const {
  auto help = view_.accessibilityHelp();
  if (help && !help->empty()) return help;
  if (const auto& subtitle = view_.accessibilityItemSubtitle(); !subtitle.empty()) return subtitle;
  return std::nullopt;
}

bool ViewPeer::leftOutOfAccessibility() const { return view_.isHidden() || outsideClip_ || !view_.isAccessibilityElement(); }

namespace {

// What the kit last told a widget's accessible beyond its name, kept on the
// widget; a widget told nothing has none.
struct ToldAccessibility {
  bool leftOut = false;
  std::optional<std::string> description;
};

GQuark toldKey() {
  static const GQuark key = g_quark_from_static_string("appkit-told-accessibility");
  return key;
}

const ToldAccessibility& toldOf(GtkWidget* widget) {
  static const ToldAccessibility nothing;
  auto* told = static_cast<const ToldAccessibility*>(g_object_get_qdata(G_OBJECT(widget), toldKey()));
  return told ? *told : nothing;
}

ToldAccessibility& toldToChange(GtkWidget* widget) {
  auto* told = static_cast<ToldAccessibility*>(g_object_get_qdata(G_OBJECT(widget), toldKey()));
  if (!told) {
    told = new ToldAccessibility();
    g_object_set_qdata_full(G_OBJECT(widget), toldKey(), told,
                            +[](gpointer data) { delete static_cast<ToldAccessibility*>(data); });
  }
  return *told;
}

}  // namespace

void ViewPeer::setOutsideClip(bool outside) {
  if (outside == outsideClip_) return;
  outsideClip_ = outside;
  updateAccessibility();
}

void ViewPeer::updateAccessibility(bool retell) {
  GtkAccessible* accessible = GTK_ACCESSIBLE(namedWidget());
  auto name = accessibleName();
  if (name != toldName_ || !nameTold_ || retell) {
    // GTK calls a widget without a name by its type's name ("GtkButton"),
    // which tells a person nothing: an unnamed container says nothing.
    if (name || isContainer()) {
      gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, name ? name->c_str() : "", -1);
    } else {
      gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL);
    }
    toldName_ = std::move(name);
    nameTold_ = true;
  }
  auto description = accessibleDescription();
  if (description != toldOf(namedWidget()).description) {
    if (description) {
      gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION, description->c_str(), -1);
    } else {
      gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_DESCRIPTION);
    }
    toldToChange(namedWidget()).description = std::move(description);
  }
  bool leftOut = leftOutOfAccessibility();
  if (leftOut != toldOf(widget_).leftOut) {
    gtk_accessible_update_state(GTK_ACCESSIBLE(widget_), GTK_ACCESSIBLE_STATE_HIDDEN, leftOut ? TRUE : FALSE, -1);
    toldToChange(widget_).leftOut = leftOut;
  }
}

void setWidgetToolTip(GtkWidget* widget, const std::optional<std::string>& toolTip) {
  const char* wanted = toolTip && !toolTip->empty() ? toolTip->c_str() : nullptr;
  if (g_strcmp0(gtk_widget_get_tooltip_text(widget), wanted) == 0) return;
  // GTK asks no question for a hidden widget.
  bool offScreen = !gtk_widget_get_mapped(widget) && gtk_widget_get_visible(widget);
  if (offScreen) gtk_widget_set_visible(widget, false);
  gtk_widget_set_tooltip_text(widget, wanted);
  if (offScreen) gtk_widget_set_visible(widget, true);
}

void ViewPeer::realizeTree(NSView& root) { root.realizePeers(); }

void ViewPeer::releaseTree(NSView& root) { root.releasePeers(); }

void ViewPeer::frameChanged() {
  if (GtkWidget* parent = gtk_widget_get_parent(widget_)) {
    gtk_widget_queue_allocate(parent);
  } else {
    gtk_widget_queue_allocate(widget_);
  }
}

void ViewPeer::needsDisplay() {
  dropDrawing();
  gtk_widget_queue_draw(widget_);
  // A file picture that the view's layer shows over the view's frame is
  // read on a worker now, so the frame that draws it finds it read.
  if (!view_.wantsLayer()) return;
  auto layer = view_.layer();
  const auto& image = layer ? layer->contents.get() : nullptr;
  if (!image) return;
  NSSize size = view_.frame().size;
  readPictureAhead(*image, static_cast<double>(std::lround(size.width)), static_cast<double>(std::lround(size.height)));
}

GskRenderNode* ViewPeer::keptDrawing(const graphene_rect_t& area, NSRect bounds, bool flipped) const {
  if (!kept_.node || kept_.bounds != bounds || kept_.flipped != flipped) return nullptr;
  return graphene_rect_equal(&kept_.area, &area) ? kept_.node : nullptr;
}

void ViewPeer::keepDrawing(GskRenderNode* node, const graphene_rect_t& area, NSRect bounds, bool flipped) {
  dropDrawing();
  if (!node) return;
  kept_ = {gsk_render_node_ref(node), area, bounds, flipped};
}

void ViewPeer::dropDrawing() {
  g_clear_pointer(&kept_.node, gsk_render_node_unref);
}

void ViewPeer::redrawPartlyDrawn(GtkWidget* clip) {
  auto* list = static_cast<GPtrArray*>(g_object_get_data(G_OBJECT(clip), kPartlyDrawnKey));
  if (!list || list->len == 0) return;
  for (guint i = 0; i < list->len; ++i) {
    if (GObject* widget = static_cast<GObject*>(g_weak_ref_get(static_cast<GWeakRef*>(g_ptr_array_index(list, i))))) {
      if (g_object_get_data(widget, kPartlyDrawnInKey) == clip) {
        g_object_set_data(widget, kPartlyDrawnInKey, nullptr);
        gtk_widget_queue_draw(GTK_WIDGET(widget));
      }
      g_object_unref(widget);
    }
  }
  g_ptr_array_set_size(list, 0);
}

void ViewPeer::layoutRequested() {
  if (GtkWidget* parent = gtk_widget_get_parent(widget_); parent && isHost(parent)) hostLayoutRequested(parent);
}

void ViewPeer::detachFromParent() { detachWidget(widget_); }

void ViewPeer::insertChild(ViewPeer& child) {
  if (!isContainer()) return;
  // A child moved within this container only changes places: GTK keeps its
  // styles and text layouts, which a widget taken out loses.
  bool moving = gtk_widget_get_parent(child.widget()) == widget_;
  if (!moving) detachWidget(child.widget());
  // Widgets follow the order of the subviews: later ones draw on top.
  GtkWidget* before = nullptr;
  const auto& subviews = view_.subviews();
  auto it = std::find_if(subviews.begin(), subviews.end(), [&](const auto& v) { return v.get() == &child.view(); });
  if (it != subviews.end()) {
    for (++it; it != subviews.end() && !before; ++it) {
      if (auto* p = (*it)->peer(); p && gtk_widget_get_parent(p->widget()) == widget_) before = p->widget();
    }
  }
  if (moving && gtk_widget_get_next_sibling(child.widget()) == before) return;
  gtk_widget_insert_before(child.widget(), widget_, before);
  if (moving) {
    // Drawn in the new order.
    gtk_widget_queue_draw(widget_);
    return;
  }
  // Unparenting made the widget child-visible again: a hidden view that
  // moves stays hidden.
  gtk_widget_set_child_visible(child.widget(), !child.view().isHidden());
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

// GTK's length of a model length.
int pixels(double length) { return std::max(0, static_cast<int>(std::ceil(length))); }

void viewWidgetMeasure(GtkWidget* widget, GtkOrientation orientation, int, int* minimum, int* natural,
                       int* minimumBaseline, int* naturalBaseline) {
  *minimum = *natural = 0;
  *minimumBaseline = *naturalBaseline = -1;
  NSView* view = appkit::ViewPeer::viewOfWidget(widget);
  if (!view) return;
  bool horizontal = orientation == GTK_ORIENTATION_HORIZONTAL;
  appkit::NSSize size = view->frame().size;
  *minimum = *natural = pixels(horizontal ? size.width : size.height);
  if (!isWindowRoot(*view)) return;
  // A window's content cannot be smaller than its constraints above the
  // user-resize priority allow, nor than the window's minimum size.
  auto window = view->window();
  if (!window->peer()) return;
  appkit::NSSize least = window->peer()->minimumContentSize();
  *minimum = pixels(horizontal ? least.width : least.height);
  *natural = std::max(*minimum, *natural);
}

// Tables, trees and lists: composite controls whose rows and items the
// keys move between.
bool isComposite(GtkWidget* widget) {
  switch (gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(widget))) {
    case GTK_ACCESSIBLE_ROLE_TABLE:
    case GTK_ACCESSIBLE_ROLE_TREE:
    case GTK_ACCESSIBLE_ROLE_LIST:
      return true;
    default:
      return false;
  }
}

void viewWidgetAllocate(GtkWidget* widget, int width, int height, int) {
  NSView* view = appkit::ViewPeer::viewOfWidget(widget);
  if (!view) return;
  if (isWindowRoot(*view)) {
    if (auto window = view->window(); window->peer()) window->peer()->allocateContent(width, height);
  }
  appkit::NSRect bounds = view->bounds();
  // A scrolled table, tree or list keeps rows and items beyond what its
  // clip shows (to scroll them in at once): those are not on the screen.
  std::optional<appkit::NSRect> shown;
  if (auto* clip = dynamic_cast<appkit::NSClipView*>(view->superview().get()); clip && isComposite(widget)) {
    shown = clip->documentVisibleRect();
  }
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    NSView* sub = appkit::ViewPeer::viewOfWidget(child);
    if (!sub) continue;
    // A leaf GTK measures differently now (a CSS rule only leaves match
    // reaches no container's css_changed) is measured again by the model.
    if (sub->peer() && sub->peer()->measuredSizeChanged()) sub->invalidateIntrinsicContentSize();
    appkit::NSRect f = sub->frame();
    double top = view->isFlipped() ? f.origin.y - bounds.origin.y : bounds.size.height - (f.origin.y - bounds.origin.y) - f.size.height;
    GtkAllocation a{static_cast<int>(std::lround(f.origin.x - bounds.origin.x)), static_cast<int>(std::lround(top)),
                    std::max(0, static_cast<int>(std::lround(f.size.width))),
                    std::max(0, static_cast<int>(std::lround(f.size.height)))};
    // A view without area, or wholly outside this one (which clips it), is
    // not on the screen.
    if (sub->peer()) {
      bool outside = a.width <= 0 || a.height <= 0 || a.x >= width || a.y >= height || a.x + a.width <= 0 ||
                     a.y + a.height <= 0;
      if (shown) {
        outside = outside || f.maxX() <= shown->minX() || f.minX() >= shown->maxX() || f.maxY() <= shown->minY() ||
                  f.minY() >= shown->maxY();
      }
      sub->peer()->setOutsideClip(outside);
    }
    gtk_widget_size_allocate(child, &a, -1);
  }
}

// While a layer of the view's tree animates, the frame clock paints the view
// again on every frame; the tick ends when the animations have.
void keepAnimating(GtkWidget* widget) {
  if (g_object_get_data(G_OBJECT(widget), "wendaro-layer-tick")) return;
  g_object_set_data(G_OBJECT(widget), "wendaro-layer-tick", GINT_TO_POINTER(1));
  gtk_widget_add_tick_callback(
      widget,
      +[](GtkWidget* w, GdkFrameClock*, gpointer) -> gboolean {
        NSView* view = appkit::ViewPeer::viewOfWidget(w);
        auto layer = view ? view->layer() : nullptr;
        if (layer && view->wantsLayer() && layer->hasRunningAnimations(appkit::CACurrentMediaTime())) {
          gtk_widget_queue_draw(w);
          return G_SOURCE_CONTINUE;
        }
        g_object_set_data(G_OBJECT(w), "wendaro-layer-tick", nullptr);
        gtk_widget_queue_draw(w);  // the last frame shows the model values
        return G_SOURCE_REMOVE;
      },
      nullptr, nullptr);
}

// The clip keeps the views it shows only in part, to draw them again when
// it scrolls (GTK keeps a widget's drawing while the widget only moves).
void notePartlyDrawn(GtkWidget* clip, GtkWidget* widget) {
  if (g_object_get_data(G_OBJECT(widget), kPartlyDrawnInKey) == clip) return;
  g_object_set_data(G_OBJECT(widget), kPartlyDrawnInKey, clip);
  auto* list = static_cast<GPtrArray*>(g_object_get_data(G_OBJECT(clip), kPartlyDrawnKey));
  if (!list) {
    list = g_ptr_array_new_with_free_func([](gpointer ref) {
      g_weak_ref_clear(static_cast<GWeakRef*>(ref));
      g_free(ref);
    });
    g_object_set_data_full(G_OBJECT(clip), kPartlyDrawnKey, list, reinterpret_cast<GDestroyNotify>(g_ptr_array_unref));
  }
  auto* ref = g_new0(GWeakRef, 1);
  g_weak_ref_init(ref, widget);
  g_ptr_array_add(list, ref);
}

// Narrows the area of a view larger than its scrolled clip to the part the
// clip shows: a long document (a collection of many items) is never drawn
// whole. A view that fits the clip and shows in part is drawn whole, so its
// drawing stays right wherever a scroll moves it. False when nothing shows
// (the view is drawn when a scroll brings it in).
bool visiblePart(GtkWidget* widget, graphene_rect_t& area) {
  static GType clipType = 0;
  if (!clipType) clipType = g_type_from_name("WendaroClipWidget");
  if (!clipType) return true;
  for (GtkWidget* up = gtk_widget_get_parent(widget); up; up = gtk_widget_get_parent(up)) {
    if (!G_TYPE_CHECK_INSTANCE_TYPE(up, clipType)) continue;
    graphene_rect_t clip;
    if (!gtk_widget_compute_bounds(up, widget, &clip)) return true;
    graphene_rect_t shown;
    bool meets = graphene_rect_intersection(&area, &clip, &shown);
    bool fits = area.size.width <= clip.size.width && area.size.height <= clip.size.height;
    if (meets && fits) return true;
    notePartlyDrawn(up, widget);
    if (!meets) return false;
    area = shown;
    return true;
  }
  return true;
}

void viewWidgetSnapshot(GtkWidget* widget, GtkSnapshot* snapshot) {
  NSView* view = appkit::ViewPeer::viewOfWidget(widget);
  int width = gtk_widget_get_width(widget);
  int height = gtk_widget_get_height(widget);
  if (view && width > 0 && height > 0) view->withEffectiveAppearance([&] {
    // Drawn in the view's appearance: a layer's or drawRect:'s colours that
    // have a dark form take it under a dark appearance.
    graphene_rect_t area = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width), static_cast<float>(height));
    if (auto layer = view->layer(); layer && view->wantsLayer()) {
      if (!layer->owningView()) layer->setOwningView(std::static_pointer_cast<NSView>(view->shared_from_this()));
      double now = appkit::CACurrentMediaTime();
      appkit::appendLayerTree(snapshot, *layer, area, now);
      if (layer->hasRunningAnimations(now)) keepAnimating(widget);
    }
    if (!view->drawsNothingForPeer() && visiblePart(widget, area)) {
      appkit::ViewPeer* peer = view->peer();
      appkit::NSRect bounds = view->bounds();
      appkit::NSPoint origin = bounds.origin;
      bool flipped = view->isFlipped();
      if (GskRenderNode* kept = peer ? peer->keptDrawing(area, bounds, flipped) : nullptr) {
        gtk_snapshot_append_node(snapshot, kept);
        return;
      }
      GtkSnapshot* withCairo = gtk_snapshot_new();
      cairo_t* cr = gtk_snapshot_append_cairo(withCairo, &area);
      if (!flipped) {
        // drawRect: sees the view's own coordinates: bottom-up unless flipped.
        cairo_translate(cr, 0, height);
        cairo_scale(cr, 1, -1);
      }
      cairo_translate(cr, -origin.x, -origin.y);
      auto context = appkit::make<appkit::NSGraphicsContext>(cr, flipped);
      // Backgrounds and lines filled first become colour nodes.
      context->keepSolidFills();
      auto previous = appkit::NSGraphicsContext::currentContext();
      appkit::NSGraphicsContext::setCurrentContext(context);
      view->drawRect(bounds);
      appkit::NSGraphicsContext::setCurrentContext(previous);
      cairo_destroy(cr);
      GskRenderNode* cairoNode = gtk_snapshot_free_to_node(withCairo);
      GtkSnapshot* own = gtk_snapshot_new();
      for (const auto& fill : context->keptSolidFills()) {
        // Cairo's drawing stops at the area; so do the colours.
        graphene_rect_t whole = GRAPHENE_RECT_INIT(static_cast<float>(fill.x), static_cast<float>(fill.y),
                                                   static_cast<float>(fill.width), static_cast<float>(fill.height));
        graphene_rect_t r;
        if (!graphene_rect_intersection(&whole, &area, &r)) continue;
        GdkRGBA rgba{static_cast<float>(fill.color.red), static_cast<float>(fill.color.green),
                     static_cast<float>(fill.color.blue), static_cast<float>(fill.color.alpha)};
        gtk_snapshot_append_color(own, &rgba, &r);
      }
      // A view that drew nothing this time through Cairo (no background set,
      // nothing selected) adds no Cairo node, which GTK would otherwise
      // rasterise at the area's size in every frame.
      bool cairoDrew = cairoNode != nullptr;
      if (cairoNode && gsk_render_node_get_node_type(cairoNode) == GSK_CAIRO_NODE) {
        cairo_surface_t* surface = gsk_cairo_node_get_surface(cairoNode);
        double x = 0, y = 0, w = 0, h = 0;
        if (surface && cairo_surface_get_type(surface) == CAIRO_SURFACE_TYPE_RECORDING) {
          cairo_recording_surface_ink_extents(surface, &x, &y, &w, &h);
          cairoDrew = w > 0 && h > 0;
        } else if (!surface) {
          cairoDrew = false;
        }
      }
      if (cairoDrew && !context->keptAllDrawn()) gtk_snapshot_append_node(own, cairoNode);
      if (cairoNode) gsk_render_node_unref(cairoNode);
      GskRenderNode* drawn = gtk_snapshot_free_to_node(own);
      if (!drawn) return;
      gtk_snapshot_append_node(snapshot, drawn);
      // The base's drawRect: told that the view draws nothing.
      if (peer && !view->drawsNothingForPeer()) peer->keepDrawing(drawn, area, bounds, flipped);
      gsk_render_node_unref(drawn);
    }
  });
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    NSView* sub = appkit::ViewPeer::viewOfWidget(child);
    if (sub && sub->peer() && sub->peer()->drawsInPlaceOfWidget()) {
      graphene_rect_t b;
      if (gtk_widget_get_mapped(child) && gtk_widget_compute_bounds(child, widget, &b)) {
        gtk_snapshot_save(snapshot);
        gtk_snapshot_translate(snapshot, &b.origin);
        sub->peer()->snapshotInPlaceOfWidget(snapshot, static_cast<int>(b.size.width), static_cast<int>(b.size.height));
        gtk_snapshot_restore(snapshot);
      }
      continue;
    }
    gtk_widget_snapshot_child(widget, child, snapshot);
  }
}

// GTK measures the leaves (CSS, font settings, scale): when any of these
// changes, the leaves placed in this container are measured again (labels
// compare what they measured from). A leaf whose peer shows the desktop
// font is updated first.
void refreshLeaves(GtkWidget* widget, bool updatePeers) {
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    NSView* view = appkit::ViewPeer::viewOfWidget(child);
    if (!view || !view->peer() || view->peer()->isContainer()) continue;
    appkit::recheckLabelMeasurements(child);
    if (updatePeers) view->peer()->update();
    view->invalidateIntrinsicContentSize();
  }
}

void viewWidgetCssChanged(GtkWidget* widget, GtkCssStyleChange* change) {
  GTK_WIDGET_CLASS(wendaro_view_widget_parent_class)->css_changed(widget, change);
  // Colours drawRect: takes from the theme may have changed with it.
  if (NSView* view = appkit::ViewPeer::viewOfWidget(widget); view && view->peer()) view->peer()->dropDrawing();
  refreshLeaves(widget, false);
}

void onScaleFactor(GtkWidget* widget, GParamSpec*, gpointer) { refreshLeaves(widget, false); }

// After the font cache has heard of the change too (an idle later).
void onFontSettings(GtkSettings*, GParamSpec*, gpointer widget) {
  g_idle_add_full(G_PRIORITY_DEFAULT_IDLE,
                  [](gpointer data) -> gboolean {
                    refreshLeaves(GTK_WIDGET(data), true);
                    return G_SOURCE_REMOVE;
                  },
                  g_object_ref(widget), g_object_unref);
}

// A leaf that Tab stops at as a whole (a web view).
bool isOneTabStop(GtkWidget* child) {
  NSView* view = appkit::ViewPeer::viewOfWidget(child);
  return view && view->peer() && view->peer()->widget() == child && view->peer()->isOneTabStop();
}

// Middles of boxes this close in height stand in one row: a control drawn a
// point or two taller than its neighbours (a toggle that is on shows its
// border) keeps its place among them.
constexpr float rowSlack = 4;

struct Placed {
  GtkWidget* child;
  float y, x;
};

// The children Tab can move between (shown and sensitive), with the middles
// of their boxes; x runs from the leading side.
std::vector<Placed> placedChildren(GtkWidget* widget) {
  std::vector<Placed> placed;
  bool rtl = gtk_widget_get_direction(widget) == GTK_TEXT_DIR_RTL;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
    if (!gtk_widget_get_mapped(child) || !gtk_widget_get_sensitive(child) || GTK_IS_NATIVE(child)) continue;
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(child, widget, &b)) continue;
    float x = b.origin.x + b.size.width / 2;
    placed.push_back({child, b.origin.y + b.size.height / 2, rtl ? -x : x});
  }
  return placed;
}

// GTK's own order: by the middle from the top, then from the leading side.
void sortAsGtk(std::vector<Placed>& placed) {
  std::stable_sort(placed.begin(), placed.end(), [](const Placed& a, const Placed& b) {
    return a.y != b.y ? a.y < b.y : a.x < b.x;
  });
}

// GTK's order, but by rows: a child whose middle lies within `rowSlack` of
// the first of a row's is in that row, and a row goes from the leading side.
void sortByRows(std::vector<Placed>& placed) {
  sortAsGtk(placed);
  for (auto row = placed.begin(); row != placed.end();) {
    auto end = std::find_if(row, placed.end(), [&](const Placed& p) { return p.y - row->y > rowSlack; });
    std::stable_sort(row, end, [](const Placed& a, const Placed& b) { return a.x < b.x; });
    row = end;
  }
}

std::vector<GtkWidget*> childrenOf(const std::vector<Placed>& placed, GtkDirectionType direction) {
  std::vector<GtkWidget*> order;
  for (const auto& p : placed) order.push_back(p.child);
  if (direction == GTK_DIR_TAB_BACKWARD) std::reverse(order.begin(), order.end());
  return order;
}

// The children Tab moves between, in order; reversed going backwards.
std::vector<GtkWidget*> tabOrder(GtkWidget* widget, GtkDirectionType direction) {
  std::vector<Placed> placed = placedChildren(widget);
  sortByRows(placed);
  return childrenOf(placed, direction);
}

// Whether GTK's own order of the children differs from the one by rows.
bool gtkOrderDiffers(GtkWidget* widget) {
  std::vector<Placed> gtk = placedChildren(widget);
  if (gtk.size() < 2) return false;
  std::vector<Placed> rows = gtk;
  sortAsGtk(gtk);
  sortByRows(rows);
  return childrenOf(gtk, GTK_DIR_TAB_FORWARD) != childrenOf(rows, GTK_DIR_TAB_FORWARD);
}

// Tab coming to a child: a leaf that is one stop takes the keyboard itself
// (GTK would move into its parts going backwards), any other child moves
// it in its own way.
bool focusChildFrom(GtkWidget* child, GtkDirectionType direction) {
  if (isOneTabStop(child)) return gtk_widget_get_focusable(child) && gtk_widget_grab_focus(child);
  return gtk_widget_child_focus(child, direction);
}

// Moves the keyboard on among the children, from the one that holds it
// (none: from the first): within that child first, unless it is a leaf
// that is one stop and holds the keyboard itself, whose parts Tab never
// enters (it hands the keyboard on when it has gone through them).
bool moveAmongChildren(GtkWidget* widget, GtkDirectionType direction, GtkWidget* current) {
  auto order = tabOrder(widget, direction);
  auto it = order.begin();
  if (current) {
    it = std::find(order.begin(), order.end(), current);
    if (it == order.end()) return false;
    bool passing = isOneTabStop(current) && gtk_widget_is_focus(current);
    if (!passing && gtk_widget_child_focus(current, direction)) return true;
    ++it;
  }
  for (; it != order.end(); ++it) {
    if (focusChildFrom(*it, direction)) return true;
  }
  return false;
}

// The open popover inside the widget the window's focus lies in, or null.
GtkWidget* popoverHoldingFocus(GtkWidget* widget) {
  GtkRoot* root = gtk_widget_get_root(widget);
  GtkWidget* focus = root ? gtk_root_get_focus(root) : nullptr;
  for (GtkWidget* at = focus; at && at != widget; at = gtk_widget_get_parent(at)) {
    if (GTK_IS_POPOVER(at)) return gtk_widget_get_visible(at) && gtk_widget_is_ancestor(at, widget) ? at : nullptr;
  }
  return nullptr;
}

bool grabFocusSelf(GtkWidget* widget) { return gtk_widget_get_focusable(widget) && gtk_widget_grab_focus(widget); }

// A table, tree or list is one stop of Tab (the keys move within it):
// from outside, Tab gives it the focus; from it, Tab moves on, never into
// the controls of its rows and items. One with nothing to move between, or
// placed where no scrolling shows it, is no stop.
//
// A container that holds a leaf of one stop (a web view) moves the focus
// among its children itself, by rows and in GTK's way but for that leaf: a
// web view's page hands the keyboard on (its first or last link passed)
// by asking the window to move the focus, which comes down here to the
// container holding the web view, and moves on past it; GTK's own way
// would go into the web view's inner widgets, where Tab stays. So does a
// container whose controls stand in a row at heights a point or two apart:
// GTK orders by their exact middles, and Tab would go along the row out of
// turn, in an order that changes as a control gets the focus or comes on.
//
// A menu open over the view (a table row's context menu) holds the keyboard:
// the arrows and Tab move within it, as the menu itself moves them.
gboolean viewWidgetFocus(GtkWidget* widget, GtkDirectionType direction) {
  if (GtkWidget* menu = popoverHoldingFocus(widget)) return gtk_widget_child_focus(menu, direction);
  if (isComposite(widget) && gtk_widget_get_focusable(widget)) {
    if (gtk_widget_is_focus(widget) || gtk_widget_get_focus_child(widget)) return FALSE;
    if (NSView* view = appkit::ViewPeer::viewOfWidget(widget); view && !view->canBecomeKeyView()) return FALSE;
    return gtk_widget_grab_focus(widget);
  }
  bool holdsOneStop = false;
  for (GtkWidget* child = gtk_widget_get_first_child(widget); child && !holdsOneStop; child = gtk_widget_get_next_sibling(child)) {
    holdsOneStop = isOneTabStop(child);
  }
  const bool tab = direction == GTK_DIR_TAB_FORWARD || direction == GTK_DIR_TAB_BACKWARD;
  if (!tab || (!holdsOneStop && !gtkOrderDiffers(widget))) {
    return GTK_WIDGET_CLASS(wendaro_view_widget_parent_class)->focus(widget, direction);
  }
  // As GTK's widgets do: a focusable container comes before its children
  // going forwards and after them going backwards.
  bool forward = direction == GTK_DIR_TAB_FORWARD;
  if (gtk_widget_is_focus(widget)) return forward && moveAmongChildren(widget, direction, nullptr);
  if (GtkWidget* current = gtk_widget_get_focus_child(widget)) {
    return moveAmongChildren(widget, direction, current) || (!forward && grabFocusSelf(widget));
  }
  if (forward && grabFocusSelf(widget)) return TRUE;
  return moveAmongChildren(widget, direction, nullptr) || (!forward && grabFocusSelf(widget));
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
  widgetClass->css_changed = viewWidgetCssChanged;
  widgetClass->focus = viewWidgetFocus;
  G_OBJECT_CLASS(cls)->dispose = viewWidgetDispose;
}

static void wendaro_view_widget_init(WendaroViewWidget* self) {
  g_signal_connect(self, "notify::scale-factor", G_CALLBACK(onScaleFactor), nullptr);
  if (GtkSettings* settings = gtk_widget_get_settings(GTK_WIDGET(self))) {
    g_signal_connect_object(settings, "notify::gtk-font-name", G_CALLBACK(onFontSettings), self, G_CONNECT_DEFAULT);
    g_signal_connect_object(settings, "notify::gtk-xft-dpi", G_CALLBACK(onFontSettings), self, G_CONNECT_DEFAULT);
  }
}

namespace appkit {

namespace {
// A view that draws a control itself is that control to assistive
// technologies.
GtkAccessibleRole roleOf(const NSView& view) {
  if (view.accessibilityRole() == NSAccessibilityButtonRole) return GTK_ACCESSIBLE_ROLE_BUTTON;
  if (view.accessibilityRole() == "AXCell") return GTK_ACCESSIBLE_ROLE_LIST_ITEM;
  // A notice that is read out as it appears.
  if (view.accessibilityRole() == NSAccessibilityAlertRole) return GTK_ACCESSIBLE_ROLE_ALERT;
  if (view.accessibilityRole() == NSAccessibilityStatusRole) return GTK_ACCESSIBLE_ROLE_STATUS;
  return GTK_ACCESSIBLE_ROLE_GENERIC;
}

class ContainerPeer : public ViewPeer {
 public:
  explicit ContainerPeer(NSView& view, std::optional<GtkAccessibleRole> role = std::nullopt)
      : ViewPeer(view, GTK_WIDGET(g_object_new(wendaro_view_widget_get_type(), "accessible-role",
                                               role.value_or(roleOf(view)), nullptr))) {
    gtk_widget_set_overflow(widget(), GTK_OVERFLOW_HIDDEN);
  }
  bool isContainer() const override { return true; }
};
}  // namespace

std::unique_ptr<ViewPeer> makeContainerPeer(NSView& view) { return std::make_unique<ContainerPeer>(view); }

std::unique_ptr<ViewPeer> makeContainerPeer(NSView& view, GtkAccessibleRole role) {
  return std::make_unique<ContainerPeer>(view, role);
}

GType containerWidgetType() { return wendaro_view_widget_get_type(); }

}  // namespace appkit

// --- The host widget

// What the host widget keeps beside its GTK instance.
struct WendaroHostState {
  std::weak_ptr<appkit::NSView> root;
  // Measurements last made, until the tree changes.
  std::optional<appkit::NSSize> minimum, fitting;
  std::optional<std::pair<int, int>> heightForWidth;
  // GTK is measuring or allocating: the tree's own notices need no new round.
  bool busy = false;
};

struct WendaroHostWidget {
  GtkWidget parent;
  WendaroHostState* state;
};
struct WendaroHostWidgetClass {
  GtkWidgetClass parentClass;
};

G_DEFINE_TYPE(WendaroHostWidget, wendaro_host_widget, GTK_TYPE_WIDGET)

namespace {

using appkit::NSSize;

WendaroHostState& stateOf(GtkWidget* widget) { return *reinterpret_cast<WendaroHostWidget*>(widget)->state; }

bool isHost(GtkWidget* widget) { return G_TYPE_CHECK_INSTANCE_TYPE(widget, wendaro_host_widget_get_type()); }

void hostLayoutRequested(GtkWidget* host) {
  WendaroHostState& state = stateOf(host);
  if (state.busy) return;
  state.minimum.reset();
  state.fitting.reset();
  state.heightForWidth.reset();
  gtk_widget_queue_resize(host);
}

// The root's size when pulled towards the size at the priority, from the
// tree's own engine. Until GTK allocates the tree, its frame is no size it
// must keep: the root is left pulled towards it at the user-resize priority.
NSSize pulledSize(NSView& root, NSSize pull, double priority) {
  root.updateConstraintsForSubtreeIfNeeded();
  appkit::LayoutEngine& engine = root.layoutEngine();
  engine.setRootSize(pull, priority);
  engine.solve();
  NSSize size = engine.solvedRootSize();
  engine.setRootSize(root.frame().size, appkit::NSLayoutPriorityDragThatCanResizeWindow);
  return size;
}

struct Busy {
  WendaroHostState& state;
  explicit Busy(WendaroHostState& s) : state(s) { state.busy = true; }
  ~Busy() { state.busy = false; }
};

GtkSizeRequestMode hostRequestMode(GtkWidget*) { return GTK_SIZE_REQUEST_HEIGHT_FOR_WIDTH; }

void hostMeasure(GtkWidget* widget, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                 int* minimumBaseline, int* naturalBaseline) {
  *minimum = *natural = 0;
  *minimumBaseline = *naturalBaseline = -1;
  WendaroHostState& state = stateOf(widget);
  auto root = state.root.lock();
  if (!root) return;
  Busy busy(state);
  if (GtkWidget* child = gtk_widget_get_first_child(widget)) {
    int m, n, mb, nb;
    gtk_widget_measure(child, orientation, forSize, &m, &n, &mb, &nb);
  }
  if (!state.minimum) state.minimum = pulledSize(*root, NSSize{0, 0}, appkit::NSLayoutPriorityDragThatCanResizeWindow);
  if (!state.fitting) state.fitting = pulledSize(*root, NSSize{0, 0}, appkit::NSLayoutPriorityFittingSizeCompression);
  bool horizontal = orientation == GTK_ORIENTATION_HORIZONTAL;
  if ((horizontal ? state.fitting->width : state.fitting->height) <= 0) {
    // Nothing inside sizes the tree in this direction: it keeps its frame's
    // length, as a plain view in a toolbar item keeps its frame.
    NSSize frame = root->frame().size;
    *minimum = *natural = pixels(horizontal ? frame.width : frame.height);
    return;
  }
  if (horizontal) {
    *minimum = pixels(state.minimum->width);
    *natural = std::max(*minimum, pixels(state.fitting->width));
    return;
  }
  int least = pixels(state.minimum->height);
  if (forSize >= 0) {
    // The height the tree needs at that width.
    if (!state.heightForWidth || state.heightForWidth->first != forSize) {
      NSSize at = pulledSize(*root, NSSize{static_cast<double>(forSize), 0}, appkit::NSLayoutPriorityDragThatCanResizeWindow);
      state.heightForWidth = std::pair(forSize, pixels(at.height));
    }
    least = state.heightForWidth->second;
  }
  *minimum = least;
  *natural = std::max(least, pixels(state.fitting->height));
}

void hostAllocate(GtkWidget* widget, int width, int height, int baseline) {
  WendaroHostState& state = stateOf(widget);
  auto root = state.root.lock();
  if (!root) return;
  {
    Busy busy(state);
    root->setFrameSize(NSSize{static_cast<double>(width), static_cast<double>(height)});
    root->layoutSubtreeIfNeeded();
  }
  if (GtkWidget* child = gtk_widget_get_first_child(widget)) {
    GtkAllocation a{0, 0, width, height};
    gtk_widget_size_allocate(child, &a, baseline);
  }
}

void hostDispose(GObject* object) {
  GtkWidget* widget = GTK_WIDGET(object);
  WendaroHostState* state = reinterpret_cast<WendaroHostWidget*>(widget)->state;
  if (state) {
    if (auto root = state->root.lock()) appkit::ViewPeer::releaseTree(*root);
    state->root.reset();
  }
  while (GtkWidget* child = gtk_widget_get_first_child(widget)) gtk_widget_unparent(child);
  G_OBJECT_CLASS(wendaro_host_widget_parent_class)->dispose(object);
}

void hostFinalize(GObject* object) {
  delete reinterpret_cast<WendaroHostWidget*>(object)->state;
  G_OBJECT_CLASS(wendaro_host_widget_parent_class)->finalize(object);
}

}  // namespace

static void wendaro_host_widget_class_init(WendaroHostWidgetClass* cls) {
  GtkWidgetClass* widgetClass = GTK_WIDGET_CLASS(cls);
  widgetClass->get_request_mode = hostRequestMode;
  widgetClass->measure = hostMeasure;
  widgetClass->size_allocate = hostAllocate;
  G_OBJECT_CLASS(cls)->dispose = hostDispose;
  G_OBJECT_CLASS(cls)->finalize = hostFinalize;
}

static void wendaro_host_widget_init(WendaroHostWidget* self) { self->state = new WendaroHostState(); }

namespace appkit {

GtkWidget* makeHostWidget(const std::shared_ptr<NSView>& root) {
  GtkWidget* host = GTK_WIDGET(g_object_new(wendaro_host_widget_get_type(), nullptr));
  stateOf(host).root = root;
  if (!root) return host;
  // A tree shown elsewhere before leaves it.
  if (ViewPeer* old = root->peer(); old && gtk_widget_get_parent(old->widget())) ViewPeer::releaseTree(*root);
  ViewPeer::realizeTree(*root);
  gtk_widget_set_parent(root->peer()->widget(), host);
  return host;
}

}  // namespace appkit

#include "Platform/AppKit/Peers/WindowPeer.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/EventRouting.h"
#include "Platform/AppKit/Peers/MenuPeer.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

// One toolbar item's widget: made once, then updated in place. The widget
// holds its item weakly.
struct WindowPeer::ItemSlot {
  std::weak_ptr<NSToolbarItem> item;
  const NSToolbarItem* identity = nullptr;
  bool flexible = false;
  GtkWidget* widget = nullptr;
  // The view the widget hosts, when the item has one.
  std::weak_ptr<NSView> hosted;
  // The image the button shows through a paintable, when it shows one.
  std::shared_ptr<NSImage> shownImage;

  ~ItemSlot() { setWidget(nullptr); }

  // Puts the new widget where the old one was.
  void setWidget(GtkWidget* replacement) {
    GtkWidget* old = widget;
    widget = replacement ? GTK_WIDGET(g_object_ref_sink(replacement)) : nullptr;
    if (!old) return;
    if (GtkWidget* box = gtk_widget_get_parent(old)) {
      if (widget) gtk_box_insert_child_after(GTK_BOX(box), widget, old);
      gtk_box_remove(GTK_BOX(box), old);
    }
    g_object_unref(old);
  }
};

namespace {

constexpr const char* itemKey = "wendaro-toolbar-item";

GtkWidget* makeItemButton(const std::shared_ptr<NSToolbarItem>& item) {
  GtkWidget* button = gtk_button_new();
  g_object_set_data_full(G_OBJECT(button), itemKey, new std::weak_ptr<NSToolbarItem>(item),
                         +[](gpointer p) { delete static_cast<std::weak_ptr<NSToolbarItem>*>(p); });
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer) {
                     auto* weak = static_cast<std::weak_ptr<NSToolbarItem>*>(g_object_get_data(G_OBJECT(b), itemKey));
                     auto it = weak ? weak->lock() : nullptr;
                     if (it && it->isEnabled() && it->action()) {
                       NSApplication::shared()->sendAction(*it->action(), it->target(), it);
                     }
                   }),
                   nullptr);
  return button;
}

}  // namespace

WindowPeer::WindowPeer(NSWindow& window) : model_(window) {
  window_ = GTK_WIDGET(g_object_new(GTK_TYPE_APPLICATION_WINDOW, nullptr));
  g_object_ref_sink(window_);
  if (auto* app = NSApplication::shared()->gtkApplication()) gtk_window_set_application(GTK_WINDOW(window_), GTK_APPLICATION(app));
  header_ = gtk_header_bar_new();
  title_ = gtk_label_new(nullptr);
  gtk_widget_add_css_class(title_, "title");
  gtk_header_bar_set_title_widget(GTK_HEADER_BAR(header_), title_);
  startBox_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  endBox_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), startBox_);
  gtk_header_bar_pack_end(GTK_HEADER_BAR(header_), endBox_);
  gtk_window_set_titlebar(GTK_WINDOW(window_), header_);
  NSSize size = model_.frame().size;
  gtk_window_set_default_size(GTK_WINDOW(window_), static_cast<int>(size.width), static_cast<int>(size.height));
  installEventRouting(window_, model_);
  installMainMenu(window_);
  g_signal_connect(window_, "close-request", G_CALLBACK(+[](GtkWindow*, gpointer data) -> gboolean {
                     auto* peer = static_cast<WindowPeer*>(data);
                     // The model decides; closing it releases this peer.
                     auto window = peer->model_.sharedAs<NSWindow>();
                     window->performClose(nullptr);
                     return TRUE;
                   }),
                   this);
  g_signal_connect(window_, "notify::is-active", G_CALLBACK(+[](GObject* object, GParamSpec*, gpointer data) {
                     static_cast<WindowPeer*>(data)->model_.peerBecameActive(gtk_window_is_active(GTK_WINDOW(object)));
                   }),
                   this);
  g_signal_connect(window_, "notify::focus-widget", G_CALLBACK(+[](GObject*, GParamSpec*, gpointer data) {
                     static_cast<WindowPeer*>(data)->focusWidgetChanged();
                   }),
                   this);
  update();
}

WindowPeer::~WindowPeer() {
  if (tick_) gtk_widget_remove_tick_callback(window_, tick_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_window_set_child(GTK_WINDOW(window_), nullptr);
  items_.clear();
  gtk_window_destroy(GTK_WINDOW(window_));
  g_object_unref(window_);
}

void WindowPeer::update() {
  GtkWindow* window = GTK_WINDOW(window_);
  NSWindowStyleMask mask = model_.styleMask();
  gtk_window_set_title(window, model_.title().c_str());
  bool showTitle = model_.titleVisibility() == NSWindowTitleVisibility::visible;
  gtk_label_set_text(GTK_LABEL(title_), showTitle ? model_.title().c_str() : "");
  gtk_window_set_resizable(window, (mask & NSWindowStyleMaskResizable) != 0);
  gtk_window_set_deletable(window, (mask & NSWindowStyleMaskClosable) != 0);
  gtk_window_set_decorated(window, (mask & NSWindowStyleMaskTitled) != 0);
  if (model_.titlebarAppearsTransparent()) {
    gtk_widget_add_css_class(header_, "flat");
  } else {
    gtk_widget_remove_css_class(header_, "flat");
  }
  // The minimum size may have changed: the next update phase works it out
  // and GTK measures again.
  measureDue_ = true;
  queueLayout();
}

void WindowPeer::beginMove(const NSEvent& event) {
  // The event's place is in the content's coordinates, bottom-up.
  double x = event.locationInWindow.x;
  double y = event.locationInWindow.y;
  if (GtkWidget* content = contentWidget()) {
    graphene_point_t in = GRAPHENE_POINT_INIT(static_cast<float>(x),
                                              static_cast<float>(gtk_widget_get_height(content) - y));
    graphene_point_t out;
    if (gtk_widget_compute_point(content, window_, &in, &out)) {
      x = out.x;
      y = out.y;
    }
  }
  double dx = 0, dy = 0;
  gtk_native_get_surface_transform(GTK_NATIVE(window_), &dx, &dy);
  MoveRequest request{event.device, event.buttonNumber + 1, x + dx, y + dy,
                      static_cast<std::uint32_t>(std::llround(event.timestamp * 1000))};
  moveRequests_.push_back(request);
  windowMoveBegan(window_);
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window_));
  if (!surface || !GDK_IS_TOPLEVEL(surface) || !request.device) return;
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), GDK_DEVICE(request.device), request.button, request.x, request.y,
                          request.time);
}

GtkWidget* WindowPeer::contentWidget() const { return gtk_window_get_child(GTK_WINDOW(window_)); }

void WindowPeer::setContent(ViewPeer* content) {
  gtk_window_set_child(GTK_WINDOW(window_), content ? content->widget() : nullptr);
  minimum_.reset();
}

void WindowPeer::setContentSize(NSSize size) {
  if (allocating_) {
    // GTK takes a new size only outside its allocation.
    pendingContentSize_ = size;
    queueLayout();
    return;
  }
  NSSize chrome = chrome_.value_or(NSSize{});
  int width = static_cast<int>(std::lround(size.width + chrome.width));
  int height = static_cast<int>(std::lround(size.height + chrome.height));
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  if (GtkWidget* child = contentWidget()) gtk_widget_queue_resize(child);
}

void WindowPeer::setModal(WindowPeer* parent) {
  gtk_window_set_transient_for(GTK_WINDOW(window_), parent ? GTK_WINDOW(parent->window_) : nullptr);
  gtk_window_set_modal(GTK_WINDOW(window_), parent != nullptr);
}

void WindowPeer::present() {
  // The first responder's widget has the focus before GTK picks one.
  firstResponderChanged();
  gtk_window_present(GTK_WINDOW(window_));
}

void WindowPeer::hide() { gtk_widget_set_visible(window_, FALSE); }

// --- Layout

void WindowPeer::queueLayout() {
  if (tick_) return;
  // A tick callback runs in the update phase of the next frame.
  tick_ = gtk_widget_add_tick_callback(window_, onTick, this, nullptr);
}

gboolean WindowPeer::onTick(GtkWidget*, GdkFrameClock*, gpointer data) {
  auto* peer = static_cast<WindowPeer*>(data);
  peer->tick_ = 0;
  peer->runLayout();
  return G_SOURCE_REMOVE;
}

void WindowPeer::runLayout() {
  if (pendingContentSize_) {
    NSSize size = *pendingContentSize_;
    pendingContentSize_.reset();
    setContentSize(size);
  }
  model_.layoutIfNeeded();
  // The minimum is worked out here, ahead of GTK's measuring, which only
  // reads it. A new minimum reaches GTK through a new measurement; moved
  // views only need their containers allocated again, which their peers
  // asked for.
  GtkWidget* content = contentWidget();
  bool measure = std::exchange(measureDue_, false);
  if (content) {
    NSSize minimum = modelMinimum();
    if (minimum_ != minimum) {
      minimum_ = minimum;
      measure = true;
    }
  }
  if (content && measure) gtk_widget_queue_resize(content);
}

NSSize WindowPeer::modelMinimum() const {
  // The model's minimum is the larger of the constraints' and minSize.
  NSSize minimum = model_.minimumContentSize();
  return NSSize{std::ceil(minimum.width), std::ceil(minimum.height)};
}

NSSize WindowPeer::minimumContentSize() {
  // Only a first measurement, ahead of any update phase, works it out.
  if (!minimum_) minimum_ = modelMinimum();
  return *minimum_;
}

void WindowPeer::allocateContent(int width, int height) {
  allocating_ = true;
  struct Reset {
    bool& flag;
    ~Reset() { flag = false; }
  } reset{allocating_};
  NSSize size{static_cast<double>(width), static_cast<double>(height)};
  if (!chrome_) {
    // The first allocation tells how much the title bar and borders take:
    // the window asks for the model's size again, which is not the user's.
    int defaultWidth = 0, defaultHeight = 0;
    gtk_window_get_default_size(GTK_WINDOW(window_), &defaultWidth, &defaultHeight);
    if (defaultWidth > 0 && defaultHeight > 0) {
      chrome_ = NSSize{static_cast<double>(std::max(0, defaultWidth - width)), static_cast<double>(std::max(0, defaultHeight - height))};
      if (chrome_->width != 0 || chrome_->height != 0) {
        pendingContentSize_ = model_.frame().size;
        queueLayout();
        size = model_.frame().size;
      }
    }
  }
  bool layoutDue = tick_ != 0 && !pendingContentSize_;
  if (size != model_.frame().size) {
    model_.contentSizeChangedByUser(size);
    layoutDue = true;
  }
  if (layoutDue) {
    if (tick_) {
      gtk_widget_remove_tick_callback(window_, tick_);
      tick_ = 0;
    }
    model_.layoutIfNeeded();
  }
}

// --- Focus

namespace {

// The view whose peer holds the widget (an entry's text is inside its peer).
NSView* viewHolding(GtkWidget* widget) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    if (NSView* view = ViewPeer::viewOfWidget(widget)) return view;
  }
  return nullptr;
}

}  // namespace

void WindowPeer::firstResponderChanged() {
  if (syncingFocus_) return;
  syncingFocus_ = true;
  auto view = std::dynamic_pointer_cast<NSView>(model_.firstResponder());
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  if (view && view->peer()) {
    GtkWidget* widget = view->peer()->widget();
    if (!focus || viewHolding(focus) != view.get()) gtk_widget_grab_focus(widget);
  } else if (auto content = model_.contentView(); content && focus) {
    // No view has the keyboard: the content lets go of it (a widget outside
    // the content, in the header bar, keeps it).
    if (NSView* holder = viewHolding(focus); holder && holder->isDescendantOf(*content)) {
      gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
    }
  }
  syncingFocus_ = false;
}

void WindowPeer::focusWidgetChanged() {
  if (syncingFocus_) return;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  NSView* view = viewHolding(focus);
  auto content = model_.contentView();
  // Widgets outside the content (the header bar, toolbar items) leave the
  // first responder where it is.
  if (focus && (!view || !content || !view->isDescendantOf(*content))) return;
  std::shared_ptr<NSResponder> responder;
  if (view && view->acceptsFirstResponder()) responder = view->sharedAs<NSResponder>();
  if (responder == model_.firstResponder()) return;
  syncingFocus_ = true;
  bool taken = model_.makeFirstResponder(responder);
  syncingFocus_ = false;
  // The first responder would not resign: the focus goes back to it.
  if (!taken) firstResponderChanged();
}

// --- Toolbar

void WindowPeer::toolbarChanged() {
  auto toolbar = model_.toolbar();
  bool shown = toolbar && toolbar->isVisible();
  gtk_widget_set_visible(startBox_, shown);
  gtk_widget_set_visible(endBox_, shown);
  std::vector<std::unique_ptr<ItemSlot>> next;
  if (toolbar) {
    for (const auto& item : toolbar->items()) {
      auto it = std::find_if(items_.begin(), items_.end(), [&](const auto& slot) {
        return slot && slot->identity == item.get() && slot->item.lock() == item;
      });
      if (it != items_.end()) {
        next.push_back(std::move(*it));
        continue;
      }
      auto slot = std::make_unique<ItemSlot>();
      slot->item = item;
      slot->identity = item.get();
      slot->flexible = item->itemIdentifier() == NSToolbarFlexibleSpaceItemIdentifier;
      updateItemSlot(*slot);
      next.push_back(std::move(slot));
    }
  }
  // Items that left take their widgets with them.
  items_.clear();
  items_ = std::move(next);
  // Items before a flexible space sit at the start of the header bar, the
  // rest at its end; widgets that stay in their box keep their focus.
  GtkWidget* previous[2] = {nullptr, nullptr};
  int side = 0;
  for (const auto& slot : items_) {
    if (slot->flexible) {
      side = 1;
      continue;
    }
    if (!slot->widget) continue;
    GtkWidget* box = side ? endBox_ : startBox_;
    GtkWidget* parent = gtk_widget_get_parent(slot->widget);
    if (parent == box) {
      gtk_box_reorder_child_after(GTK_BOX(box), slot->widget, previous[side]);
    } else {
      if (parent) gtk_box_remove(GTK_BOX(parent), slot->widget);
      gtk_box_insert_child_after(GTK_BOX(box), slot->widget, previous[side]);
    }
    previous[side] = slot->widget;
  }
}

void WindowPeer::toolbarItemChanged(const NSToolbarItem& item) {
  for (const auto& slot : items_) {
    if (slot->identity == &item) updateItemSlot(*slot);
  }
}

GtkWidget* WindowPeer::toolbarItemWidget(const NSToolbarItem& item) const {
  for (const auto& slot : items_) {
    if (slot->identity == &item) return slot->widget;
  }
  return nullptr;
}

void WindowPeer::updateItemSlot(ItemSlot& slot) {
  auto item = slot.item.lock();
  if (!item || slot.flexible) return;
  const std::string& id = item->itemIdentifier();
  if (id == NSToolbarSpaceItemIdentifier) {
    if (!slot.widget) {
      GtkWidget* space = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_set_size_request(space, 8, -1);
      slot.setWidget(space);
    }
    return;
  }
  if (id == NSToolbarSeparatorItemIdentifier) {
    if (!slot.widget) slot.setWidget(gtk_separator_new(GTK_ORIENTATION_VERTICAL));
    return;
  }
  if (auto view = item->view()) {
    // The item's view is a tree of its own, hosted in the header bar.
    if (!slot.widget || slot.hosted.lock() != view) {
      slot.setWidget(nullptr);
      slot.hosted = view;
      GtkWidget* host = makeHostWidget(view);
      gtk_widget_set_valign(host, GTK_ALIGN_CENTER);
      slot.setWidget(host);
    }
  } else {
    if (!slot.widget || !slot.hosted.expired() || !GTK_IS_BUTTON(slot.widget)) {
      slot.hosted.reset();
      slot.shownImage.reset();
      slot.setWidget(makeItemButton(item));
    }
    GtkButton* button = GTK_BUTTON(slot.widget);
    const char* icon = gtk_button_get_icon_name(button);
    const char* label = gtk_button_get_label(button);
    auto image = item->image();
    if (image && image->iconName()) {
      slot.shownImage.reset();
      if (!icon || *image->iconName() != icon) gtk_button_set_icon_name(button, image->iconName()->c_str());
    } else if (image && slot.shownImage == image) {
      // Already shown.
    } else if (GtkWidget* child = image ? imageWidgetForImage(image) : nullptr) {
      gtk_button_set_child(button, child);
      slot.shownImage = image;
    } else if (slot.shownImage || icon || !label || item->label() != label) {
      slot.shownImage.reset();
      gtk_button_set_label(button, item->label().c_str());
    }
  }
  setWidgetToolTip(slot.widget, item->toolTip());
  gtk_widget_set_sensitive(slot.widget, item->isEnabled());
}

std::optional<NSRect> WindowPeer::screenFrame() {
  if (!NSApplication::hasDisplay()) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GListModel* monitors = gdk_display_get_monitors(display);
  if (g_list_model_get_n_items(monitors) == 0) return std::nullopt;
  auto* monitor = static_cast<GdkMonitor*>(g_list_model_get_item(monitors, 0));
  GdkRectangle r;
  gdk_monitor_get_geometry(monitor, &r);
  g_object_unref(monitor);
  return NSMakeRect(r.x, r.y, r.width, r.height);
}

}  // namespace appkit

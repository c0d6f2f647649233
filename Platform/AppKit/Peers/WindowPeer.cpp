#include "Platform/AppKit/Peers/WindowPeer.h"

#include <cmath>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/EventRouting.h"
#include "Platform/AppKit/Peers/ViewPeer.h"

namespace appkit {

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
  update();
}

WindowPeer::~WindowPeer() {
  if (resizeSource_) g_source_remove(resizeSource_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_window_set_child(GTK_WINDOW(window_), nullptr);
  for (GtkWidget* w : itemWidgets_) {
    if (gtk_widget_get_parent(w)) gtk_box_remove(GTK_BOX(gtk_widget_get_parent(w)), w);
    g_object_unref(w);
  }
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
  if (GtkWidget* child = gtk_window_get_child(window)) gtk_widget_queue_resize(child);
}

void WindowPeer::setContent(ViewPeer* content) {
  gtk_window_set_child(GTK_WINDOW(window_), content ? content->widget() : nullptr);
}

void WindowPeer::setContentSize(NSSize size) {
  NSSize chrome = chrome_.value_or(NSSize{});
  int width = static_cast<int>(std::lround(size.width + chrome.width));
  int height = static_cast<int>(std::lround(size.height + chrome.height));
  gtk_window_set_default_size(GTK_WINDOW(window_), width, height);
  if (GtkWidget* child = gtk_window_get_child(GTK_WINDOW(window_))) gtk_widget_queue_resize(child);
}

bool WindowPeer::contentAllocated(int width, int height) {
  if (chrome_) return true;
  int defaultWidth = 0, defaultHeight = 0;
  gtk_window_get_default_size(GTK_WINDOW(window_), &defaultWidth, &defaultHeight);
  if (defaultWidth <= 0 || defaultHeight <= 0) return true;
  chrome_ = NSSize{static_cast<double>(std::max(0, defaultWidth - width)), static_cast<double>(std::max(0, defaultHeight - height))};
  if (chrome_->width == 0 && chrome_->height == 0) return true;
  // GTK takes a new size only outside its allocation phase.
  resizeSource_ = g_idle_add(+[](gpointer data) -> gboolean {
    auto* peer = static_cast<WindowPeer*>(data);
    peer->resizeSource_ = 0;
    peer->setContentSize(peer->model_.frame().size);
    return G_SOURCE_REMOVE;
  }, this);
  return false;
}

void WindowPeer::present() { gtk_window_present(GTK_WINDOW(window_)); }

void WindowPeer::hide() { gtk_widget_set_visible(window_, FALSE); }

void WindowPeer::queueLayout() {
  if (GtkWidget* child = gtk_window_get_child(GTK_WINDOW(window_))) gtk_widget_queue_resize(child);
}

void WindowPeer::toolbarChanged() {
  for (GtkWidget* w : itemWidgets_) {
    if (gtk_widget_get_parent(w)) gtk_box_remove(GTK_BOX(gtk_widget_get_parent(w)), w);
    g_object_unref(w);
  }
  itemWidgets_.clear();
  auto toolbar = model_.toolbar();
  gtk_widget_set_visible(startBox_, toolbar && toolbar->isVisible());
  gtk_widget_set_visible(endBox_, toolbar && toolbar->isVisible());
  if (!toolbar) return;
  // Items before a flexible space sit at the start of the header bar, the
  // rest at its end.
  bool afterFlexible = false;
  std::vector<GtkWidget*> endItems;
  for (const auto& item : toolbar->items()) {
    const std::string& id = item->itemIdentifier();
    if (id == NSToolbarFlexibleSpaceItemIdentifier) {
      afterFlexible = true;
      continue;
    }
    GtkWidget* widget = nullptr;
    if (id == NSToolbarSpaceItemIdentifier) {
      widget = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
      gtk_widget_set_size_request(widget, 8, -1);
    } else if (id == NSToolbarSeparatorItemIdentifier) {
      widget = gtk_separator_new(GTK_ORIENTATION_VERTICAL);
    } else if (auto view = item->view()) {
      // The item's view is a tree of its own, laid out at its frame.
      view->layoutSubtreeIfNeeded();
      view->realizePeers();
      widget = view->peer()->widget();
      NSSize size = view->frame().size;
      gtk_widget_set_size_request(widget, static_cast<int>(size.width), static_cast<int>(size.height));
      gtk_widget_set_valign(widget, GTK_ALIGN_CENTER);
    } else {
      widget = gtk_button_new();
      if (item->image() && item->image()->iconName()) {
        gtk_button_set_icon_name(GTK_BUTTON(widget), item->image()->iconName()->c_str());
      } else {
        gtk_button_set_label(GTK_BUTTON(widget), item->label().c_str());
      }
      g_object_set_data(G_OBJECT(widget), "wendaro-item", item.get());
      g_signal_connect(widget, "clicked", G_CALLBACK(+[](GtkButton* button, gpointer) {
                         auto* it = static_cast<NSToolbarItem*>(g_object_get_data(G_OBJECT(button), "wendaro-item"));
                         if (it && it->action()) {
                           NSApplication::shared()->sendAction(*it->action(), it->target(), it->sharedAs<NSObject>());
                         }
                       }),
                       nullptr);
    }
    if (item->toolTip()) gtk_widget_set_tooltip_text(widget, item->toolTip()->c_str());
    gtk_widget_set_sensitive(widget, item->isEnabled());
    g_object_ref(widget);
    itemWidgets_.push_back(widget);
    if (afterFlexible) {
      endItems.push_back(widget);
    } else {
      gtk_box_append(GTK_BOX(startBox_), widget);
    }
  }
  for (GtkWidget* widget : endItems) gtk_box_append(GTK_BOX(endBox_), widget);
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

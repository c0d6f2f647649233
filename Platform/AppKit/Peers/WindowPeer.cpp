#include "Platform/AppKit/Peers/WindowPeer.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "Platform/AppKit/Graphics/NSImagePaintable.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/EventRouting.h"
#include "Platform/AppKit/Peers/MenuPeer.h"
#include "Platform/AppKit/Peers/SelectionPeers.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/X11WindowPlacement.h"

namespace appkit {

// One toolbar item's widget: made once, then updated in place. The widget
// holds its item weakly.
struct WindowPeer::ItemSlot {
  std::weak_ptr<NSToolbarItem> item;
  const NSToolbarItem* identity = nullptr;
  bool flexible = false;
  // A selectable item's button is a toggle button linked with the others.
  bool selectable = false;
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

// The decoration layout ("icon:minimize,maximize,close") without one button;
// the two sides and the other buttons keep their order.
std::string decorationLayoutWithout(std::string_view layout, std::string_view button) {
  std::string out;
  std::string current;
  bool first = true;
  auto flush = [&] {
    if (!current.empty() && current != button) {
      if (!first) out += ',';
      out += current;
      first = false;
    }
    current.clear();
  };
  for (char c : layout) {
    if (c == ',' || c == ':') {
      flush();
      if (c == ':') {
        out += ':';
        first = true;
      }
    } else {
      current += c;
    }
  }
  flush();
  return out;
}

std::string decorationLayoutAtStart(std::string_view layout) {
  auto items = [](std::string_view part) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start <= part.size()) {
      std::size_t end = part.find(',', start);
      if (end == std::string_view::npos) end = part.size();
      if (end > start) out.emplace_back(part.substr(start, end - start));
      start = end + 1;
    }
    return out;
  };
  std::size_t colon = layout.find(':');
  auto leading = items(layout.substr(0, colon));
  auto trailing = colon == std::string_view::npos ? std::vector<std::string>{} : items(layout.substr(colon + 1));
  // The outermost trailing control (close, usually) becomes the outermost
  // leading one.
  std::vector<std::string> all(trailing.rbegin(), trailing.rend());
  all.insert(all.end(), leading.begin(), leading.end());
  std::string out;
  for (const auto& item : all) out += (out.empty() ? "" : ",") + item;
  return out + ":";
}

constexpr const char* itemKey = "wendaro-toolbar-item";

GtkWidget* makeItemButton(const std::shared_ptr<NSToolbarItem>& item, bool selectable) {
  GtkWidget* button = selectable ? gtk_toggle_button_new() : gtk_button_new();
  g_object_set_data_full(G_OBJECT(button), itemKey, new std::weak_ptr<NSToolbarItem>(item),
                         +[](gpointer p) { delete static_cast<std::weak_ptr<NSToolbarItem>*>(p); });
  // GTK has toggled the button by now; the model's selection decides which
  // one stays active.
  g_signal_connect(button, "clicked", G_CALLBACK(+[](GtkButton* b, gpointer) {
                     auto* weak = static_cast<std::weak_ptr<NSToolbarItem>*>(g_object_get_data(G_OBJECT(b), itemKey));
                     auto it = weak ? weak->lock() : nullptr;
                     if (!it || !it->isEnabled()) return;
                     if (GTK_IS_TOGGLE_BUTTON(b)) {
                       if (auto toolbar = it->toolbar()) toolbar->setSelectedItemIdentifier(it->itemIdentifier());
                     }
                     if (it->action()) NSApplication::shared()->sendAction(*it->action(), it->target(), it);
                   }),
                   nullptr);
  return button;
}

// The layout of a holder of one child: as wide as the child's minimum width,
// as high as it asks; the child gets the whole holder.
void measureAtMinimumWidth(GtkWidget* holder, GtkOrientation orientation, int forSize, int* minimum, int* natural,
                           int* minimumBaseline, int* naturalBaseline) {
  *minimum = *natural = 0;
  *minimumBaseline = *naturalBaseline = -1;
  GtkWidget* child = gtk_widget_get_first_child(holder);
  if (!child || !gtk_widget_get_visible(child)) return;
  gtk_widget_measure(child, orientation, forSize, minimum, natural, nullptr, nullptr);
  if (orientation == GTK_ORIENTATION_HORIZONTAL) *natural = *minimum;
}

void allocateWhole(GtkWidget* holder, int width, int height, int baseline) {
  if (GtkWidget* child = gtk_widget_get_first_child(holder)) gtk_widget_allocate(child, width, height, baseline, nullptr);
}

// A header bar over the content shows the content through it; the title
// bar's stand-in takes no room. The theme pulls a title bar over the
// window's border with negative margins: an empty stand-in would measure
// below zero (GTK warns of it), so it has none.
void useFullSizeContentStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider,
                                  "headerbar.wendaro-transparent { background: none; border-color: transparent; "
                                  "box-shadow: none; } "
                                  ".titlebar.wendaro-titlebar-stand-in { min-height: 0; margin: 0; padding: 0; border: none; "
                                  "background: none; box-shadow: none; }",
                                  -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// GTK draws every window in the theme's one appearance. A window with an
// appearance of its own has content drawn in that appearance, over which
// its title-bar controls lie (under a transparent title bar): they take
// that appearance's colours, so they show against that content. (Inactive,
// they dim, still 3:1 against the content.)
constexpr char kOwnLightAppearance[] = "wendaro-appearance-light";
constexpr char kOwnDarkAppearance[] = "wendaro-appearance-dark";
void useOwnAppearanceStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider,
                                  "window.wendaro-appearance-light windowcontrols button { color: #2e3436; } "
                                  "window.wendaro-appearance-light windowcontrols button:backdrop { color: #6f7374; } "
                                  "window.wendaro-appearance-light windowcontrols button:hover { background-color: #d1ccc7; } "
                                  "window.wendaro-appearance-light windowcontrols button:active { background-color: #bab3ab; } "
                                  "window.wendaro-appearance-dark windowcontrols button { color: #eeeeec; } "
                                  "window.wendaro-appearance-dark windowcontrols button:backdrop { color: #a6a6a4; } "
                                  "window.wendaro-appearance-dark windowcontrols button:hover { background-color: #1b1b1b; } "
                                  "window.wendaro-appearance-dark windowcontrols button:active { background-color: #070707; } "
                                  // The focus ring too: the theme's ring colour is made for the theme's
                                  // content, and the dark one read 2.70:1 on a light window's white.
                                  "window.wendaro-appearance-light label:focus:focus-visible,"
                                  " window.wendaro-appearance-light link:focus:focus-visible,"
                                  " window.wendaro-appearance-light button:focus:focus-visible,"
                                  " window.wendaro-appearance-light .wendaro-key-focus { outline-color: mix(#3584e4, #2e3436, 0.5); } "
                                  "window.wendaro-appearance-dark label:focus:focus-visible,"
                                  " window.wendaro-appearance-dark link:focus:focus-visible,"
                                  " window.wendaro-appearance-dark button:focus:focus-visible,"
                                  " window.wendaro-appearance-dark .wendaro-key-focus { outline-color: mix(#3584e4, #eeeeec, 0.5); }",
                                  -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

// The theme's window frame and header-bar buttons in the same colours, drawn
// with plain colour nodes. Without a compositor the frame is two inset
// shadows around the whole window (a band of the base colour inside a line
// of the border colour); here each band is four strips, which GTK draws as
// colour rectangles. A header-bar button at rest has a two-tone gradient of
// a few levels and a faint shadow; here it is the gradient's middle colour.
// Both show the same to the eye and spare the renderer its shadow, blur and
// gradient programs in the window's first frame (compiled on a machine
// without a GPU). The named colours follow the light and the dark theme.
void useLightChromeStyle() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  auto band = [](const char* colour) {
    std::string rules;
    for (const char* side : {"4px 0", "-4px 0", "0 4px", "0 -4px"}) rules += std::string("inset ") + side + " @borders, ";
    for (const char* side : {"3px 0", "-3px 0", "0 3px", "0 -3px"}) {
      rules += std::string("inset ") + side + " " + colour + ", ";
    }
    return rules + "inset 0 1px @wm_borders_edge";
  };
  const std::string rules =
      "window.solid-csd { box-shadow: " + band("@theme_base_color") +
      "; } "
      "window.solid-csd:backdrop { box-shadow: " +
      band("@theme_bg_color") +
      "; } "
      "headerbar :not(windowcontrols) > button:not(.flat):not(:hover):not(:active):not(:checked):not(:disabled):not(:backdrop)"
      ":not(.suggested-action):not(.destructive-action) { background-image: "
      "image(mix(@theme_bg_color, @wm_button_hover_color_a, 0.25)); box-shadow: none; }";
  GtkCssProvider* provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, rules.c_str(), -1);
  gtk_style_context_add_provider_for_display(gdk_display_get_default(), GTK_STYLE_PROVIDER(provider),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(provider);
}

constexpr const char* keyFocusClass = "wendaro-key-focus";

// GTK's focus ring for views it does not draw one on (inside the view's
// edge, as a container clips what lies outside its children), and the
// colour of the rings GTK draws on its own controls (but on coloured
// buttons, where it is light; a toggle that is on sets its ring off from
// its fill itself).
void addKeyFocusStyle(GtkWidget* widget) {
  static bool added = false;
  if (added) return;
  added = true;
  GtkCssProvider* css = gtk_css_provider_new();
  const std::string rules =
      std::string("@define-color wendaro_focus_ring ") + kFocusRingCssColour +
      ";"
      ".wendaro-key-focus { outline: 2px solid @wendaro_focus_ring; outline-offset: -2px; border-radius: 6px; }"
      "label:focus:focus-visible, link:focus:focus-visible, checkbutton:focus:focus-visible,"
      " switch:focus:focus-visible, row:focus:focus-visible,"
      " button:not(.suggested-action):not(.destructive-action):focus:focus-visible,"
      " entry:focus-within { outline-color: @wendaro_focus_ring; }"
      // A line that is a link has its ring round its text, not on it.
      "label.wendaro-link:focus:focus-visible { outline-offset: 1px; border-radius: 3px; }";
  gtk_css_provider_load_from_data(css, rules.c_str(), -1);
  gtk_style_context_add_provider_for_display(gtk_widget_get_display(widget), GTK_STYLE_PROVIDER(css),
                                             GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  g_object_unref(css);
}

}  // namespace

WindowPeer::WindowPeer(NSWindow& window) : model_(window) {
  useLightChromeStyle();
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
  // F10 opens the window's main menu (and closes it) wherever the keyboard
  // is, as the window's other keys do: caught on its way down (a web view's
  // page would keep it).
  GtkEventController* menuKey = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(menuKey, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(menuKey),
      gtk_shortcut_new(gtk_keyval_trigger_new(GDK_KEY_F10, GdkModifierType(0)),
                       gtk_callback_action_new(
                           +[](GtkWidget*, GVariant*, gpointer data) -> gboolean {
                             auto* peer = static_cast<WindowPeer*>(data);
                             GtkWidget* button = peer->menuButton_;
                             if (!button || !gtk_widget_is_drawable(button)) return FALSE;
                             GtkPopover* menu = gtk_menu_button_get_popover(GTK_MENU_BUTTON(button));
                             if (menu && gtk_widget_get_visible(GTK_WIDGET(menu))) {
                               gtk_menu_button_popdown(GTK_MENU_BUTTON(button));
                             } else {
                               peer->mainMenuOpening();
                               gtk_menu_button_popup(GTK_MENU_BUTTON(button));
                             }
                             return TRUE;
                           },
                           this, nullptr)));
  gtk_widget_add_controller(window_, menuKey);
  // Last: GTK runs a widget's controllers from the last added, and a key the
  // routing takes (an arrow in a strip) would never reach one added before.
  followKeyboardUse();
  addKeyFocusStyle(window_);
  g_signal_connect_after(window_, "map", G_CALLBACK(+[](GtkWidget*, gpointer data) { static_cast<WindowPeer*>(data)->watchFirstFrame(); }),
                         this);
  g_signal_connect(window_, "unmap", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* peer = static_cast<WindowPeer*>(data);
                     peer->stopWatchingFirstFrame();
                     peer->paintedFirstFrame_ = false;
                   }),
                   this);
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
                     static_cast<WindowPeer*>(data)->updateKeyFocusRing();
                   }),
                   this);
  g_signal_connect(window_, "notify::focus-visible", G_CALLBACK(+[](GObject* window, GParamSpec*, gpointer data) {
                     auto* peer = static_cast<WindowPeer*>(data);
                     // GTK hides the focus a few seconds after the last key
                     // it saw; while the keyboard is in use it stays shown.
                     if (peer->usingKeyboard_ && !gtk_window_get_focus_visible(GTK_WINDOW(window))) {
                       gtk_window_set_focus_visible(GTK_WINDOW(window), TRUE);
                       return;
                     }
                     peer->updateKeyFocusRing();
                   }),
                   this);
  update();
}

WindowPeer::~WindowPeer() {
  runAfterFrameWork();
  // No frame comes any more: what waited for the first goes on.
  firstFramePainted();
  runFocusPlacement(false);
  if (ringWidget_) g_object_unref(ringWidget_);
  if (lastFocus_) g_object_unref(lastFocus_);
  if (tick_) gtk_widget_remove_tick_callback(window_, tick_);
  g_signal_handlers_disconnect_by_data(window_, this);
  gtk_window_set_child(GTK_WINDOW(window_), nullptr);
  items_.clear();
  gtk_window_destroy(GTK_WINDOW(window_));
  g_object_unref(window_);
}

void WindowPeer::windowGoing() { g_signal_handlers_disconnect_by_data(window_, this); }

void WindowPeer::update() {
  GtkWindow* window = GTK_WINDOW(window_);
  NSWindowStyleMask mask = model_.styleMask();
  gtk_window_set_title(window, model_.title().c_str());
  bool showTitle = model_.titleVisibility() == NSWindowTitleVisibility::visible;
  gtk_label_set_text(GTK_LABEL(title_), showTitle ? model_.title().c_str() : "");
  // A title bar that shows no title has no title to read.
  gtk_accessible_update_state(GTK_ACCESSIBLE(title_), GTK_ACCESSIBLE_STATE_HIDDEN,
                              showTitle && !model_.title().empty() ? FALSE : TRUE, -1);
  gtk_window_set_resizable(window, (mask & NSWindowStyleMaskResizable) != 0);
  gtk_window_set_deletable(window, (mask & NSWindowStyleMaskClosable) != 0);
  gtk_window_set_decorated(window, (mask & NSWindowStyleMaskTitled) != 0);
  bool fullSize = (mask & NSWindowStyleMaskFullSizeContentView) != 0;
  if ((mask & NSWindowStyleMaskMiniaturizable) && !fullSize) {
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header_), nullptr);
  } else {
    gchar* setting = nullptr;
    g_object_get(gtk_widget_get_settings(window_), "gtk-decoration-layout", &setting, nullptr);
    std::string layout = setting ? setting : "";
    g_free(setting);
    if (!(mask & NSWindowStyleMaskMiniaturizable)) layout = decorationLayoutWithout(layout, "minimize");
    // Over the content, the controls go to the leading corner, as on the
    // platform: the content's own buttons at the trailing corner of its top
    // strip stay free to click.
    if (fullSize) layout = decorationLayoutAtStart(layout);
    gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(header_), layout.c_str());
  }
  if (model_.showsMainMenuButton() && !menuButton_) {
    // After the toolbar's trailing items, next to the window controls.
    menuButton_ = makeMenuButton();
    gtk_menu_button_set_icon_name(GTK_MENU_BUTTON(menuButton_), "open-menu-symbolic");
    // The menu's popover is made when it first opens, not with the window:
    // the window's first frame has no use for it. GTK asks each time the
    // menu opens; later times keep the popover made.
    gtk_menu_button_set_create_popup_func(
        GTK_MENU_BUTTON(menuButton_),
        +[](GtkMenuButton* button, gpointer data) {
          if (gtk_menu_button_get_popover(button)) return;
          gtk_menu_button_set_menu_model(button, mainMenuModel());
          GtkWidget* popover = GTK_WIDGET(gtk_menu_button_get_popover(button));
          nameMenuPopover(popover, "Main Menu");
          // Its items enabled as their targets say when it opens.
          g_signal_connect(popover, "show", G_CALLBACK(+[](GtkWidget*, gpointer) { validateMainMenu(); }), nullptr);
          g_signal_connect(popover, "closed", G_CALLBACK(+[](GtkPopover*, gpointer peer) {
                             static_cast<WindowPeer*>(peer)->mainMenuClosed();
                           }),
                           data);
          // Its key equivalents act while it is open, as the window's do.
          installKeyEquivalents(popover);
        },
        this, nullptr);
    gtk_widget_set_tooltip_text(menuButton_, "Main Menu");
    nameMenuButton(menuButton_, "Main Menu");
    // The window's primary menu: F10 opens it, as in the desktop's programs.
    gtk_menu_button_set_primary(GTK_MENU_BUTTON(menuButton_), TRUE);
    if (fullSize) {
      // With the window controls, in the leading corner.
      gtk_header_bar_pack_start(GTK_HEADER_BAR(header_), menuButton_);
    } else {
      gtk_header_bar_pack_end(GTK_HEADER_BAR(header_), menuButton_);
      gtk_box_reorder_child_after(GTK_BOX(gtk_widget_get_parent(menuButton_)), menuButton_, endBox_);
    }
  } else if (!model_.showsMainMenuButton() && menuButton_) {
    gtk_header_bar_remove(GTK_HEADER_BAR(header_), menuButton_);
    menuButton_ = nullptr;
  }
  if (model_.titlebarAppearsTransparent()) {
    gtk_widget_add_css_class(header_, "flat");
  } else {
    gtk_widget_remove_css_class(header_, "flat");
  }
  // Content under the title bar: the header bar lies over the content's
  // top, transparent when the title bar is, with the window controls at
  // its start.
  setFullSizeContent((mask & NSWindowStyleMaskFullSizeContentView) != 0);
  if (overlay_ && model_.titlebarAppearsTransparent()) {
    useFullSizeContentStyle();
    gtk_widget_add_css_class(header_, "wendaro-transparent");
  } else {
    gtk_widget_remove_css_class(header_, "wendaro-transparent");
  }
  auto own = model_.appearance();
  const char* ownClass = !own ? nullptr : own->isDarkName() ? kOwnDarkAppearance : kOwnLightAppearance;
  for (const char* cls : {kOwnLightAppearance, kOwnDarkAppearance}) {
    if (cls != ownClass) gtk_widget_remove_css_class(window_, cls);
  }
  if (ownClass) {
    useOwnAppearanceStyle();
    gtk_widget_add_css_class(window_, ownClass);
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

GtkWidget* WindowPeer::contentWidget() const {
  return overlay_ ? gtk_overlay_get_child(GTK_OVERLAY(overlay_)) : gtk_window_get_child(GTK_WINDOW(window_));
}

void WindowPeer::setContent(ViewPeer* content) {
  GtkWidget* widget = content ? content->widget() : nullptr;
  if (overlay_) {
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), widget);
  } else {
    gtk_window_set_child(GTK_WINDOW(window_), widget);
  }
  minimum_.reset();
}


void WindowPeer::setFullSizeContent(bool on) {
  if (on == (overlay_ != nullptr)) return;
  GtkWidget* content = contentWidget();
  if (content) g_object_ref(content);
  g_object_ref(header_);
  if (on) {
    gtk_window_set_child(GTK_WINDOW(window_), nullptr);
    titlebarStandIn_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    useFullSizeContentStyle();
    gtk_widget_add_css_class(titlebarStandIn_, "wendaro-titlebar-stand-in");
    gtk_window_set_titlebar(GTK_WINDOW(window_), titlebarStandIn_);
    overlay_ = gtk_overlay_new();
    // Only a holder: no name (GTK would give it its type's).
    gtk_accessible_update_property(GTK_ACCESSIBLE(overlay_), GTK_ACCESSIBLE_PROPERTY_LABEL, "", -1);
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), content);
    // Only as wide as its items and window controls, at the leading
    // corner: a header bar takes every click in its area, and the content
    // beside it (a button in the content's top strip) must get its own
    // clicks, as it does under a transparent title bar. A header bar asks
    // for twice its wider side (to centre its title): its holder gives it
    // only what its items need.
    headerHolder_ = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
    gtk_widget_set_layout_manager(headerHolder_, gtk_custom_layout_new(nullptr, measureAtMinimumWidth, allocateWhole));
    gtk_widget_set_valign(headerHolder_, GTK_ALIGN_START);
    gtk_widget_set_halign(headerHolder_, GTK_ALIGN_START);
    gtk_box_append(GTK_BOX(headerHolder_), header_);
    gtk_overlay_add_overlay(GTK_OVERLAY(overlay_), headerHolder_);
    gtk_window_set_child(GTK_WINDOW(window_), overlay_);
  } else {
    gtk_overlay_set_child(GTK_OVERLAY(overlay_), nullptr);
    gtk_box_remove(GTK_BOX(headerHolder_), header_);
    gtk_overlay_remove_overlay(GTK_OVERLAY(overlay_), headerHolder_);
    headerHolder_ = nullptr;
    gtk_window_set_child(GTK_WINDOW(window_), content);
    overlay_ = nullptr;
    titlebarStandIn_ = nullptr;
    gtk_window_set_titlebar(GTK_WINDOW(window_), header_);
  }
  g_object_unref(header_);
  if (content) g_object_unref(content);
  // The chrome around the content is measured again.
  chrome_.reset();
  minimum_.reset();
}

void WindowPeer::setContentSize(NSSize size) {
  if (allocating_) {
    // GTK takes a new size only outside its allocation.
    contentSizeDue_ = true;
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

namespace {
// AppKit's screen coordinates run up from the bottom; X11's down from the top.
double flippedY(double y, double height) {
  return WindowPeer::screenFrame().value_or(NSMakeRect(0, 0, 1440, 900)).size.height - y - height;
}
}  // namespace

namespace {
// Whether the last press the program saw, in any of its windows, was a key
// that moves or acts (or a click): a window opened by the keyboard (About
// from the main menu) shows its focus ring at once, as GTK shows it in the
// window the keys were typed in.
bool& keyboardInUse() {
  static bool inUse = false;
  return inUse;
}
}  // namespace

void WindowPeer::present() {
  // The first responder's widget has the focus before GTK picks one.
  firstResponderChanged();
  bool placed = gtk_widget_get_mapped(window_);
  if (!placed && keyboardInUse()) {
    usingKeyboard_ = true;
    gtk_window_set_focus_visible(GTK_WINDOW(window_), TRUE);
  }
  gtk_window_present(GTK_WINDOW(window_));
  if (!placed && model_.placesAtFrameOrigin()) {
    NSRect frame = model_.frame();
    x11MoveWindow(window_, ScreenPoint{static_cast<int>(std::lround(frame.origin.x)),
                                       static_cast<int>(std::lround(flippedY(frame.origin.y, frame.size.height)))});
  }
}

std::optional<NSPoint> WindowPeer::screenOrigin() const {
  auto topLeft = x11WindowTopLeft(window_);
  if (!topLeft) return std::nullopt;
  return NSPoint{static_cast<double>(topLeft->x), flippedY(topLeft->y, model_.frame().size.height)};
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

void WindowPeer::afterNextFrame(std::function<void()> work) {
  afterFrame_.push_back(std::move(work));
  if (afterPaint_ || afterFrameTimeout_) return;
  if (GdkFrameClock* clock = gtk_widget_get_mapped(window_) ? gtk_widget_get_frame_clock(window_) : nullptr) {
    afterPaintClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
    afterPaint_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](WindowPeer* peer) { peer->runAfterFrameWork(); }),
                                           this);
    gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_AFTER_PAINT);
  }
  // A hidden window paints nothing: the work does not wait for it forever.
  afterFrameTimeout_ = g_timeout_add(250, +[](gpointer data) -> gboolean {
    auto* peer = static_cast<WindowPeer*>(data);
    peer->afterFrameTimeout_ = 0;
    peer->runAfterFrameWork();
    return G_SOURCE_REMOVE;
  }, this);
}

namespace {

// Runs the work from the main loop, once GTK's frame is done: never inside
// it. Ahead of GTK's redraws: a window that animates on a busy machine
// draws frame after frame, and work queued behind them would never run.
void runFromMainLoop(std::vector<std::function<void()>> work) {
  if (work.empty()) return;
  using Work = std::vector<std::function<void()>>;
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        for (auto& each : *static_cast<Work*>(data)) each();
        return G_SOURCE_REMOVE;
      },
      new Work(std::move(work)), +[](gpointer data) { delete static_cast<Work*>(data); });
}

}  // namespace

void WindowPeer::runAfterFrameWork() {
  if (afterPaint_) g_signal_handler_disconnect(afterPaintClock_, afterPaint_);
  if (afterPaintClock_) g_object_unref(afterPaintClock_);
  afterPaint_ = 0;
  afterPaintClock_ = nullptr;
  if (afterFrameTimeout_) g_source_remove(afterFrameTimeout_);
  afterFrameTimeout_ = 0;
  runFromMainLoop(std::exchange(afterFrame_, {}));
}

void WindowPeer::afterFirstFrame(std::function<void()> work) {
  if (paintedFirstFrame_) {
    work();
    return;
  }
  afterFirstFrame_.push_back(std::move(work));
}

void WindowPeer::watchFirstFrame() {
  stopWatchingFirstFrame();
  paintedFirstFrame_ = false;
  GdkFrameClock* clock = gtk_widget_get_frame_clock(window_);
  if (!clock) return;
  firstPaintClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
  firstPaint_ = g_signal_connect_swapped(clock, "after-paint", G_CALLBACK(+[](WindowPeer* peer) { peer->firstFramePainted(); }), this);
}

void WindowPeer::stopWatchingFirstFrame() {
  if (firstPaint_) g_signal_handler_disconnect(firstPaintClock_, firstPaint_);
  if (firstPaintClock_) g_object_unref(firstPaintClock_);
  firstPaint_ = 0;
  firstPaintClock_ = nullptr;
}

void WindowPeer::firstFramePainted() {
  stopWatchingFirstFrame();
  paintedFirstFrame_ = true;
  runFromMainLoop(std::exchange(afterFirstFrame_, {}));
}

void WindowPeer::runLayout() {
  if (std::exchange(contentSizeDue_, false)) setContentSize(model_.frame().size);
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
        contentSizeDue_ = true;
        queueLayout();
        size = model_.frame().size;
      }
    }
  }
  bool layoutDue = tick_ != 0 && !contentSizeDue_;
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

// The view is the element that holds the keyboard focus for the first
// responder (a strip's current item for the strip).
bool holdsFocusFor(const NSView* view, const std::shared_ptr<NSView>& responder) {
  return view && responder && view->isKeyFocusElement() && view->isDescendantOf(*responder);
}

// The shown element that holds the keyboard focus for the view (a
// collection's current item), or null.
GtkWidget* keyFocusElementWidget(NSView& view) {
  auto element = view.keyFocusElementView();
  if (!element || !element->isKeyFocusElement() || !element->peer() || !element->isDescendantOf(view)) return nullptr;
  GtkWidget* widget = element->peer()->widget();
  return gtk_widget_get_mapped(widget) ? widget : nullptr;
}

// The shown popover (an open menu) the widget lies in, or null.
GtkWidget* openPopoverHolding(GtkWidget* widget) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_POPOVER(widget) && gtk_widget_get_visible(widget)) return widget;
  }
  return nullptr;
}

}  // namespace

void WindowPeer::firstResponderChanged() {
  if (syncingFocus_) return;
  placeFocus();
  revealKeyFocus();
}

void WindowPeer::placeFocus() {
  if (syncingFocus_) return;
  syncingFocus_ = true;
  auto view = std::dynamic_pointer_cast<NSView>(model_.firstResponder());
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  // An open menu keeps the keyboard until it closes, whatever moves below
  // it meanwhile (the window becomes key again as a context menu opens, and
  // a table's selected row would take the focus back): the keyboard comes
  // back to the first responder as the menu closes. A view inside the
  // popover itself takes it.
  if (GtkWidget* menu = openPopoverHolding(focus)) {
    GtkWidget* target = view && view->peer() ? view->peer()->widget() : controllerViewWidget();
    if (!target || !gtk_widget_is_ancestor(target, menu)) {
      syncingFocus_ = false;
      return;
    }
  }
  if (view && view->peer()) {
    GtkWidget* element = keyFocusElementWidget(*view);
    bool holds = element ? focus == element : focus && viewHolding(focus) == view.get();
    if (!holds && !(element && gtk_widget_grab_focus(element))) {
      if (!focus || viewHolding(focus) != view.get()) gtk_widget_grab_focus(view->peer()->widget());
    }
  } else if (GtkWidget* page = controllerViewWidget()) {
    // A controller has the keyboard (a page just opened): the first control
    // of its view holds it for it, as GTK moves the keyboard into a page it
    // shows, so there is a focused object from the start. The controller
    // stays first responder until the keyboard moves on. A page not laid
    // out yet (the order of its controls is their places) gets it after
    // the next frame.
    bool inside = focus && (focus == page || gtk_widget_is_ancestor(focus, page));
    if (!inside && gtk_widget_get_width(page) > 0 && gtk_widget_get_height(page) > 0) {
      if (!gtk_widget_child_focus(page, GTK_DIR_TAB_FORWARD)) releaseContentFocus(focus);
    } else if (!inside) {
      releaseContentFocus(focus);
      placeFocusAfterNextFrame();
    }
  } else {
    // No view has the keyboard.
    releaseContentFocus(focus);
  }
  syncingFocus_ = false;
}

void WindowPeer::mainMenuOpening() {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  keyboardInContentAtMenu_ = focus && menuButton_ && focus != menuButton_ && !gtk_widget_is_ancestor(focus, menuButton_);
}

void WindowPeer::mainMenuClosed() {
  // GTK gives the keyboard to the menu button once the menu has gone; when
  // it was elsewhere (F10 from a page), it goes back there, to the first
  // responder.
  if (!std::exchange(keyboardInContentAtMenu_, false)) return;
  std::weak_ptr<NSWindow> weak = model_.sharedAs<NSWindow>();
  model_.afterNextFrame([weak] {
    auto window = weak.lock();
    WindowPeer* peer = window ? window->peer() : nullptr;
    if (!peer || !peer->menuButton_) return;
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(peer->window_));
    if (!focus || focus == peer->menuButton_ || gtk_widget_is_ancestor(focus, peer->menuButton_)) peer->firstResponderChanged();
  });
}

void WindowPeer::placeFocusAfterNextFrame() {
  if (focusPlacementDue_) return;
  focusPlacementDue_ = true;
  std::weak_ptr<NSWindow> weak = model_.sharedAs<NSWindow>();
  model_.afterNextFrame([weak] {
    auto window = weak.lock();
    if (!window || !window->peer()) return;
    window->peer()->focusPlacementDue_ = false;
    window->peer()->placeFocus();
  });
}

void WindowPeer::releaseContentFocus(GtkWidget* focus) {
  // The content lets go of the keyboard; a widget outside the content (in
  // the header bar) keeps it.
  auto content = model_.contentView();
  if (NSView* holder = focus ? viewHolding(focus) : nullptr; holder && content && holder->isDescendantOf(*content)) {
    gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
  }
}

GtkWidget* WindowPeer::controllerViewWidget() const {
  auto controller = std::dynamic_pointer_cast<NSViewController>(model_.firstResponder());
  if (!controller || !controller->isViewLoaded()) return nullptr;
  auto view = controller->view();
  if (view->window().get() != &model_ || !view->peer()) return nullptr;
  GtkWidget* widget = view->peer()->widget();
  return gtk_widget_get_mapped(widget) ? widget : nullptr;
}

namespace {

// The widget lies in a popover that is not shown.
bool inClosedPopover(GtkWidget* widget) {
  for (; widget; widget = gtk_widget_get_parent(widget)) {
    if (GTK_IS_POPOVER(widget) && !gtk_widget_get_visible(widget)) return true;
  }
  return false;
}

}  // namespace

void WindowPeer::followKeyboardUse() {
  // Caught on their way down, before the routing of the events takes them.
  GtkEventController* input = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(input, GTK_PHASE_CAPTURE);
  g_signal_connect(input, "event", G_CALLBACK(+[](GtkEventControllerLegacy*, GdkEvent* event, gpointer data) -> gboolean {
                     auto* peer = static_cast<WindowPeer*>(data);
                     switch (gdk_event_get_event_type(event)) {
                       case GDK_KEY_PRESS:
                         // A key that moves or acts, not a shortcut.
                         if (!gdk_key_event_is_modifier(event) &&
                             !(gdk_event_get_modifier_state(event) & (GDK_CONTROL_MASK | GDK_ALT_MASK))) {
                           peer->usingKeyboard_ = true;
                           keyboardInUse() = true;
                           gtk_window_set_focus_visible(GTK_WINDOW(peer->window_), TRUE);
                         }
                         break;
                       case GDK_BUTTON_PRESS:
                       case GDK_TOUCH_BEGIN:
                         peer->usingKeyboard_ = false;
                         keyboardInUse() = false;
                         gtk_window_set_focus_visible(GTK_WINDOW(peer->window_), FALSE);
                         break;
                       default:
                         break;
                     }
                     return FALSE;
                   }),
                   this);
  gtk_widget_add_controller(window_, input);
}

bool WindowPeer::moveKeyFocusInto(NSView& view, bool backwards) {
  if (!view.peer() || view.window().get() != &model_) return false;
  GtkWidget* widget = view.peer()->widget();
  if (!gtk_widget_get_mapped(widget)) return false;
  return gtk_widget_child_focus(widget, backwards ? GTK_DIR_TAB_BACKWARD : GTK_DIR_TAB_FORWARD);
}

void WindowPeer::keyFocusElementChanged(bool byKeys) {
  if (!byKeys && placeFocusInNextUpdate()) return;
  runFocusPlacement(false);
  placeFocus();
  updateKeyFocusRing();
  if (byKeys) revealKeyFocus();
}

bool WindowPeer::placeFocusInNextUpdate() {
  // A focus that moves changes the state of every widget around it, which
  // GTK restyles. GTK restyles in the update phase, after the tick
  // callbacks; a restyle asked for outside a frame runs a tick callback of
  // the window there first, which asks for one more update phase: a second,
  // empty frame follows the one that shows the change, and the next change
  // waits for its pacing. Moved in the update phase, once the window's tick
  // callbacks ran, the focus is restyled in that phase (the tick callback
  // it adds comes too late for this frame and goes with the restyle), and
  // no frame follows.
  if (focusUpdate_) return true;
  GdkFrameClock* clock = gtk_widget_get_mapped(window_) ? gtk_widget_get_frame_clock(window_) : nullptr;
  if (!clock) return false;
  // Only while the pointer is in use, and from an element of the first
  // responder still shown: keys typed meanwhile reach the responder the
  // focus is with, and keys typed one after the other (a row deleted,
  // then Ctrl+Z) find it moved at once.
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  if (usingKeyboard_ || !focus || !gtk_widget_get_mapped(focus) ||
      !holdsFocusFor(viewHolding(focus), std::dynamic_pointer_cast<NSView>(model_.firstResponder()))) {
    return false;
  }
  // The window's tick callbacks run from a handler connected with the
  // first of them: with one queued now, it runs before this one.
  queueLayout();
  focusUpdateClock_ = GDK_FRAME_CLOCK(g_object_ref(clock));
  focusUpdate_ = g_signal_connect_swapped(clock, "update", G_CALLBACK(+[](WindowPeer* peer) { peer->runFocusPlacement(true); }),
                                          this);
  gdk_frame_clock_request_phase(clock, GDK_FRAME_CLOCK_PHASE_UPDATE);
  // A window that stops painting still gets its focus.
  focusUpdateTimeout_ = g_timeout_add(250, +[](gpointer data) -> gboolean {
    auto* peer = static_cast<WindowPeer*>(data);
    peer->focusUpdateTimeout_ = 0;
    peer->runFocusPlacement(true);
    return G_SOURCE_REMOVE;
  }, this);
  return true;
}

void WindowPeer::runFocusPlacement(bool place) {
  if (!focusUpdate_) return;
  g_signal_handler_disconnect(focusUpdateClock_, focusUpdate_);
  g_object_unref(focusUpdateClock_);
  focusUpdate_ = 0;
  focusUpdateClock_ = nullptr;
  if (focusUpdateTimeout_) g_source_remove(focusUpdateTimeout_);
  focusUpdateTimeout_ = 0;
  if (!place) return;
  placeFocus();
  updateKeyFocusRing();
}

void WindowPeer::revealKeyFocus() {
  if (!gtk_window_get_focus_visible(GTK_WINDOW(window_))) return;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  NSView* holder = viewHolding(focus);
  auto content = model_.contentView();
  if (!holder || !content || !holder->isDescendantOf(*content)) return;
  std::shared_ptr<NSView> shown = holder->sharedAs<NSView>();
  auto current = std::dynamic_pointer_cast<NSView>(model_.firstResponder());
  if (current && (holder == current.get() || holdsFocusFor(holder, current))) shown = current->keyFocusRingView();
  // A scrolled document as a whole (a strip without its current item in
  // view) is in sight with its scroll view.
  if (auto clip = std::dynamic_pointer_cast<NSClipView>(shown->superview()); clip && clip->documentView() == shown) {
    if (auto scroll = clip->superview()) shown = scroll;
  }
  shown->scrollRectToVisible(shown->bounds());
}

void WindowPeer::focusWidgetChanged() {
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  // A selection left behind in a text the keyboard left goes (a menu of
  // the text's own, which lies inside it, keeps it).
  if (lastFocus_ && lastFocus_ != focus) {
    if (GTK_IS_LABEL(lastFocus_) && gtk_label_get_selectable(GTK_LABEL(lastFocus_)) &&
        !(focus && gtk_widget_is_ancestor(focus, lastFocus_))) {
      gtk_label_select_region(GTK_LABEL(lastFocus_), 0, 0);
    }
    g_object_unref(lastFocus_);
    lastFocus_ = nullptr;
  }
  if (focus && !lastFocus_) lastFocus_ = GTK_WIDGET(g_object_ref(focus));
  if (syncingFocus_) return;
  if (focus && inClosedPopover(focus)) {
    // GTK moves the focus out of a closing menu one hidden part at a time:
    // a submenu's page that closed with the menu leaves it in the menu's
    // own scrolled window, hidden with the menu, where keys reach nothing.
    // The keyboard goes back to the first responder, where it was before
    // the menu opened, or to the window.
    auto view = std::dynamic_pointer_cast<NSView>(model_.firstResponder());
    syncingFocus_ = true;
    if (view && view->peer() && gtk_widget_get_mapped(view->peer()->widget())) {
      // To the element that holds it for the view (a table's selected row),
      // where it has one.
      GtkWidget* element = keyFocusElementWidget(*view);
      if (!element || !gtk_widget_grab_focus(element)) gtk_widget_grab_focus(view->peer()->widget());
    } else {
      gtk_window_set_focus(GTK_WINDOW(window_), nullptr);
    }
    syncingFocus_ = false;
    return;
  }
  NSView* view = viewHolding(focus);
  auto content = model_.contentView();
  // Widgets outside the content (the header bar, toolbar items) leave the
  // first responder where it is.
  if (focus && (!view || !content || !view->isDescendantOf(*content))) return;
  std::shared_ptr<NSResponder> responder;
  if (view && view->acceptsFirstResponder()) responder = view->sharedAs<NSResponder>();
  if (holdsFocusFor(view, std::dynamic_pointer_cast<NSView>(model_.firstResponder()))) return;
  if (responder == model_.firstResponder()) {
    revealKeyFocus();
    return;
  }
  syncingFocus_ = true;
  bool taken = model_.makeFirstResponder(responder);
  syncingFocus_ = false;
  // A first responder that would not resign takes the focus back; one
  // that took it and has an element hands it to that.
  auto now = std::dynamic_pointer_cast<NSView>(model_.firstResponder());
  if (!taken || (now && keyFocusElementWidget(*now))) {
    firstResponderChanged();
  } else {
    revealKeyFocus();
  }
}

void WindowPeer::updateKeyFocusRing() {
  GtkWidget* ring = nullptr;
  GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(window_));
  NSView* view = focus ? ViewPeer::viewOfWidget(focus) : nullptr;
  // An element holding the focus for the first responder: the responder
  // places the ring.
  if (auto current = std::dynamic_pointer_cast<NSView>(model_.firstResponder()); holdsFocusFor(view, current)) {
    view = current.get();
  }
  // GTK's own controls draw their rings themselves.
  if (view && view->peer() && !view->peer()->drawsOwnFocusRing() && gtk_window_get_focus_visible(GTK_WINDOW(window_))) {
    auto target = view->keyFocusRingView();
    if (target && target->peer()) ring = target->peer()->widget();
  }
  if (ring == ringWidget_) return;
  if (ringWidget_) {
    gtk_widget_remove_css_class(ringWidget_, keyFocusClass);
    g_object_unref(ringWidget_);
  }
  ringWidget_ = ring;
  if (ring) {
    g_object_ref(ring);
    gtk_widget_add_css_class(ring, keyFocusClass);
  }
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
      slot->selectable = !slot->flexible && toolbar->isSelectableItemIdentifier(item->itemIdentifier());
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
  // The selectable items' buttons form one group.
  GtkToggleButton* group = nullptr;
  for (const auto& slot : items_) {
    if (!slot->selectable || !GTK_IS_TOGGLE_BUTTON(slot->widget)) continue;
    gtk_toggle_button_set_group(GTK_TOGGLE_BUTTON(slot->widget), group);
    if (!group) group = GTK_TOGGLE_BUTTON(slot->widget);
  }
  toolbarSelectionChanged();
}

void WindowPeer::toolbarSelectionChanged() {
  auto toolbar = model_.toolbar();
  std::optional<std::string> selected = toolbar ? toolbar->selectedItemIdentifier() : std::nullopt;
  // Off first, so a group never has two active buttons on the way.
  for (int pass = 0; pass < 2; ++pass) {
    for (const auto& slot : items_) {
      if (!slot->selectable || !GTK_IS_TOGGLE_BUTTON(slot->widget)) continue;
      auto item = slot->item.lock();
      bool active = item && selected && *selected == item->itemIdentifier();
      if (active == (pass == 1)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(slot->widget), active);
    }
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
    if (!slot.widget || !slot.hosted.expired() || !GTK_IS_BUTTON(slot.widget) ||
        GTK_IS_TOGGLE_BUTTON(slot.widget) != slot.selectable) {
      slot.hosted.reset();
      slot.shownImage.reset();
      slot.setWidget(makeItemButton(item, slot.selectable));
    }
    GtkButton* button = GTK_BUTTON(slot.widget);
    const char* label = gtk_button_get_label(button);
    // Every image, a theme icon too, is shown through its paintable.
    auto image = item->image();
    if (image && slot.shownImage == image) {
      // Already shown.
    } else if (GtkWidget* child = image ? imageWidgetForImage(image) : nullptr) {
      gtk_button_set_child(button, child);
      slot.shownImage = image;
    } else if (slot.shownImage || !label || item->label() != label) {
      slot.shownImage.reset();
      gtk_button_set_label(button, item->label().c_str());
    }
  }
  setWidgetToolTip(slot.widget, item->toolTip());
  gtk_widget_set_sensitive(slot.widget, item->isEnabled());
  if (GTK_IS_BUTTON(slot.widget) && slot.hosted.expired()) {
    // An item's button is named by the item's label, as its picture shows it.
    setAccessibleLabel(slot.widget, item->label(), item->toolTip());
    quietButtonChild(slot.widget);
  }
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

// The header bar of a shown window: the toolbar's selectable items as one
// group of toggle buttons that follows the selected identifier, item images
// through their paintables, the minimise button only for windows that can
// be miniaturised, and a full-size content that gets the clicks beside the
// header bar's controls; a hidden view added anew stays off screen; a shown
// window whose last owner lets it go without closing it ends quietly; a
// split view's divider is one colour node of the window's appearance; the
// window's frame and a header-bar button at rest show the theme's colours
// without shadows or gradients.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "Platform/AppKit/Containers/NSSplitView.h"
#include "Platform/AppKit/NSAppearance.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/NSToolbar.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Peers/SplitViewPeer.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

// Offers "a", "b" (selectable) and "plain"; counts the actions it hears.
class ChromeToolbarOwner : public NSObject, public NSToolbarDelegate {
 public:
  std::vector<std::string> heard;
  std::vector<std::string> toolbarDefaultItemIdentifiers(const std::shared_ptr<NSToolbar>&) override {
    return {"a", "b", "plain"};
  }
  std::vector<std::string> toolbarSelectableItemIdentifiers(const std::shared_ptr<NSToolbar>&) override {
    return {"a", "b"};
  }
  std::shared_ptr<NSToolbarItem> toolbar_itemForItemIdentifier_willBeInsertedIntoToolbar(
      const std::shared_ptr<NSToolbar>&, const std::string& identifier, bool) override {
    auto item = make<NSToolbarItem>(identifier);
    item->setLabel(identifier);
    item->setTarget(sharedAs<NSObject>());
    item->setAction("pick:");
    if (identifier == "b") item->setImage(NSImage::withIconName("edit-find-symbolic"));
    return item;
  }
  bool respondsToSelector(std::string_view s) const override { return s == "pick:"; }
  bool performAction(std::string_view s, const std::shared_ptr<NSObject>& sender) override {
    if (s != "pick:") return false;
    auto item = std::dynamic_pointer_cast<NSToolbarItem>(sender);
    heard.push_back(item ? item->itemIdentifier() : "?");
    return true;
  }
};

std::shared_ptr<NSWindow> makeChromeWindow(NSWindowStyleMask mask) {
  return make<NSWindow>(NSMakeRect(0, 0, 320, 120), mask, NSBackingStoreType::buffered, true);
}

}  // namespace

TEST(WindowChromeUi, SelectableToolbarItemsAreOneToggleGroup) {
  ASSERT_TRUE(gtk_init_check());
  auto owner = make<ChromeToolbarOwner>();
  auto toolbar = make<NSToolbar>("chrome");
  toolbar->setDelegate(owner);
  auto window = makeChromeWindow(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
  window->setToolbar(toolbar);
  window->makeKeyAndOrderFront(nullptr);
  spinMainLoopFor(std::chrono::milliseconds(30));
  ASSERT_NE(window->peer(), nullptr);
  auto widget = [&](const std::string& id) -> GtkWidget* {
    for (const auto& item : toolbar->items()) {
      if (item->itemIdentifier() == id) return window->peer()->toolbarItemWidget(*item);
    }
    return nullptr;
  };
  auto active = [&](const std::string& id) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(widget(id))) != 0; };
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(widget("a")));
  ASSERT_TRUE(GTK_IS_TOGGLE_BUTTON(widget("b")));
  EXPECT_FALSE(GTK_IS_TOGGLE_BUTTON(widget("plain"))) << "an item that is not selectable stays a plain button";
  EXPECT_FALSE(active("a") || active("b")) << "nothing is selected at first";

  // Selecting in code moves the active button and sends no action.
  toolbar->setSelectedItemIdentifier("b");
  EXPECT_TRUE(active("b"));
  EXPECT_FALSE(active("a"));
  EXPECT_TRUE(owner->heard.empty());

  // A click selects its item, then the item sends its action; a click on
  // the selected item keeps it selected and still sends the action.
  g_signal_emit_by_name(widget("a"), "clicked");
  EXPECT_EQ(toolbar->selectedItemIdentifier(), "a");
  EXPECT_TRUE(active("a"));
  EXPECT_FALSE(active("b"));
  g_signal_emit_by_name(widget("a"), "clicked");
  EXPECT_TRUE(active("a")) << "the active button of the group stays on";
  EXPECT_EQ(owner->heard, (std::vector<std::string>{"a", "a"}));

  // An identifier that names no item leaves every button off.
  toolbar->setSelectedItemIdentifier("elsewhere");
  EXPECT_FALSE(active("a") || active("b"));

  // The image is drawn by its paintable, not handed to GTK by icon name.
  GtkWidget* child = gtk_button_get_child(GTK_BUTTON(widget("b")));
  ASSERT_TRUE(GTK_IS_IMAGE(child));
  EXPECT_EQ(gtk_image_get_storage_type(GTK_IMAGE(child)), GTK_IMAGE_PAINTABLE);
  window->close();
  spinMainLoopFor(std::chrono::milliseconds(20));
}

// Without the miniaturizable flag the header bar leaves out the minimise
// button, whatever the desktop's layout; with it the desktop's layout holds.
// The level is the model's: a modal-panel level window is presented as any.
TEST(WindowChromeUi, OnlyMiniaturizableWindowsOfferMinimize) {
  ASSERT_TRUE(gtk_init_check());
  GtkSettings* settings = gtk_settings_get_default();
  gchar* saved = nullptr;
  g_object_get(settings, "gtk-decoration-layout", &saved, nullptr);
  struct {
    const char* desktop;
    const char* without;
  } layouts[] = {
      {"icon:minimize,maximize,close", "icon:maximize,close"},
      {"minimize,close:menu", "close:menu"},
      {":minimize", ":"},
  };
  auto window = makeChromeWindow(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskResizable);
  window->setLevel(NSModalPanelWindowLevel);
  window->orderFront(nullptr);
  ASSERT_NE(window->peer(), nullptr);
  EXPECT_TRUE(gtk_widget_get_visible(window->peer()->widget()));
  GtkHeaderBar* header = GTK_HEADER_BAR(gtk_window_get_titlebar(GTK_WINDOW(window->peer()->widget())));
  for (const auto& layout : layouts) {
    SCOPED_TRACE(layout.desktop);
    g_object_set(settings, "gtk-decoration-layout", layout.desktop, nullptr);
    window->setStyleMask(window->styleMask());
    const char* shown = gtk_header_bar_get_decoration_layout(header);
    EXPECT_STREQ(shown ? shown : "(desktop's)", layout.without);
  }
  window->setStyleMask(window->styleMask() | NSWindowStyleMaskMiniaturizable);
  EXPECT_EQ(gtk_header_bar_get_decoration_layout(header), nullptr) << "the desktop's layout, minimise included";
  EXPECT_EQ(window->level(), NSModalPanelWindowLevel);
  g_object_set(settings, "gtk-decoration-layout", saved, nullptr);
  g_free(saved);
  window->close();
  spinMainLoopFor(std::chrono::milliseconds(20));
}

TEST(WindowChromeUi, AFullSizeContentGetsTheClicksBesideTheControls) {
  ASSERT_TRUE(gtk_init_check());
  auto window = makeChromeWindow(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskResizable |
                                 NSWindowStyleMaskFullSizeContentView);
  window->setTitleVisibility(NSWindowTitleVisibility::hidden);
  window->setTitlebarAppearsTransparent(true);
  auto content = make<NSView>(NSMakeRect(0, 0, 320, 120));
  window->setContentView(content);
  // At the trailing corner: the window controls are at the leading one.
  auto button = make<NSButton>(NSMakeRect(272, 90, 40, 24));
  content->addSubview(button);
  window->orderFront(nullptr);
  ASSERT_NE(button->peer(), nullptr);
  GtkWidget* gtkWindow = window->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(button->peer()->widget()) && gtk_widget_get_width(button->peer()->widget()) > 0; }));
  // The button lies in the top strip, under the header bar's height.
  graphene_point_t centre = GRAPHENE_POINT_INIT(20, 12), in;
  ASSERT_TRUE(gtk_widget_compute_point(button->peer()->widget(), gtkWindow, &centre, &in));
  GtkWidget* picked = gtk_widget_pick(gtkWindow, in.x, in.y, GTK_PICK_DEFAULT);
  ASSERT_NE(picked, nullptr);
  EXPECT_TRUE(picked == button->peer()->widget() || gtk_widget_is_ancestor(picked, button->peer()->widget()))
      << G_OBJECT_TYPE_NAME(picked);
  // The window controls are in the leading corner.
  graphene_point_t corner = GRAPHENE_POINT_INIT(6, 6), cornerIn;
  ASSERT_TRUE(gtk_widget_compute_point(content->peer()->widget(), gtkWindow, &corner, &cornerIn));
  GtkWidget* control = gtk_widget_pick(gtkWindow, cornerIn.x + 12, cornerIn.y + 12, GTK_PICK_DEFAULT);
  while (control && !GTK_IS_WINDOW_CONTROLS(control)) control = gtk_widget_get_parent(control);
  EXPECT_NE(control, nullptr) << "no window control at the top-left corner";

  // Hidden, then added again (raised above its siblings): still not shown.
  button->setHidden(true);
  content->addSubview(button);
  spinMainLoopFor(std::chrono::milliseconds(20));
  EXPECT_FALSE(gtk_widget_get_child_visible(button->peer()->widget()));
  EXPECT_FALSE(gtk_widget_get_mapped(button->peer()->widget()));
  window->close();
  spinMainLoopFor(std::chrono::milliseconds(20));
}

// A program that quits with its window still shown lets the window go with
// its last owner. Taking the content's widgets down moves GTK's focus out of
// the focused view while the window is being destroyed; the window must not
// answer that as it does for a live window (which needs the window itself).
TEST(WindowChromeUi, AShownWindowLetGoWithAFocusedViewEndsQuietly) {
  ASSERT_TRUE(gtk_init_check());
  auto window = makeChromeWindow(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
  auto content = make<NSView>(NSMakeRect(0, 0, 320, 120));
  window->setContentView(content);
  auto button = make<NSButton>(NSMakeRect(20, 40, 120, 24));
  content->addSubview(button);
  window->makeKeyAndOrderFront(nullptr);
  ASSERT_NE(button->peer(), nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(button->peer()->widget()); }));
  ASSERT_TRUE(window->makeFirstResponder(button));
  GtkWidget* gtkWindow = window->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] {
    GtkWidget* focus = gtk_root_get_focus(GTK_ROOT(gtkWindow));
    return focus && (focus == button->peer()->widget() || gtk_widget_is_ancestor(focus, button->peer()->widget()));
  }));
  button.reset();
  content.reset();
  std::weak_ptr<NSWindow> gone = window;
  window.reset();
  EXPECT_TRUE(gone.expired());
  spinMainLoopFor(std::chrono::milliseconds(20));
}


namespace {

// The colour nodes under `node`; `others` counts the drawing nodes of other
// kinds (containers, transforms and clips aside).
void colourNodes(GskRenderNode* node, std::vector<GdkRGBA>& colours, int& others) {
  switch (gsk_render_node_get_node_type(node)) {
    case GSK_COLOR_NODE:
      colours.push_back(*gsk_color_node_get_color(node));
      return;
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        colourNodes(gsk_container_node_get_child(node, i), colours, others);
      }
      return;
    case GSK_TRANSFORM_NODE:
      colourNodes(gsk_transform_node_get_child(node), colours, others);
      return;
    case GSK_CLIP_NODE:
      colourNodes(gsk_clip_node_get_child(node), colours, others);
      return;
    default:
      ++others;
  }
}

}  // namespace

// A split view's divider is drawn as one colour node in the divider colour
// of the appearance, and follows the application's change of appearance.
TEST(WindowChromeUi, ASplitViewsDividerIsOneColourNodeOfItsAppearance) {
  ASSERT_TRUE(gtk_init_check());
  auto window = makeChromeWindow(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable);
  auto split = make<NSSplitView>(NSMakeRect(0, 0, 320, 120));
  split->setVertical(true);
  split->setDividerStyle(NSSplitViewDividerStyle::thin);
  split->addSubview(make<NSView>(NSMakeRect(0, 0, 100, 120)));
  split->addSubview(make<NSView>(NSMakeRect(0, 0, 219, 120)));
  window->setContentView(split);
  window->makeKeyAndOrderFront(nullptr);
  auto* peer = dynamic_cast<SplitViewPeer*>(split->peer());
  ASSERT_NE(peer, nullptr);
  ASSERT_EQ(peer->dividerWidgets().size(), 1u);
  GtkWidget* divider = peer->dividerWidgets().front();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(divider) && gtk_widget_get_height(divider) > 0; }));

  auto drawn = [&] {
    GdkPaintable* paintable = gtk_widget_paintable_new(divider);
    GtkSnapshot* snapshot = gtk_snapshot_new();
    gdk_paintable_snapshot(paintable, snapshot, gtk_widget_get_width(divider), gtk_widget_get_height(divider));
    GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
    std::vector<GdkRGBA> colours;
    int others = 0;
    if (node) colourNodes(node, colours, others);
    EXPECT_EQ(others, 0) << "no other drawing than the colour";
    if (node) gsk_render_node_unref(node);
    g_object_unref(paintable);
    return colours;
  };
  auto expected = [&] {
    NSColorComponents c = split->withEffectiveAppearance([&] { return split->dividerColor()->components(); });
    return GdkRGBA{static_cast<float>(c.red), static_cast<float>(c.green), static_cast<float>(c.blue),
                   static_cast<float>(c.alpha)};
  };
  auto same = [](const std::vector<GdkRGBA>& colours, const GdkRGBA& colour) {
    return colours.size() == 1 && gdk_rgba_equal(&colours.front(), &colour);
  };

  auto app = NSApplication::shared();
  const auto saved = app->appearance();
  app->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  const GdkRGBA light = expected();
  EXPECT_TRUE(spinMainLoopUntil([&] { return same(drawn(), light); }));
  // The desktop's theme turns dark with the application's appearance; the
  // divider is drawn again in the dark colour.
  app->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  const GdkRGBA dark = expected();
  EXPECT_FALSE(gdk_rgba_equal(&light, &dark)) << "the divider colour differs between the appearances";
  EXPECT_TRUE(spinMainLoopUntil([&] { return same(drawn(), dark); }));
  app->setAppearance(saved);
  window->close();
  spinMainLoopFor(std::chrono::milliseconds(20));
}

namespace {

// Whether `node` or a node under it is of `type`.
bool hasNodeOfType(GskRenderNode* node, GskRenderNodeType type) {
  if (gsk_render_node_get_node_type(node) == type) return true;
  switch (gsk_render_node_get_node_type(node)) {
    case GSK_CONTAINER_NODE:
      for (guint i = 0; i < gsk_container_node_get_n_children(node); ++i) {
        if (hasNodeOfType(gsk_container_node_get_child(node, i), type)) return true;
      }
      return false;
    case GSK_TRANSFORM_NODE: return hasNodeOfType(gsk_transform_node_get_child(node), type);
    case GSK_CLIP_NODE: return hasNodeOfType(gsk_clip_node_get_child(node), type);
    case GSK_ROUNDED_CLIP_NODE: return hasNodeOfType(gsk_rounded_clip_node_get_child(node), type);
    case GSK_OPACITY_NODE: return hasNodeOfType(gsk_opacity_node_get_child(node), type);
    case GSK_COLOR_MATRIX_NODE: return hasNodeOfType(gsk_color_matrix_node_get_child(node), type);
    default: return false;
  }
}

// What `widget` draws, as nodes and as pixels.
struct Drawn {
  GskRenderNode* node = nullptr;
  cairo_surface_t* image = nullptr;
  ~Drawn() {
    if (node) gsk_render_node_unref(node);
    if (image) cairo_surface_destroy(image);
  }
  guint32 pixel(int x, int y) const {
    cairo_surface_flush(image);
    const auto* row = cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image);
    return reinterpret_cast<const guint32*>(row)[x] & 0xffffff;
  }
  int width() const { return cairo_image_surface_get_width(image); }
  int height() const { return cairo_image_surface_get_height(image); }
};

std::unique_ptr<Drawn> draw(GtkWidget* widget) {
  auto drawn = std::make_unique<Drawn>();
  // At the paintable's own size (a window's, its frame included): one
  // pixel for one.
  GdkPaintable* paintable = gtk_widget_paintable_new(widget);
  const int width = gdk_paintable_get_intrinsic_width(paintable);
  const int height = gdk_paintable_get_intrinsic_height(paintable);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  drawn->node = gtk_snapshot_free_to_node(snapshot);
  g_object_unref(paintable);
  if (!drawn->node || width <= 0 || height <= 0) return drawn;
  drawn->image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(drawn->image);
  gsk_render_node_draw(drawn->node, cr);
  cairo_destroy(cr);
  return drawn;
}

// A colour the theme names, as 0xRRGGBB.
guint32 themeColour(GtkWidget* widget, const char* name) {
  GdkRGBA colour{};
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  EXPECT_TRUE(gtk_style_context_lookup_color(gtk_widget_get_style_context(widget), name, &colour)) << name;
  G_GNUC_END_IGNORE_DEPRECATIONS
  auto byte = [](float v) { return static_cast<guint32>(std::lround(v * 255)); };
  return byte(colour.red) << 16 | byte(colour.green) << 8 | byte(colour.blue);
}

}  // namespace

// Without a compositor the theme frames a window with a band of its base
// colour inside lines of its border colour, and gives a header-bar button a
// slight gradient and shadow: the window draws the same colours with plain
// colour nodes (its first frame needs no shadow or gradient programs), in
// the light and in the dark theme.
TEST(WindowChromeUi, TheFrameAndAHeaderBarButtonShowTheThemesColoursWithoutShadowsOrGradients) {
  ASSERT_TRUE(gtk_init_check());
  auto window = makeChromeWindow(NSWindowStyleMaskTitled | NSWindowStyleMaskClosable | NSWindowStyleMaskResizable);
  window->setShowsMainMenuButton(true);
  window->makeKeyAndOrderFront(nullptr);
  ASSERT_NE(window->peer(), nullptr);
  GtkWidget* gtkWindow = window->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(gtkWindow) && gtk_widget_get_width(gtkWindow) > 0; }));
  ASSERT_TRUE(gtk_widget_has_css_class(gtkWindow, "solid-csd")) << "the display has no compositor";
  GtkWidget* menuButton = nullptr;
  std::vector<GtkWidget*> pending{gtkWindow};
  while (!pending.empty() && !menuButton) {
    GtkWidget* widget = pending.back();
    pending.pop_back();
    if (GTK_IS_MENU_BUTTON(widget)) menuButton = widget;
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child; child = gtk_widget_get_next_sibling(child)) {
      pending.push_back(child);
    }
  }
  ASSERT_NE(menuButton, nullptr);

  auto app = NSApplication::shared();
  const auto saved = app->appearance();
  for (const std::string& name : {NSAppearanceNameAqua, NSAppearanceNameDarkAqua}) {
    SCOPED_TRACE(name);
    app->setAppearance(NSAppearance::named(name));
    spinMainLoopFor(std::chrono::milliseconds(20));
    // The window is the active one or not, as the display decides: the
    // band has the theme's colour for either state. (A change of state
    // fades the colours in a few frames.)
    std::string seen;
    auto frameShowsTheTheme = [&] {
      const bool backdrop = gtk_widget_get_state_flags(gtkWindow) & GTK_STATE_FLAG_BACKDROP;
      const guint32 border = themeColour(gtkWindow, "borders");
      const guint32 band = themeColour(gtkWindow, backdrop ? "theme_bg_color" : "theme_base_color");
      auto frame = draw(gtkWindow);
      if (!frame->image) return false;
      EXPECT_FALSE(hasNodeOfType(frame->node, GSK_INSET_SHADOW_NODE));
      const int w = frame->width(), h = frame->height();
      // From the edge inwards, on each side: the border line, three of the
      // band, the border line.
      struct Probe {
        const char* side;
        int x, y, dx, dy;
      };
      bool same = true;
      seen.clear();
      for (const Probe& p : {Probe{"left", 0, h / 2, 1, 0}, Probe{"right", w - 1, h / 2, -1, 0},
                             Probe{"bottom", w / 2, h - 1, 0, -1}}) {
        seen += std::string(p.side) + ":";
        for (int i = 0; i <= 4; ++i) {
          const guint32 pixel = frame->pixel(p.x + i * p.dx, p.y + i * p.dy);
          same = same && pixel == (i == 0 || i == 4 ? border : band);
          seen += " " + std::to_string(pixel);
        }
        seen += "; ";
      }
      seen += "border " + std::to_string(border) + ", band " + std::to_string(band);
      return same;
    };
    EXPECT_TRUE(spinMainLoopUntil(frameShowsTheTheme)) << seen;
    auto button = draw(gtk_widget_get_first_child(menuButton));
    ASSERT_TRUE(button->node);
    EXPECT_FALSE(hasNodeOfType(button->node, GSK_LINEAR_GRADIENT_NODE));
    EXPECT_FALSE(hasNodeOfType(button->node, GSK_OUTSET_SHADOW_NODE));
  }
  app->setAppearance(saved);
  window->close();
  spinMainLoopFor(std::chrono::milliseconds(20));
}

// The header bar of a shown window: the toolbar's selectable items as one
// group of toggle buttons that follows the selected identifier, item images
// through their paintables, the minimise button only for windows that can
// be miniaturised, and a full-size content that gets the clicks beside the
// header bar's controls; a hidden view added anew stays off screen; a shown
// window whose last owner lets it go without closing it ends quietly; a
// split view's divider is one colour node of the window's appearance.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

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

// The demo window on the shared display: every peer sits where its model
// frame says, once shown and again after a resize; the saved frame sizes a
// second window. A screenshot is kept in build/tests/artifacts/.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <sstream>

#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::KitDemoWC;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

// Every view with a peer: its bounds in the content peer against its model
// frame in the content's top-left coordinates.
std::string misplacedPeers(NSView& content) {
  std::ostringstream out;
  GtkWidget* root = content.peer()->widget();
  std::vector<NSView*> stack{&content};
  int checked = 0;
  while (!stack.empty()) {
    NSView* view = stack.back();
    stack.pop_back();
    for (auto& s : view->subviews()) stack.push_back(s.get());
    if (!view->peer() || view == &content) continue;
    graphene_rect_t b;
    if (!gtk_widget_compute_bounds(view->peer()->widget(), root, &b)) {
      out << view->identifier().value_or("?") << ": no bounds\n";
      continue;
    }
    NSRect expected = view->frameInRootTopLeft();
    ++checked;
    if (std::abs(b.origin.x - expected.origin.x) > 1 || std::abs(b.origin.y - expected.origin.y) > 1 ||
        std::abs(b.size.width - expected.size.width) > 1 || std::abs(b.size.height - expected.size.height) > 1) {
      out << view->identifier().value_or(view->className()) << ": peer " << b.origin.x << "," << b.origin.y << " "
          << b.size.width << "x" << b.size.height << ", model " << expected.description() << "\n";
    }
  }
  if (checked < 6) out << "only " << checked << " peers checked\n";
  return out.str();
}

void saveScreenshot(GtkWidget* window, const std::filesystem::path& file) {
  GdkPaintable* paintable = gtk_widget_paintable_new(window);
  int width = gtk_widget_get_width(window), height = gtk_widget_get_height(window);
  GtkSnapshot* snapshot = gtk_snapshot_new();
  gdk_paintable_snapshot(paintable, snapshot, width, height);
  GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
  if (node) {
    GskRenderer* renderer = gtk_native_get_renderer(GTK_NATIVE(window));
    GdkTexture* texture = gsk_renderer_render_texture(renderer, node, nullptr);
    std::filesystem::create_directories(file.parent_path());
    gdk_texture_save_to_png(texture, file.c_str());
    g_object_unref(texture);
    gsk_render_node_unref(node);
  }
  g_object_unref(paintable);
}

}  // namespace

TEST(KitWindowUi, PeersFollowTheModelAndTheFrameIsSaved) {
  ASSERT_TRUE(gtk_init_check());
  auto wc = make<KitDemoWC>();
  wc->showWindow(nullptr);
  auto window = wc->window();
  ASSERT_NE(window->peer(), nullptr);
  auto content = window->contentView();
  GtkWidget* contentWidget = content->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(contentWidget) && gtk_widget_get_width(contentWidget) > 0; }));
  spinMainLoopFor(std::chrono::milliseconds(200));

  EXPECT_EQ(gtk_widget_get_width(contentWidget), static_cast<int>(content->frame().size.width));
  EXPECT_EQ(misplacedPeers(*content), "") << wendaro::testing::frameTree(*content);
  auto title = content->subviewWithIdentifier("title");
  EXPECT_EQ(title->frameInRootTopLeft().origin.y, 20) << "the first row sits at the standard edge spacing";

  // The toolbar button sends its action down the responder chain.
  auto vc = std::dynamic_pointer_cast<wendaro::testing::KitDemoVC>(window->contentViewController());
  window->makeFirstResponder(content);
  auto button = std::static_pointer_cast<NSButton>(window->toolbar()->itemWithIdentifier("back")->view());
  button->performClick(nullptr);
  EXPECT_EQ(vc->backCount, 1);

  window->setContentSize({760, 480});
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(contentWidget) == 760; }))
      << "width " << gtk_widget_get_width(contentWidget);
  spinMainLoopFor(std::chrono::milliseconds(200));
  EXPECT_EQ(content->frame().size.width, 760);
  EXPECT_EQ(misplacedPeers(*content), "") << wendaro::testing::frameTree(*content);

  saveScreenshot(window->peer()->widget(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-window.png");
  NSSize saved = window->frame().size;
  wc->close();
  spinMainLoopFor(std::chrono::milliseconds(50));

  auto second = make<KitDemoWC>();
  EXPECT_EQ(second->window()->frame().size, saved) << "the autosave name restores the size";
  second->showWindow(nullptr);
  GtkWidget* again = second->window()->contentView()->peer()->widget();
  EXPECT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(again) == static_cast<int>(saved.width); }));
  second->close();
}

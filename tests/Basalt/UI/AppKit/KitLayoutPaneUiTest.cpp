// The layout pane on the shared display: every peer (stack rows, boxes,
// colour views) sits where its model frame says when shown and after a
// resize, a hidden button takes no room, and the divider view's lines are at
// the pixels its rows put them. Screenshot: build/tests/artifacts/kit-layout.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <filesystem>

#include "Basalt/UI/AppKit/Views/OvSubviewDividerView.h"
#include "Platform/AppKit/Containers/NSStackView.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoPanes.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/support/PixelTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

TEST(KitLayoutPaneUi, StacksBoxesAndDividerLinesFollowTheModel) {
  ASSERT_TRUE(gtk_init_check());
  auto wc = make<wendaro::testing::KitDemoWC>("layout");
  wc->showWindow(nullptr);
  auto window = wc->window();
  auto content = window->contentView();
  GtkWidget* contentWidget = content->peer()->widget();
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_mapped(contentWidget) && gtk_widget_get_width(contentWidget) > 0; }));
  EXPECT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*content, 20).empty(); }))
      << wendaro::testing::misplacedPeers(*content, 20) << wendaro::testing::frameTree(*content);

  // The hidden button is detached: the buttons on either side of it are one
  // spacing apart.
  auto row = std::dynamic_pointer_cast<NSStackView>(content->subviewWithIdentifier("row-swift-nio"));
  ASSERT_TRUE(row);
  auto arranged = row->arrangedSubviews();
  ASSERT_EQ(arranged.size(), 5u);
  EXPECT_EQ(row->detachedViews(), (std::vector<std::shared_ptr<NSView>>{arranged[3]}));
  EXPECT_EQ(arranged[4]->frame().origin.x, arranged[2]->frame().origin.x + arranged[2]->frame().size.width + 8)
      << wendaro::testing::frameTree(*row);
  EXPECT_EQ(arranged[4]->frame().origin.x + arranged[4]->frame().size.width, row->frame().size.width - 8)
      << "the spacer takes the room";

  window->setContentSize({720, 420});
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_width(contentWidget) == 720; }));
  EXPECT_TRUE(spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*content, 20).empty(); }))
      << wendaro::testing::misplacedPeers(*content, 20) << wendaro::testing::frameTree(*content);

  // Lines in a colour of their own above the second and third rows, none
  // above the first.
  auto divider = std::dynamic_pointer_cast<basalt::OvSubviewDividerView>(content->subviewWithIdentifier("divider"));
  ASSERT_TRUE(divider);
  divider->setDividerColor(NSColor::withRed(1, 0, 0, 1));
  divider->setNeedsDisplay(true);
  wendaro::testing::saveScreenshot(window->peer()->widget(),
                                   std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-layout.png");
  GdkTexture* texture = wendaro::testing::renderWidget(divider->peer()->widget());
  ASSERT_NE(texture, nullptr);
  wendaro::testing::TexturePixels pixels(texture);
  auto isRed = [](wendaro::testing::Pixel p) { return p.red == 255 && p.green == 0 && p.blue == 0 && p.alpha == 255; };
  const auto& rows = divider->subviews();
  ASSERT_EQ(rows.size(), 3u);
  int x = 30;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    int y = static_cast<int>(rows[i]->frame().origin.y);
    if (i == 0) {
      EXPECT_FALSE(isRed(pixels.at(x, y))) << "no line above the first row";
    } else {
      auto near = [&](int dy) {
        auto p = pixels.at(x, y + dy);
        return std::to_string(dy) + ":" + std::to_string(p.red) + "," + std::to_string(p.green) + "," +
               std::to_string(p.blue) + "," + std::to_string(p.alpha) + " ";
      };
      EXPECT_TRUE(isRed(pixels.at(x, y - 1))) << "row " << i << " at " << y << ": " << near(-3) << near(-2) << near(-1)
                                              << near(0) << near(1);
      EXPECT_FALSE(isRed(pixels.at(x, y - 2))) << "row " << i;
      EXPECT_FALSE(isRed(pixels.at(x, y))) << "row " << i;
    }
  }
  g_object_unref(texture);
  wc->close();
}

// Every pane kit-demo lists opens in the demo window with its peers at
// their frames. Screenshots: build/tests/artifacts/kit-pane-NAME.png.
TEST(KitLayoutPaneUi, EveryListedPaneOpensInTheDemoWindow) {
  ASSERT_TRUE(gtk_init_check());
  auto names = wendaro::testing::kitDemoPaneNames();
  EXPECT_NE(std::find(names.begin(), names.end(), "controls"), names.end());
  for (const auto& name : names) {
    auto wc = make<wendaro::testing::KitDemoWC>(name);
    wc->showWindow(nullptr);
    auto window = wc->window();
    auto content = window->contentView();
    GtkWidget* contentWidget = content->peer()->widget();
    ASSERT_TRUE(spinMainLoopUntil([&] {
      return gtk_widget_get_mapped(contentWidget) && wendaro::testing::misplacedPeers(*content, 1).empty();
    })) << name << "\n" << wendaro::testing::misplacedPeers(*content, 1) << wendaro::testing::frameTree(*content);
    wendaro::testing::saveScreenshot(window->peer()->widget(),
                                     std::filesystem::path(WENDARO_ARTIFACTS_DIR) / ("kit-pane-" + name + ".png"));
    wc->close();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }
}

// A window's saved frame: the size comes back on every windowing system,
// the place where programs may place windows (X11, as on the test display).

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/AppKit/NSWindow.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/Peers/X11WindowPlacement.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace appkit;
using wendaro::testing::spinMainLoopUntil;

// Each call builds a fresh window with the same 400 by 300 default and the same autosave name, so
// a second window can differ from the first only through what was saved under that name.
std::shared_ptr<NSWindow> autosavedWindow() {
  auto window = make<NSWindow>(NSMakeRect(0, 0, 400, 300), NSWindowStyleMaskTitled | NSWindowStyleMaskResizable,
                               NSBackingStoreType::buffered, true);
  window->setFrameAutosaveName("FrameAutosaveTest");
  return window;
}

bool isAt(NSWindow& window, int x, int y) {
  // A window without a peer counts as not in place rather than as an error, so this can be polled
  // from the main loop.
  auto place = window.peer() ? x11WindowTopLeft(window.peer()->widget()) : std::nullopt;
  return place && place->x == x && place->y == y;
}

TEST(WindowFrameAutosave, ASecondWindowOpensWithTheSizeAndPlaceTheFirstHadWhenClosed) {
  ASSERT_TRUE(gtk_init_check());
  auto first = autosavedWindow();
  // This holds only while no frame is stored under the name, so the test needs settings that start
  // without one.
  EXPECT_FALSE(first->placesAtFrameOrigin()) << "nothing was saved yet";
  first->makeKeyAndOrderFront(nullptr);
  ASSERT_TRUE(spinMainLoopUntil([&] { return first->peer() && gtk_widget_get_mapped(first->peer()->widget()); }));
  // The user moves and resizes it.
  ASSERT_TRUE(x11MoveWindow(first->peer()->widget(), {150, 120}));
  // The move is only a request to the windowing system, so wait until the new place is reported;
  // closing earlier could leave the old place to be saved.
  ASSERT_TRUE(spinMainLoopUntil([&] { return isAt(*first, 150, 120); }));
  // 500 by 350 differs from the 400 by 300 default in both directions, so the checks below cannot
  // pass on the default size.
  first->setContentSize({500, 350});
  first->close();

  auto second = autosavedWindow();
  EXPECT_TRUE(second->placesAtFrameOrigin());
  EXPECT_EQ(second->frame().size.width, 500);
  EXPECT_EQ(second->frame().size.height, 350);
  second->makeKeyAndOrderFront(nullptr);
  EXPECT_TRUE(spinMainLoopUntil([&] { return isAt(*second, 150, 120); }));
  second->close();
}

}  // namespace

// The kit's source list and row reordering on a display of the test's own:
// the source list is open once its queued expansion has run, and a row
// dragged with real input (XTest) lands where it is dropped.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/TableDemoWindow.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;

namespace {

bool outlineDragDisplayReady = false;

class KitOutlineDrag : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { outlineDragDisplayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }

  void show() {
    ASSERT_TRUE(outlineDragDisplayReady) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    demo = std::make_unique<wendaro::testing::TableDemoWindow>(8);
    demo->window->makeKeyAndOrderFront(nullptr);
    ASSERT_NE(demo->window->peer(), nullptr);
    ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
      return gtk_widget_get_mapped(demo->content->peer()->widget()) &&
             wendaro::testing::misplacedPeers(*demo->content, 20).empty();
    })) << wendaro::testing::misplacedPeers(*demo->content, 20);
    ASSERT_TRUE(input.focus(demo->window->peer()->widget()));
  }

  void TearDown() override {
    if (demo) demo->window->close();
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(20));
  }

  wendaro::testing::XTestInput input;
  std::unique_ptr<wendaro::testing::TableDemoWindow> demo;
};

TEST_F(KitOutlineDrag, TheSourceListIsOpenAfterItsQueuedExpansion) {
  show();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return demo->sidebar->expansions == 1; }));
  auto outline = demo->sidebar->outlineView();
  // Every level is open: 2 sections, 3 groups below them, 6 leaves.
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] {
    return wendaro::testing::misplacedPeers(*demo->content, 20).empty();
  })) << wendaro::testing::misplacedPeers(*demo->content, 20);
  EXPECT_EQ(outline->numberOfRows(), 11u);
  EXPECT_EQ(outline->levelForRow(2), 2);
  EXPECT_EQ(outline->itemAtRow(2).description(), "Web frameworks");
  // Shown rows have widgets, and the source list makes no disclosure buttons.
  auto rowView = outline->rowViewAtRow(2, false);
  ASSERT_TRUE(rowView && rowView->peer());
  for (const auto& subview : rowView->subviews()) EXPECT_FALSE(subview->identifier() == NSOutlineViewDisclosureButtonKey);
  // The labels show their levels on screen: "Swift on the server" (level 1)
  // past the room of a disclosure button, "Web frameworks" one indentation
  // further (the section's header spans its group row).
  auto screenX = [&](NSInteger row) {
    graphene_rect_t b{};
    auto cell = outline->viewAtColumn(0, row, false);
    EXPECT_TRUE(cell && cell->peer() && gtk_widget_compute_bounds(cell->peer()->widget(), outline->peer()->widget(), &b));
    return b.origin.x;
  };
  EXPECT_NEAR(screenX(1), outline->frameOfCellAtColumn(0, 1).origin.x, 1);
  EXPECT_GE(screenX(1), outline->disclosureWidth + outline->indentationPerLevel());
  EXPECT_EQ(screenX(2) - screenX(1), outline->indentationPerLevel());
  // Rows speak as tree items with their level; those that open say whether
  // they are open.
  auto accessibleRow = [&](NSInteger row) {
    auto view = outline->rowViewAtRow(row, false);
    EXPECT_TRUE(view && view->peer());
    return GTK_ACCESSIBLE(view->peer()->widget());
  };
  EXPECT_EQ(gtk_accessible_get_accessible_role(accessibleRow(0)), GTK_ACCESSIBLE_ROLE_TREE_ITEM);
  EXPECT_EQ(gtk_test_accessible_check_state(accessibleRow(0), GTK_ACCESSIBLE_STATE_EXPANDED, TRUE), nullptr);
  EXPECT_EQ(gtk_test_accessible_check_property(accessibleRow(0), GTK_ACCESSIBLE_PROPERTY_LEVEL, 1), nullptr);
  EXPECT_EQ(gtk_test_accessible_check_property(accessibleRow(2), GTK_ACCESSIBLE_PROPERTY_LEVEL, 3), nullptr);
  EXPECT_FALSE(gtk_test_accessible_has_state(accessibleRow(2), GTK_ACCESSIBLE_STATE_EXPANDED));  // a leaf
  outline->collapseItem(outline->itemAtRow(1));
  EXPECT_EQ(gtk_test_accessible_check_state(accessibleRow(1), GTK_ACCESSIBLE_STATE_EXPANDED, FALSE), nullptr);
  outline->expandItem(outline->itemAtRow(1));
  // The one column spans the sidebar.
  EXPECT_EQ(outline->tableColumns()[0]->width() + outline->intercellSpacing().width, outline->frame().size.width);
}

// A section's show/hide button shows while the pointer is over its row and
// opens or closes the section.
TEST_F(KitOutlineDrag, AGroupRowShowsItsShowHideButtonOnHover) {
  show();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return demo->sidebar->expansions == 1; }));
  auto outline = demo->sidebar->outlineView();
  auto buttonOf = [&](NSInteger row) -> std::shared_ptr<NSButton> {
    auto rowView = outline->rowViewAtRow(row, false);
    for (const auto& subview : rowView ? rowView->subviews() : std::vector<std::shared_ptr<NSView>>{}) {
      if (subview->identifier() == NSOutlineViewShowHideButtonKey) return std::dynamic_pointer_cast<NSButton>(subview);
    }
    return nullptr;
  };
  auto button = buttonOf(0);
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(buttonOf(1), nullptr);  // only group rows have one
  EXPECT_TRUE(button->isHidden());
  EXPECT_EQ(button->title(), "Hide");
  GtkWidget* rowWidget = outline->rowViewAtRow(0, false)->peer()->widget();
  ASSERT_TRUE(input.moveTo(rowWidget, 20, 8));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !button->isHidden() && button->peer() &&
                                                               gtk_widget_get_mapped(button->peer()->widget()); }));
  // It fits the row and stays inside the sidebar.
  EXPECT_LE(button->frame().size.height, outline->rectOfRow(0).size.height);
  EXPECT_LE(button->frame().maxX(), outline->frame().size.width);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return wendaro::testing::misplacedPeers(*demo->content, 20).empty(); }))
      << wendaro::testing::misplacedPeers(*demo->content, 20);
  ASSERT_TRUE(input.moveToCentre(button->peer()->widget()));
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(30));
  input.click();
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return !outline->isItemExpanded(outline->itemAtRow(0)); }));
  EXPECT_EQ(outline->numberOfRows(), 5u);
  // Away from the row, its (new) button hides again.
  rowWidget = outline->rowViewAtRow(0, false)->peer()->widget();
  ASSERT_TRUE(input.moveTo(rowWidget, 20, 8));
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(30));
  ASSERT_TRUE(input.moveTo(demo->table->peer()->widget(), 20, 8));
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { auto b = buttonOf(0); return b && b->isHidden() && b->title() == "Show"; }));
}

TEST_F(KitOutlineDrag, ARowDraggedAboveAnotherMovesThere) {
  show();
  auto table = demo->table;
  const auto before = demo->list->arrangedObjects;
  GtkWidget* widget = table->peer()->widget();
  const NSRect first = table->rectOfRow(0);
  const NSRect fourth = table->rectOfRow(3);
  const double x = first.size.width / 2;
  ASSERT_TRUE(input.moveTo(widget, x, first.origin.y + first.size.height / 2));
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(50));
  input.press(1);
  // Past the drag threshold in small steps, then to the top quarter of row 3.
  const double targetY = fourth.origin.y + 2;
  for (int step = 1; step <= 12; ++step) {
    const double y = first.origin.y + first.size.height / 2 + (targetY - first.origin.y - first.size.height / 2) * step / 12;
    input.moveTo(widget, x + (step % 2), y);
    wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(30));
  }
  wendaro::testing::spinMainLoopFor(std::chrono::milliseconds(100));
  input.release(1);
  ASSERT_TRUE(wendaro::testing::spinMainLoopUntil([&] { return demo->list->arrangedObjects != before; }))
      << "the drop did not reorder the rows";
  const std::vector<std::string> expected = {before[1], before[2], before[0], before[3], before[4], before[5], before[6], before[7]};
  EXPECT_EQ(demo->list->arrangedObjects, expected);
  EXPECT_EQ(table->numberOfRows(), before.size());
}

}  // namespace

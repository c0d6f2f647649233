// The kit demo's strip pane on a display of the test's own, driven by real
// input (XTest): after wheel turns over the left-aligned cards and a scroll
// of the horizontal strip, every shown item's peer sits at its layout
// attributes' frame; items are list items labelled with their text for
// assistive technologies; a click selects the card under the pointer. A
// screenshot is kept in build/tests/artifacts/kit-strip.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoWindow.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/ShownWindowTest.h"
#include "tests/support/TestSupport.h"

using namespace appkit;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;

namespace {

class StripDemoWC : public wendaro::testing::KitDemoWC {
  APPKIT_CLASS(StripDemoWC, wendaro::testing::KitDemoWC)
  StripDemoWC() : KitDemoWC("strip") {}
};
APPKIT_DEFINE_CLASS(StripDemoWC, wendaro::testing::KitDemoWC)

class KitCollections : public wendaro::testing::ShownWindowTest<StripDemoWC> {
 protected:
  std::shared_ptr<NSCollectionView> collection(const std::string& scroll) const {
    return std::dynamic_pointer_cast<NSCollectionView>(view<NSScrollView>(scroll)->documentView());
  }

  // Every shown item: its view at the layout's frame, and its peer there
  // too (relative to the collection's peer), within 1 px.
  std::string misplacedItems(NSCollectionView& collection) {
    std::ostringstream out;
    GtkWidget* base = collection.peer()->widget();
    for (auto& item : collection.visibleItems()) {
      auto path = collection.indexPathForItem(*item);
      NSRect expected = collection.layoutAttributesForItemAtIndexPath(*path)->frame();
      auto itemView = item->view();
      graphene_rect_t b;
      if (itemView->frame() != expected || !itemView->peer() ||
          !gtk_widget_compute_bounds(itemView->peer()->widget(), base, &b) || std::abs(b.origin.x - expected.origin.x) > 1 ||
          std::abs(b.origin.y - expected.origin.y) > 1 || std::abs(b.size.width - expected.size.width) > 1 ||
          std::abs(b.size.height - expected.size.height) > 1) {
        out << path->description() << " at " << itemView->frame().description() << ", layout " << expected.description() << "\n";
      }
    }
    if (collection.visibleItems().empty()) out << "no items shown\n";
    return out.str();
  }

  bool settled() override {
    return spinMainLoopUntil([&] {
      GtkWidget* w = content->peer()->widget();
      return gtk_widget_get_mapped(w) && gtk_widget_get_width(w) == static_cast<int>(content->frame().size.width) &&
             misplacedItems(*collection("cards")).empty() && misplacedItems(*collection("strip")).empty();
    });
  }

  std::string settleReport() override {
    return wendaro::testing::misplacedPeers(*content, 10) + misplacedItems(*collection("cards")) +
           misplacedItems(*collection("strip"));
  }
};

TEST_F(KitCollections, ItemPeersFollowTheLayoutAfterScrolling) {
  auto cards = collection("cards");
  auto cardsClip = view<NSScrollView>("cards")->contentView();
  // Wheel turns over the cards move them; the items that came into view
  // sit where the layout puts them.
  ASSERT_TRUE(input.moveTo(widgetOf("cards"), 200, 100));
  for (int i = 0; i < 6; ++i) {
    input.wheel(5);
    spinMainLoopFor(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return cardsClip->offsetFromTopLeft().y > 0; }));
  ASSERT_TRUE(settled()) << settleReport();
  NSIndexPathSet before = cards->indexPathsForVisibleItems();

  // Far down, through the clip: other items, at the layout's frames again.
  cardsClip->scrollToPoint(cardsClip->pointForOffsetFromTopLeft(NSPoint{0, 20000}));
  auto stripClip = view<NSScrollView>("strip")->contentView();
  stripClip->scrollToPoint(stripClip->pointForOffsetFromTopLeft(NSPoint{15000, 0}));
  ASSERT_TRUE(settled()) << settleReport();
  EXPECT_NE(cards->indexPathsForVisibleItems(), before);
  EXPECT_GT(collection("strip")->indexPathsForVisibleItems().begin()->item, 50);
  EXPECT_EQ(wendaro::testing::misplacedPeers(*content, 20), "");
  wendaro::testing::saveScreenshot(gtkWindow(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-strip.png");
}

TEST_F(KitCollections, ItemsAreLabelledListItems) {
  auto strip = collection("strip");
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(strip->peer()->widget())), GTK_ACCESSIBLE_ROLE_LIST);
  auto item = strip->itemAtIndexPath({0, 3});
  ASSERT_TRUE(item);
  GtkAccessible* accessible = GTK_ACCESSIBLE(item->view()->peer()->widget());
  EXPECT_EQ(gtk_accessible_get_accessible_role(accessible), GTK_ACCESSIBLE_ROLE_LIST_ITEM);
  char* mismatch = gtk_test_accessible_check_property(accessible, GTK_ACCESSIBLE_PROPERTY_LABEL, "Package 3");
  EXPECT_EQ(mismatch, nullptr) << mismatch;
  g_free(mismatch);
}

TEST_F(KitCollections, AClickSelectsTheCardUnderThePointer) {
  auto strip = collection("strip");
  auto item = strip->itemAtIndexPath({0, 1});
  ASSERT_TRUE(item);
  ASSERT_TRUE(input.moveToCentre(item->view()->peer()->widget()));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return strip->selectionIndexPaths() == NSIndexPathSet{{0, 1}}; }));
  EXPECT_TRUE(item->isSelected());
  char* mismatch = gtk_test_accessible_check_state(GTK_ACCESSIBLE(item->view()->peer()->widget()),
                                                   GTK_ACCESSIBLE_STATE_SELECTED, TRUE);
  EXPECT_EQ(mismatch, nullptr) << mismatch;
  g_free(mismatch);
}

}  // namespace

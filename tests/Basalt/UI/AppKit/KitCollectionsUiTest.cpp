// The kit demo's strip pane on a display of the test's own, driven by real
// input (XTest): after wheel turns over the left-aligned cards and a scroll
// of the horizontal strip, every shown item's peer sits at its layout
// attributes' frame; items are list items labelled with their text for
// assistive technologies; a click selects the card under the pointer when
// the button comes up, and a press that turns into a drag selects nothing
// but offers the item's URL and text, its delegate hearing when the drag
// begins and ends; the scroll view's scroller settings reach its GTK peer. A
// screenshot is kept in build/tests/artifacts/kit-strip.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>
#include <sstream>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/AppKit/NSPasteboard.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "tests/Basalt/UI/AppKit/KitDemoStrip.h"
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

// The strip's cards, each dragged out as a package URL and its text; the
// drag's start and end are noted.
class DraggedCardsDelegate : public wendaro::testing::KitDemoCardSource {
 public:
  DraggedCardsDelegate() : KitDemoCardSource(1000, false) {}
  std::shared_ptr<NSPasteboardItem> collectionView_pasteboardWriterForItemAtIndexPath(NSCollectionView&,
                                                                                    const NSIndexPath& path) override {
    auto item = make<NSPasteboardItem>();
    std::string url = "https://example.com/package/" + std::to_string(path.item);
    item->setString(url, NSPasteboardTypeURL);
    item->setString(url, NSPasteboardTypeString);
    return item;
  }
  void collectionView_draggingSessionWillBeginAtPoint_forItemsAtIndexPaths(NSCollectionView&, NSPoint,
                                                                          const NSIndexPathSet& paths) override {
    log += "begin";
    for (const auto& path : paths) log += path.description();
    log += " ";
  }
  void collectionView_draggingSessionEndedAtPoint_dragOperation(NSCollectionView&, NSPoint, NSDragOperation) override {
    log += "end ";
  }
  std::string log;
};

// What GTK's drag carried: its formats (as a drop target sees them), the
// URI list's bytes and the text.
struct OfferedDrag {
  bool uriList = false;
  bool plainText = false;
  std::string text;
  GOutputStream* uris = nullptr;
  bool urisWritten = false;
  ~OfferedDrag() {
    if (uris) g_object_unref(uris);
  }
  std::string uriText() const {
    auto* memory = G_MEMORY_OUTPUT_STREAM(uris);
    return std::string(static_cast<const char*>(g_memory_output_stream_get_data(memory)),
                       g_memory_output_stream_get_data_size(memory));
  }
};

void noteOfferedDrag(GtkDragSource*, GdkDrag* drag, gpointer data) {
  auto* offered = static_cast<OfferedDrag*>(data);
  GdkContentFormats* formats = gdk_content_formats_union_serialize_mime_types(gdk_content_formats_ref(gdk_drag_get_formats(drag)));
  offered->uriList = gdk_content_formats_contain_mime_type(formats, "text/uri-list");
  offered->plainText = gdk_content_formats_contain_mime_type(formats, "text/plain;charset=utf-8");
  gdk_content_formats_unref(formats);
  GValue value = G_VALUE_INIT;
  g_value_init(&value, G_TYPE_STRING);
  if (gdk_content_provider_get_value(gdk_drag_get_content(drag), &value, nullptr) && g_value_get_string(&value)) {
    offered->text = g_value_get_string(&value);
  }
  g_value_unset(&value);
  offered->uris = g_memory_output_stream_new_resizable();
  gdk_content_provider_write_mime_type_async(
      gdk_drag_get_content(drag), "text/uri-list", offered->uris, G_PRIORITY_DEFAULT, nullptr,
      +[](GObject* provider, GAsyncResult* result, gpointer data) {
        auto* offered = static_cast<OfferedDrag*>(data);
        offered->urisWritten = gdk_content_provider_write_mime_type_finish(GDK_CONTENT_PROVIDER(provider), result, nullptr);
      },
      offered);
}

TEST_F(KitCollections, AClickSelectsOnReleaseAndADragSelectsNothingButOffersTheItem) {
  auto strip = collection("strip");
  auto delegate = std::make_shared<DraggedCardsDelegate>();
  strip->setDelegate(delegate);
  auto first = strip->itemAtIndexPath({0, 1});
  ASSERT_TRUE(first);
  ASSERT_TRUE(input.moveToCentre(first->view()->peer()->widget()));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.press(1);
  spinMainLoopFor(std::chrono::milliseconds(100));
  EXPECT_TRUE(strip->selectionIndexPaths().empty()) << "selected on the press";
  input.release(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return strip->selectionIndexPaths() == NSIndexPathSet{{0, 1}}; }));

  // The drag source of the strip's peer: what it offers is read there.
  GtkWidget* widget = strip->peer()->widget();
  OfferedDrag offered;
  GObject* source = nullptr;
  GListModel* controllers = gtk_widget_observe_controllers(widget);
  for (guint i = 0; i < g_list_model_get_n_items(controllers); ++i) {
    auto* controller = static_cast<GObject*>(g_list_model_get_item(controllers, i));
    if (GTK_IS_DRAG_SOURCE(controller)) source = controller;
    g_object_unref(controller);
  }
  g_object_unref(controllers);
  ASSERT_NE(source, nullptr);
  g_signal_connect(source, "drag-begin", G_CALLBACK(noteOfferedDrag), &offered);

  auto dragged = strip->itemAtIndexPath({0, 2});
  ASSERT_TRUE(dragged);
  graphene_rect_t b{};
  ASSERT_TRUE(gtk_widget_compute_bounds(dragged->view()->peer()->widget(), widget, &b));
  const double x = b.origin.x + b.size.width / 2, y = b.origin.y + b.size.height / 2;
  ASSERT_TRUE(input.moveTo(widget, x, y));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.press(1);
  for (int step = 1; step <= 10; ++step) {
    input.moveTo(widget, x + step * 3, y + step * 12);
    spinMainLoopFor(std::chrono::milliseconds(30));
  }
  ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->log == "begin{0, 2} "; })) << delegate->log;
  input.release(1);
  ASSERT_TRUE(spinMainLoopUntil([&] { return delegate->log == "begin{0, 2} end "; })) << delegate->log;
  ASSERT_TRUE(spinMainLoopUntil([&] { return offered.urisWritten; }));
  EXPECT_TRUE(offered.uriList);
  EXPECT_TRUE(offered.plainText);
  EXPECT_EQ(offered.uriText(), "https://example.com/package/2\r\n");
  EXPECT_EQ(offered.text, "https://example.com/package/2");
  // The press that became the drag changed no selection.
  spinMainLoopFor(std::chrono::milliseconds(50));
  EXPECT_EQ(strip->selectionIndexPaths(), (NSIndexPathSet{{0, 1}}));
  g_signal_handlers_disconnect_matched(source, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &offered);
}

TEST_F(KitCollections, AScrollerShowingWhenItsViewIsHiddenIsPutAwayWhenShownAgain) {
  auto scroll = view<NSScrollView>("strip");
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroll->peer()->widget());
  ASSERT_TRUE(gtk_scrolled_window_get_overlay_scrolling(scrolled));
  GtkWidget* bar = gtk_scrolled_window_get_hscrollbar(scrolled);
  // A wheel turn over the strip shows its scroller, which would fade away
  // a moment later.
  ASSERT_TRUE(input.moveTo(widgetOf("strip"), 200, 60));
  input.wheel(7);
  ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_widget_get_opacity(bar) > 0.5; }));
  // Hidden meanwhile (GTK stops the fade), the pointer gone elsewhere, and
  // shown again: the scroller must not stay drawn over the strip.
  scroll->setHidden(true);
  ASSERT_TRUE(spinMainLoopUntil([&] { return !gtk_widget_get_mapped(GTK_WIDGET(scrolled)); }));
  ASSERT_TRUE(input.moveTo(gtk_widget_get_ancestor(GTK_WIDGET(scrolled), GTK_TYPE_WINDOW), 2, 2));
  scroll->setHidden(false);
  ASSERT_TRUE(gtk_widget_get_mapped(GTK_WIDGET(scrolled)));
  EXPECT_EQ(gtk_widget_get_opacity(bar), 0);
}

TEST_F(KitCollections, ScrollerSettingsReachThePeer) {
  auto scroll = view<NSScrollView>("strip");
  GtkScrolledWindow* scrolled = GTK_SCROLLED_WINDOW(scroll->peer()->widget());
  auto policies = [&] {
    GtkPolicyType h, v;
    gtk_scrolled_window_get_policy(scrolled, &h, &v);
    return std::pair{h, v};
  };
  ASSERT_EQ(policies(), std::pair(GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC));
  // A hidden scroller object is not shown, whatever the view has.
  scroll->horizontalScroller()->setHidden(true);
  EXPECT_EQ(policies(), std::pair(GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC));
  scroll->horizontalScroller()->setHidden(false);
  // An inset that moves the horizontal scroller below the view hides it.
  scroll->setScrollerInsets(NSEdgeInsetsMake(0, 0, -12, 0));
  EXPECT_EQ(policies(), std::pair(GTK_POLICY_EXTERNAL, GTK_POLICY_AUTOMATIC));
  // Hidden all round, then shown again, autohiding, along the strip only.
  scroll->setHasVerticalScroller(false);
  scroll->setHasHorizontalScroller(false);
  scroll->setAutohidesScrollers(false);
  scroll->verticalScroller()->setHidden(true);
  EXPECT_EQ(policies(), std::pair(GTK_POLICY_EXTERNAL, GTK_POLICY_EXTERNAL));
  EXPECT_FALSE(gtk_scrolled_window_get_overlay_scrolling(scrolled));
  scroll->setHasHorizontalScroller(true);
  scroll->setAutohidesScrollers(true);
  scroll->verticalScroller()->setHidden(false);
  scroll->setScrollerInsets(NSEdgeInsetsMake(0, 0, 0, 0));
  EXPECT_EQ(policies(), std::pair(GTK_POLICY_AUTOMATIC, GTK_POLICY_EXTERNAL));
  EXPECT_TRUE(gtk_scrolled_window_get_overlay_scrolling(scrolled));
  // The strip still scrolls by the wheel with its scrollers hidden.
  scroll->setHasHorizontalScroller(false);
  auto clip = scroll->contentView();
  ASSERT_TRUE(input.moveTo(widgetOf("strip"), 200, 60));
  for (int i = 0; i < 4; ++i) {
    input.wheel(7);
    spinMainLoopFor(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(spinMainLoopUntil([&] { return clip->offsetFromTopLeft().x > 0; }));
}

}  // namespace

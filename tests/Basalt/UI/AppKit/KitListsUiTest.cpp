// The kit's lists on a display of the test's own, driven by real input
// (XTest): a 10,000-row table scrolled to row 5,000 shows its cells where
// the model puts them and keeps views only for the visible rows and the
// overdraw, and after a wheel turn every visible cell is drawn whole; wheels
// over the overlay move the page or the strip by their
// direction; clicks pass the overlay to the strip; a click below the last row
// of a table clears its selection; rows and cells are labelled for
// accessibility. A screenshot is kept in build/tests/artifacts/kit-lists.png.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cmath>
#include <filesystem>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Duokit/AppKit/NSTableViewCell.h"
#include "Platform/AppKit/NSApplication.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Text/NSTextView.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "tests/Basalt/UI/AppKit/PeerChecks.h"
#include "tests/Basalt/UI/AppKit/TableDemoWindow.h"
#include "tests/support/PrivateDisplay.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XTestInput.h"

using namespace appkit;
using wendaro::testing::spinMainLoopFor;
using wendaro::testing::spinMainLoopUntil;
using wendaro::testing::TableDemoWindow;
using wendaro::testing::XTestInput;

namespace {

bool listsDisplayReady = false;

class KitLists : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { listsDisplayReady = wendaro::testing::usePrivateDisplay() && gtk_init_check(); }

  void show(std::size_t rows) {
    ASSERT_TRUE(listsDisplayReady) << "no Xvfb display";
    ASSERT_TRUE(input.isOpen()) << "no XTEST on the display";
    demo = std::make_unique<TableDemoWindow>(rows);
    demo->window->makeKeyAndOrderFront(nullptr);
    ASSERT_NE(demo->window->peer(), nullptr);
    ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*demo->content, 20);
    ASSERT_TRUE(input.focus(gtkWindow()));
    ASSERT_TRUE(spinMainLoopUntil([&] { return gtk_window_is_active(GTK_WINDOW(gtkWindow())); }));
  }

  void TearDown() override {
    if (demo) demo->window->close();
    spinMainLoopFor(std::chrono::milliseconds(20));
  }

  GtkWidget* gtkWindow() const { return demo->window->peer()->widget(); }

  bool settled() {
    return spinMainLoopUntil([&] {
      GtkWidget* w = demo->content->peer()->widget();
      return gtk_widget_get_mapped(w) && wendaro::testing::misplacedPeers(*demo->content, 20).empty();
    });
  }

  NSPoint offsetOf(const std::shared_ptr<NSScrollView>& scroll) { return scroll->contentView()->offsetFromTopLeft(); }

  XTestInput input;
  std::unique_ptr<TableDemoWindow> demo;
};

TEST_F(KitLists, AtRow5000TheVisibleCellsSitAtTheirModelFrames) {
  show(10000);
  auto table = demo->table;
  table->scrollRowToVisible(5000);
  ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*demo->content, 20);
  auto shown = table->shownRows();
  ASSERT_FALSE(shown.empty());
  EXPECT_LE(shown.front(), 5000);
  EXPECT_GE(shown.back(), 5000);
  // Visible rows plus half a screen above and below.
  NSRect visible = demo->tableScroll->documentVisibleRect();
  auto [first, count] = table->rowsInRect(NSMakeRect(0, visible.origin.y - visible.size.height / 2, visible.size.width,
                                                     visible.size.height * 2));
  EXPECT_EQ(shown.size(), static_cast<std::size_t>(count));
  EXPECT_EQ(shown.front(), first);
  EXPECT_EQ(table->subviews().size(), shown.size());
  // The peers of the visible cells are where the model has them (≤ 1 px).
  auto cell = table->viewAtColumn(0, 5000, false);
  ASSERT_TRUE(cell && cell->peer());
  graphene_rect_t b;
  ASSERT_TRUE(gtk_widget_compute_bounds(cell->peer()->widget(), demo->content->peer()->widget(), &b));
  NSRect model = cell->frameInRootTopLeft();
  EXPECT_NEAR(b.origin.y, model.origin.y, 1);
  EXPECT_NEAR(b.size.height, model.size.height, 1);
  EXPECT_GE(model.origin.y, 0);
  EXPECT_LE(model.maxY(), demo->content->bounds().size.height);
  // Rows and cells are labelled with their text for accessibility.
  auto row = table->rowViewAtRow(5000, false);
  ASSERT_TRUE(row && row->peer());
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(row->peer()->widget())), GTK_ACCESSIBLE_ROLE_ROW);
  EXPECT_EQ(gtk_accessible_get_accessible_role(GTK_ACCESSIBLE(cell->peer()->widget())), GTK_ACCESSIBLE_ROLE_CELL);
  EXPECT_EQ(std::dynamic_pointer_cast<NSTableCellView>(cell)->accessibilityText(), demo->list->arrangedObjects[5000]);

  // A real wheel turn over the table moves it down by whole wheel steps.
  CGFloat before = offsetOf(demo->tableScroll).y;
  ASSERT_TRUE(input.moveTo(demo->tableScroll->peer()->widget(), 100, 100));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.wheel(5);
  ASSERT_TRUE(spinMainLoopUntil([&] { return offsetOf(demo->tableScroll).y > before; }));
  ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*demo->content, 20);
  // Each visible cell draws its separator along its lower edge, also the
  // cells that were drawn in the overdraw or in part before the wheel.
  auto pixels = wendaro::testing::renderedPixels(demo->content->peer()->widget());
  NSRect shownNow = demo->tableScroll->documentVisibleRect();
  auto [top, visibleRows] = table->rowsInRect(shownNow);
  int checked = 0;
  for (NSInteger r = top; r < top + visibleRows; ++r) {
    auto rowCell = table->viewAtColumn(0, r, false);
    ASSERT_TRUE(rowCell);
    NSRect f = rowCell->frameInRootTopLeft();
    if (f.minY() < 0 || f.maxY() > demo->content->bounds().size.height) continue;
    // The content draws no background of its own: the line is what covers
    // the pixels there.
    int x = static_cast<int>(f.minX()) + 20, y = static_cast<int>(f.maxY());
    int covered = 0;
    for (int dy = -2; dy <= 0; ++dy) covered = std::max<int>(covered, pixels.at(x, y + dy).alpha);
    EXPECT_GT(covered, 20) << "no separator under row " << r;
    ++checked;
  }
  EXPECT_GT(checked, 10);
  wendaro::testing::saveScreenshot(gtkWindow(), std::filesystem::path(WENDARO_ARTIFACTS_DIR) / "kit-lists.png");
}

TEST_F(KitLists, WheelsOverTheOverlayGoByDirectionAndClicksPassToTheStrip) {
  show(50);
  // Scroller flags give the policies, autohiding overlay scrolling.
  GtkPolicyType h, v;
  GtkScrolledWindow* stripWidget = GTK_SCROLLED_WINDOW(demo->strip->peer()->widget());
  gtk_scrolled_window_get_policy(stripWidget, &h, &v);
  EXPECT_EQ(h, GTK_POLICY_AUTOMATIC);
  EXPECT_EQ(v, GTK_POLICY_EXTERNAL);
  EXPECT_TRUE(gtk_scrolled_window_get_overlay_scrolling(stripWidget));
  auto overlay = demo->overlayContainer->subviews().back();
  ASSERT_TRUE(std::dynamic_pointer_cast<basalt::OvVerticalScrollOverlayView>(overlay));
  ASSERT_TRUE(input.moveTo(overlay->peer()->widget(), 50, 45));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.wheel(5);  // down
  ASSERT_TRUE(spinMainLoopUntil([&] { return offsetOf(demo->page).y > 0; }));
  EXPECT_EQ(offsetOf(demo->strip).x, 0);
  CGFloat pageY = offsetOf(demo->page).y;
  ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*demo->content, 20);
  ASSERT_TRUE(input.moveTo(overlay->peer()->widget(), 50, 45));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.wheel(7);  // right
  ASSERT_TRUE(spinMainLoopUntil([&] { return offsetOf(demo->strip).x > 0; }));
  EXPECT_EQ(offsetOf(demo->page).y, pageY);
  ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*demo->content, 20);

  // A click on the overlay reaches the tile below it.
  NSPoint inOverlay{50, 45};
  auto hit = demo->overlayContainer->hitTest(demo->overlayContainer->convertPointToView(
      overlay->convertPointToView(inOverlay, demo->overlayContainer.get()), demo->overlayContainer->superview().get()));
  auto tile = std::dynamic_pointer_cast<wendaro::testing::TableDemoTile>(hit);
  ASSERT_TRUE(tile);
  ASSERT_TRUE(input.moveTo(overlay->peer()->widget(), 50, 45));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.click();
  EXPECT_TRUE(spinMainLoopUntil([&] { return tile->clicks == 1; }));
}

// A notch of a real wheel moves the table, the page and the strip as far
// as it moves GTK's own scrolled window of the same length (GTK's step:
// the length to the power 2/3), each in its axis.
TEST_F(KitLists, AWheelNotchMovesAsFarAsAGtkScrolledWindowOfTheSameLength) {
  show(200);
  // What one notch moves a GtkScrolledWindow showing the length.
  auto gtkStep = [&](int length, bool horizontal) {
    GtkWidget* other = gtk_window_new();
    gtk_window_set_decorated(GTK_WINDOW(other), FALSE);
    GtkWidget* scrolled = gtk_scrolled_window_new();
    gtk_widget_set_size_request(scrolled, horizontal ? length : 200, horizontal ? 200 : length);
    GtkWidget* large = gtk_drawing_area_new();
    gtk_widget_set_size_request(large, horizontal ? length * 10 : 200, horizontal ? 200 : length * 10);
    gtk_scrolled_window_set_child(GTK_SCROLLED_WINDOW(scrolled), large);
    gtk_window_set_child(GTK_WINDOW(other), scrolled);
    gtk_window_present(GTK_WINDOW(other));
    GtkAdjustment* adjustment = horizontal ? gtk_scrolled_window_get_hadjustment(GTK_SCROLLED_WINDOW(scrolled))
                                           : gtk_scrolled_window_get_vadjustment(GTK_SCROLLED_WINDOW(scrolled));
    double moved = -1;
    if (spinMainLoopUntil([&] { return gtk_adjustment_get_page_size(adjustment) == length; }) &&
        input.moveTo(scrolled, 20, 20)) {
      spinMainLoopFor(std::chrono::milliseconds(30));
      input.wheel(horizontal ? 7 : 5);
      if (spinMainLoopUntil([&] { return gtk_adjustment_get_value(adjustment) > 0; })) {
        moved = gtk_adjustment_get_value(adjustment);
      }
    }
    gtk_window_destroy(GTK_WINDOW(other));
    spinMainLoopFor(std::chrono::milliseconds(30));
    return moved;
  };
  struct Case {
    const char* what;
    std::shared_ptr<NSScrollView> scroll;
    std::shared_ptr<NSView> over;  // where the pointer turns the wheel
    bool horizontal;
  } cases[] = {
      {"table", demo->tableScroll, demo->tableScroll, false},
      {"page", demo->page, demo->overlayContainer, false},
      {"strip", demo->strip, demo->overlayContainer, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    NSSize visible = c.scroll->contentView()->bounds().size;
    int length = static_cast<int>(c.horizontal ? visible.width : visible.height);
    double expected = gtkStep(length, c.horizontal);
    ASSERT_GT(expected, 0) << "GTK's window moved";
    EXPECT_NEAR(expected, std::min(std::pow(length, 2.0 / 3.0), length / 2.0), 1) << "GTK's step";
    ASSERT_TRUE(input.focus(gtkWindow()));
    NSPoint before = offsetOf(c.scroll);
    ASSERT_TRUE(input.moveTo(c.over->peer()->widget(), 20, 20));
    spinMainLoopFor(std::chrono::milliseconds(30));
    input.wheel(c.horizontal ? 7 : 5);
    ASSERT_TRUE(spinMainLoopUntil([&] { return offsetOf(c.scroll) != before; }));
    NSPoint after = offsetOf(c.scroll);
    EXPECT_NEAR(c.horizontal ? after.x - before.x : after.y - before.y, expected, 1) << "a " << length << "-point view";
  }
}

TEST_F(KitLists, AClickBelowTheLastRowClearsTheSelection) {
  show(3);
  auto table = demo->table;
  auto row = table->rowViewAtRow(1, false);
  ASSERT_TRUE(row && row->peer());
  ASSERT_TRUE(input.moveToCentre(row->peer()->widget()));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.click();
  ASSERT_TRUE(spinMainLoopUntil([&] { return table->selectedRow() == 1; }));
  // Selected in the key window with the table first responder: emphasized.
  auto cell = std::dynamic_pointer_cast<NSTableCellView>(table->viewAtColumn(0, 1, false));
  ASSERT_TRUE(spinMainLoopUntil([&] { return cell->backgroundStyle() == NSBackgroundStyle::emphasized; }));
  ASSERT_TRUE(input.key("Down"));
  ASSERT_TRUE(spinMainLoopUntil([&] { return table->selectedRow() == 2; }));
  ASSERT_TRUE(input.moveTo(demo->tableScroll->peer()->widget(), 100, 300));
  spinMainLoopFor(std::chrono::milliseconds(30));
  input.click();
  EXPECT_TRUE(spinMainLoopUntil([&] { return table->selectedRow() == -1; }));
}

// A text scroll view scrolls its GtkTextView itself; the model's document
// and clip follow the adjustments to the end of a long text.
TEST_F(KitLists, ALongTextScrollsToItsEndAndTheModelFollows) {
  show(3);
  auto scroll = basalt::OvViewFactoryAppKitImp::shared()->makeTextScrollView();
  auto text = std::dynamic_pointer_cast<NSTextView>(scroll->documentView());
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += "Line " + std::to_string(i) + "\n";
  lines += "The end";
  text->setString(lines);
  scroll->setTranslatesAutoresizingMaskIntoConstraints(true);
  scroll->setFrame(NSMakeRect(0, 0, 360, 200));
  demo->content->addSubview(scroll);
  GtkWidget* textWidget = nullptr;
  ASSERT_TRUE(spinMainLoopUntil([&] {
    if (!text->peer()) return false;
    textWidget = text->peer()->widget();
    return gtk_widget_get_parent(textWidget) == scroll->peer()->widget() && gtk_widget_get_mapped(textWidget);
  }));
  GtkAdjustment* v = gtk_scrollable_get_vadjustment(GTK_SCROLLABLE(textWidget));
  // Heights of a long text are estimates until lines are laid out: keep
  // asking for the end until the text view stays there.
  auto endShown = [&] {
    GdkRectangle visible, last;
    gtk_text_view_get_visible_rect(GTK_TEXT_VIEW(textWidget), &visible);
    GtkTextIter end;
    gtk_text_buffer_get_end_iter(gtk_text_view_get_buffer(GTK_TEXT_VIEW(textWidget)), &end);
    gtk_text_view_get_iter_location(GTK_TEXT_VIEW(textWidget), &end, &last);
    return last.y >= visible.y && last.y + last.height <= visible.y + visible.height + 1;
  };
  auto atEnd = [&] {
    auto clip = scroll->contentView();
    clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{0, 1e9}));
    double end = gtk_adjustment_get_upper(v) - gtk_adjustment_get_page_size(v);
    return end > 0 && std::abs(gtk_adjustment_get_value(v) - end) < 1 &&
           std::abs(clip->offsetFromTopLeft().y - gtk_adjustment_get_value(v)) < 1 &&
           std::abs(text->frame().size.height - gtk_adjustment_get_upper(v)) < 1 && endShown();
  };
  ASSERT_TRUE(spinMainLoopUntil(atEnd)) << gtk_adjustment_get_value(v) << " of " << gtk_adjustment_get_upper(v);
  // Thousands of lines: far beyond the first screen.
  EXPECT_GT(gtk_adjustment_get_upper(v), 5000 * 10);
  EXPECT_EQ(scroll->documentVisibleRect().maxY(), text->frame().size.height);
}

// A reload asks the delegate again: the shown rows get the new texts, in
// the row and cell widgets they had (handed back for reuse and taken again),
// at their model frames, with the selection kept.
TEST_F(KitLists, AReloadShowsTheNewTextsInTheWidgetsTheRowsHad) {
  show(40);
  auto table = demo->table;
  table->selectRowIndexes({3}, false);
  auto cell = std::dynamic_pointer_cast<NSTableViewCell>(table->viewAtColumn(0, 3, false));
  auto rowView = table->rowViewAtRow(3, false);
  ASSERT_TRUE(cell && cell->peer() && rowView && rowView->peer());
  GtkWidget* cellWidget = cell->peer()->widget();
  GtkWidget* rowWidget = rowView->peer()->widget();
  std::size_t widgetsBefore = table->subviews().size();

  for (std::size_t i = 0; i < 40; ++i) demo->list->arrangedObjects[i] = "Reloaded " + std::to_string(i);
  table->reloadData();
  ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*demo->content, 20);

  auto reloaded = std::dynamic_pointer_cast<NSTableViewCell>(table->viewAtColumn(0, 3, false));
  ASSERT_TRUE(reloaded && reloaded->peer());
  EXPECT_EQ(reloaded, cell);
  EXPECT_EQ(reloaded->peer()->widget(), cellWidget);
  EXPECT_EQ(table->rowViewAtRow(3, false)->peer()->widget(), rowWidget);
  EXPECT_EQ(gtk_widget_get_parent(cellWidget), rowWidget);
  EXPECT_EQ(table->subviews().size(), widgetsBefore);
  for (auto row : table->shownRows()) {
    auto shown = std::dynamic_pointer_cast<NSTableViewCell>(table->viewAtColumn(0, row, false));
    ASSERT_TRUE(shown && shown->textLabel()->peer()) << row;
    GtkWidget* label = shown->textLabel()->peer()->widget();
    ASSERT_TRUE(GTK_IS_LABEL(label)) << row;
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(label)), ("Reloaded " + std::to_string(row)).c_str());
    EXPECT_EQ(table->rowViewAtRow(row, false)->isSelected(), row == 3) << row;
  }
  EXPECT_EQ(table->selectedRow(), 3);

  // Fewer rows: the rows past the end go, and the selection past it.
  demo->list->arrangedObjects.resize(2);
  table->reloadData();
  ASSERT_TRUE(settled()) << wendaro::testing::misplacedPeers(*demo->content, 20);
  EXPECT_EQ(table->shownRows(), (std::vector<NSInteger>{0, 1}));
  EXPECT_EQ(table->subviews().size(), 2u);
  EXPECT_FALSE(table->isRowSelected(3));
  EXPECT_EQ(table->selectedRow(), -1);
}

// A view taken out for reuse keeps its widget (out of any parent) and
// follows the model meanwhile; taken out for good, or put into a tree that
// has no widgets, it lets the widget go.
TEST_F(KitLists, ViewsOutForReuseKeepTheirWidgetsAndOthersReleaseThem) {
  show(3);
  auto field = NSTextField::labelWithString("kept");
  // Shows the field and watches its widget: GTK nulls the pointer when it
  // frees the widget.
  GtkWidget* widget = nullptr;
  auto showWatched = [&] {
    demo->content->addSubview(field);
    ASSERT_TRUE(field->peer());
    widget = field->peer()->widget();
    g_object_add_weak_pointer(G_OBJECT(widget), reinterpret_cast<gpointer*>(&widget));
  };
  showWatched();
  ASSERT_TRUE(widget);
  GtkWidget* parent = gtk_widget_get_parent(widget);

  field->removeFromSuperviewForReuse();
  ASSERT_TRUE(field->peer());
  EXPECT_EQ(field->peer()->widget(), widget);
  EXPECT_EQ(gtk_widget_get_parent(widget), nullptr);
  field->setStringValue("changed while out");
  demo->content->addSubview(field);
  ASSERT_TRUE(field->peer());
  EXPECT_EQ(field->peer()->widget(), widget);
  EXPECT_EQ(gtk_widget_get_parent(widget), parent);
  EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(widget)), "changed while out");

  // Into a tree without widgets: released.
  field->removeFromSuperviewForReuse();
  auto offScreen = make<NSView>();
  offScreen->addSubview(field);
  EXPECT_EQ(field->peer(), nullptr);
  EXPECT_EQ(widget, nullptr);

  // Taken out for good: released at once.
  showWatched();
  field->removeFromSuperview();
  EXPECT_EQ(field->peer(), nullptr);
  EXPECT_EQ(widget, nullptr);

  // Handed back to a table whose pool is full (none of the identifier was
  // ever out): let go with its widget, though the caller still holds it.
  showWatched();
  field->removeFromSuperviewForReuse();
  demo->table->enqueueReusableView("never shown", field);
  EXPECT_EQ(field->peer(), nullptr);
  EXPECT_EQ(widget, nullptr);
}

}  // namespace

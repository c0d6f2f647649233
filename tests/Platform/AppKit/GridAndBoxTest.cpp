// Grid views (frames of rows and columns with empty cells and spacings),
// boxes (content margins, separators, what a custom box paints) and the
// visual effect view's background.

#include <gtest/gtest.h>

#include "Platform/AppKit/Containers/NSBox.h"
#include "Platform/AppKit/Containers/NSGridView.h"
#include "Platform/AppKit/Containers/NSVisualEffectView.h"
#include "tests/Platform/AppKit/FrameDump.h"
#include "tests/Platform/AppKit/PaintedView.h"
#include "tests/Platform/AppKit/TestViews.h"

using namespace appkit;
using wendaro::testing::Box;
using wendaro::testing::frameTree;
using Painted = wendaro::testing::PaintedView;

namespace {

// A view that wants to be w × h, so the grid's column widths and row heights can be worked out by
// hand from the numbers in the test.
std::shared_ptr<Box> sized(CGFloat w, CGFloat h) { return make<Box>(NSSize{w, h}); }

}  // namespace

TEST(GridView, ColumnsAsWideAsTheirWidestViewRowsAsTallAsTheirTallest) {
  auto a = sized(40, 20), b = sized(70, 10), c = sized(30, 30);
  // The rows differ in length on purpose: the column count comes from the longest row, 2, and the
  // empty third row still counts as a row.
  auto grid = NSGridView::gridViewWithViews({{a, b}, {NSGridCell::emptyContentView(), c}, {}});
  EXPECT_EQ(grid->numberOfRows(), 3u);
  EXPECT_EQ(grid->numberOfColumns(), 2u);
  EXPECT_EQ(grid->contentViewAt(0, 1), NSGridCell::emptyContentView());
  EXPECT_EQ(grid->contentViewAt(1, 1), c);
  EXPECT_EQ(grid->subviews().size(), 3u);  // the empty content view is never shown

  auto root = make<NSView>(NSMakeRect(0, 0, 300, 200));
  root->setSubviews({grid});
  grid->setTranslatesAutoresizingMaskIntoConstraints(false);
  grid->leadingAnchor()->constraintEqualToAnchor(root->leadingAnchor())->setActive(true);
  // Only two edges are pinned, so the grid's width and height must come from its contents. Its top
  // edge meets the root's at 200, which puts its origin at 200 - 56 = 144, as y grows upwards.
  grid->topAnchor()->constraintEqualToAnchor(root->topAnchor())->setActive(true);
  root->layoutSubtreeIfNeeded();
  // Column 0 is 40 wide, column 1 starts 6 later; row 0 is 20 tall, row 1
  // starts 6 below it; the empty third row adds nothing.
  EXPECT_EQ(grid->frame(), NSMakeRect(0, 144, 116, 56)) << frameTree(*root);
  // Views keep their own size and sit at the top left of their cell. In a grid 56 tall, a starts
  // at 56 - 20 = 36, and the shorter b at 56 - 10 = 46 in the same row.
  EXPECT_EQ(a->frame(), NSMakeRect(0, 36, 40, 20)) << frameTree(*root);
  EXPECT_EQ(b->frame(), NSMakeRect(46, 46, 70, 10)) << frameTree(*root);
  EXPECT_EQ(c->frame(), NSMakeRect(46, 0, 30, 30)) << frameTree(*root);

  // New spacings must reach a grid that is already laid out: the width becomes 40 + 10 + 70 = 120,
  // the height 20 + 0 + 30 = 50, and column 1 starts at 50.
  grid->setColumnSpacing(10);
  grid->setRowSpacing(0);
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(c->frame(), NSMakeRect(50, 0, 30, 30)) << frameTree(*root);
  EXPECT_EQ(grid->frame().size, (NSSize{120, 50})) << frameTree(*root);

  // Columns come first in the arguments here, and in contentViewAt as well, so (1, 2) is the last
  // cell of a grid with 2 columns and 3 rows.
  auto blank = NSGridView::gridViewWithNumberOfColumns(2, 3);
  EXPECT_EQ(blank->numberOfColumns(), 2u);
  EXPECT_EQ(blank->numberOfRows(), 3u);
  EXPECT_EQ(blank->contentViewAt(1, 2), NSGridCell::emptyContentView());
  // The first grid still shows a at this point; putting it into a cell here has to move it to the
  // new grid.
  blank->setContentViewAt(1, 2, a);
  EXPECT_EQ(a->superview(), blank);
}

TEST(BoxView, ContentMarginsSeparatorsAndPaint) {
  auto box = make<NSBox>(NSMakeRect(0, 0, 100, 60));
  box->setTranslatesAutoresizingMaskIntoConstraints(false);
  // The margins count on both sides: the content is 100 - 2 × 4 = 92 wide and 60 - 2 × 3 = 54
  // tall.
  box->setContentViewMargins(NSSize{4, 3});
  auto root = make<NSView>(NSMakeRect(0, 0, 100, 60));
  root->addSubview(box);
  root->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|[b]|", 0, nullptr, {{"b", box}}));
  root->addConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:|[b]|", 0, nullptr, {{"b", box}}));
  root->layoutSubtreeIfNeeded();
  EXPECT_EQ(box->contentView()->frame(), NSMakeRect(4, 3, 92, 54)) << frameTree(*root);

  // A separator is one point across its longer side and shows no content.
  auto line = make<NSBox>(NSMakeRect(0, 0, 10, 2));
  line->setBoxType(NSBoxType::separator);
  EXPECT_EQ(line->intrinsicContentSize(), (NSSize{NSViewNoIntrinsicMetric, 1}));
  EXPECT_TRUE(line->subviews().empty());
  // The direction follows the current frame, so turning the frame upright swaps which dimension is
  // fixed at one point.
  line->setFrameSize(NSSize{2, 10});
  EXPECT_EQ(line->intrinsicContentSize(), (NSSize{1, NSViewNoIntrinsicMetric}));

  // A custom box fills its bounds and strokes its border inside them.
  auto custom = make<NSBox>(NSMakeRect(0, 0, 10, 10));
  custom->setBoxType(NSBoxType::custom);
  custom->setFillColor(NSColor::withRed(1, 0, 0, 1));
  custom->setBorderColor(NSColor::withRed(0, 0, 1, 1));
  // Two points of border cover pixels 0 and 1, so the fill first shows at pixel 2. The expected
  // values are written as alpha, red, green, blue.
  custom->setBorderWidth(2);
  EXPECT_TRUE(custom->isOpaque());
  {
    Painted p(*custom);
    EXPECT_EQ(p.at(0, 0), 0xFF0000FFu);
    EXPECT_EQ(p.at(1, 5), 0xFF0000FFu);
    EXPECT_EQ(p.at(2, 5), 0xFFFF0000u);
    EXPECT_EQ(p.at(5, 5), 0xFFFF0000u);
    EXPECT_EQ(p.at(9, 9), 0xFF0000FFu);
  }
  // The border width is still 2, yet without a border type the fill must reach the corner pixel.
  custom->setBorderType(NSBorderType::noBorder);
  custom->setFillColor(NSColor::withRed(0, 1, 0, 0.5));
  EXPECT_FALSE(custom->isOpaque());
  {
    Painted p(*custom);
    // The colour is premultiplied: alpha 0.5 rounds to 0x80, and full green scaled by it is 0x80
    // too.
    EXPECT_EQ(p.at(0, 0), 0x80008000u);
  }
}

TEST(VisualEffectView, PaintsTheSidebarBackgroundAndKeepsVibrancy) {
  auto view = make<NSVisualEffectView>(NSMakeRect(0, 0, 4, 4));
  view->setAllowsVibrancy(false);
  // Set after the vibrancy flag, so that a material change which reset the flag would show in the
  // next check.
  view->setMaterial(NSVisualEffectMaterial::sidebar);
  EXPECT_FALSE(view->allowsVibrancy());
  Painted p(*view);
  auto c = NSVisualEffectView::sidebarBackgroundColor(false)->components();
  auto byte = [](CGFloat v) { return static_cast<std::uint32_t>(std::lround(v * 255)); };
  EXPECT_EQ(p.at(2, 2), 0xFF000000u | byte(c.red) << 16 | byte(c.green) << 8 | byte(c.blue));
}

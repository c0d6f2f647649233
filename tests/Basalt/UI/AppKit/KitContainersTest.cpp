// The factory's stacks, spacers, boxes, separators, grids and colour views,
// the divider view's lines read from pixels, and the small views.

#include <gtest/gtest.h>

#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Basalt/UI/AppKit/Views/OvWith.h"
#include "Basalt/UI/AppKit/Views/UXStackViews.h"
#include "Basalt/UI/Common/Views/OvMarkerView.h"
#include "Basalt/UI/Common/Views/OvSimpleColorView.h"
#include "Basalt/UI/Common/Views/OvTopLeftView.h"
#include "tests/Platform/AppKit/PaintedView.h"

using namespace appkit;
using basalt::OvViewFactoryAppKitImp;
using wendaro::testing::PaintedView;

namespace {

// Checks the views the shared factory builds through their public getters, and what the divider
// and colour views draw through single pixels. Each test makes its own views, so no state passes
// between tests, but inside a test later checks rely on earlier setter calls. Drawing is read by
// giving a laid-out view to PaintedView and comparing packed pixels, with alpha in the top byte
// and then red, green and blue, so opaque red is 0xFFFF0000 and an untouched pixel is 0.
constexpr std::uint32_t kitRed = 0xFFFF0000u;

// Without an identifier the view keeps none. The divider test depends on this, since views named
// "title" or "spacer" are treated differently there from unnamed ones.
std::shared_ptr<NSView> framed(NSRect frame, const char* identifier = nullptr) {
  auto view = make<NSView>(frame);
  if (identifier) view->setIdentifier(identifier);
  return view;
}

// The returned pointers own nothing, so the view must outlive the list and keep its constraints
// while the list is in use.
std::vector<NSLayoutConstraint*> activeConstraintsOf(const NSView& view) {
  std::vector<NSLayoutConstraint*> list;
  for (const auto& c : view.constraints()) list.push_back(c.get());
  return list;
}

}  // namespace

TEST(KitFactoryStacks, StacksDropAbsentViewsAndConfigureBeforeTheIdentifier) {
  auto factory = OvViewFactoryAppKitImp::shared();
  auto a = make<NSView>(), b = make<NSView>();
  // Starts as "unset" so that a configure callback that never runs fails the later check, which
  // expects the callback to have stored an empty optional.
  std::optional<std::string> identifierSeenByConfigure = "unset";
  basalt::OvStackArguments arguments;
  arguments.identifier = "row";
  arguments.alignment = NSLayoutAttribute::firstBaseline;
  // This value is read back as the stack's own hugging across its axis, while stackHugging is read
  // back as content hugging along it. The differing numbers, 300 and 700, would expose a swap.
  arguments.hugging = 300;
  arguments.spacing = 4;
  arguments.views = {a, nullptr, b};
  arguments.configure = [&](NSStackView& stack) { identifierSeenByConfigure = stack.identifier(); };
  arguments.stackHugging = 700;
  auto row = factory->makeHorizontalStack(arguments);
  EXPECT_TRUE(row->isKindOfClass(basalt::UXHorizontalStackView::staticClass()));
  EXPECT_EQ(row->arrangedSubviews(), (std::vector<std::shared_ptr<NSView>>{a, b}));
  EXPECT_EQ(identifierSeenByConfigure, std::nullopt);
  EXPECT_EQ(row->identifier(), "row");
  EXPECT_EQ(row->alignment(), NSLayoutAttribute::firstBaseline);
  EXPECT_EQ(row->spacing(), 4);
  EXPECT_EQ(row->huggingPriorityForOrientation(NSLayoutConstraintOrientation::vertical), 300);
  EXPECT_EQ(row->contentHuggingPriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 700);
  EXPECT_FALSE(row->translatesAutoresizingMaskIntoConstraints());

  // With both optionals empty, the column falls back to centerX alignment and a horizontal hugging
  // of 250.
  auto column = factory->makeStackView({}, NSUserInterfaceLayoutOrientation::vertical, std::nullopt, std::nullopt, 0, {});
  EXPECT_TRUE(column->isKindOfClass(basalt::UXVerticalStackView::staticClass()));
  EXPECT_EQ(column->orientation(), NSUserInterfaceLayoutOrientation::vertical);
  EXPECT_EQ(column->alignment(), NSLayoutAttribute::centerX);
  EXPECT_EQ(column->huggingPriorityForOrientation(NSLayoutConstraintOrientation::horizontal), 250);
}

TEST(KitFactoryStacks, SpacersHoldTheirSizesOrTheirMinimumsAndHugLittle) {
  // The constraints are compared by position, so a row with both sizes must list height before
  // width.
  struct SpacerCase {
    std::optional<CGFloat> height, width;
    bool minimum;
    std::vector<std::pair<NSLayoutAttribute, NSLayoutRelation>> constraints;
    NSLayoutPriority hugH, hugV;
  };
  // A minimum spacer hugs at only 50 along the axis it was given, so it can stretch there, and
  // keeps 250 on the other. The fixed 10 by 20 spacer keeps 250 on both.
  const std::vector<SpacerCase> cases = {
      {10, std::nullopt, true, {{NSLayoutAttribute::height, NSLayoutRelation::greaterThanOrEqual}}, 250, 50},
      {10, 20, false, {{NSLayoutAttribute::height, NSLayoutRelation::equal}, {NSLayoutAttribute::width, NSLayoutRelation::equal}}, 250, 250},
      {std::nullopt, 20, true, {{NSLayoutAttribute::width, NSLayoutRelation::greaterThanOrEqual}}, 50, 250},
  };
  for (const auto& c : cases) {
    auto spacer = OvViewFactoryAppKitImp::shared()->makeSpacer(c.height, c.width, c.minimum);
    auto list = activeConstraintsOf(*spacer);
    // Must stop the test on a mismatch, because the loop below runs to the size of list and
    // indexes c.constraints with the same i.
    ASSERT_EQ(list.size(), c.constraints.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      EXPECT_EQ(list[i]->firstAttribute(), c.constraints[i].first);
      EXPECT_EQ(list[i]->relation(), c.constraints[i].second);
      // The expected constants are not part of the table: every height above is 10 and every width
      // 20. A row with another size needs this line changed too.
      EXPECT_EQ(list[i]->constant(), list[i]->firstAttribute() == NSLayoutAttribute::height ? 10 : 20);
    }
    EXPECT_EQ(spacer->horizontalContentHuggingPriority(), c.hugH);
    EXPECT_EQ(spacer->verticalContentHuggingPriority(), c.hugV);
  }
}

TEST(KitFactoryBoxes, BoxesSeparatorsColourViewsAndButtons) {
  auto factory = OvViewFactoryAppKitImp::shared();
  auto box = factory->makeConfiguredBox([](NSBox& b) { b.setBorderWidth(3); });
  EXPECT_EQ(box->titlePosition(), NSTitlePosition::noTitle);
  EXPECT_EQ(box->borderWidth(), 3);
  EXPECT_EQ(box->frame(), NSMakeRect(0, 0, 128, 128));

  auto line = factory->makeHorizontalSeparator();
  EXPECT_EQ(line->boxType(), NSBoxType::separator);
  EXPECT_EQ(line->frame(), NSMakeRect(0, 0, 10, 2));
  ASSERT_EQ(line->constraints().size(), 1u);
  EXPECT_EQ(line->constraints()[0]->firstAttribute(), NSLayoutAttribute::width);
  EXPECT_EQ(line->constraints()[0]->relation(), NSLayoutRelation::greaterThanOrEqual);
  // A separator hugs at 750 across its thickness, here vertically. The upright one below mirrors
  // this with 750 horizontally and stays at 250 vertically.
  EXPECT_EQ(line->verticalContentHuggingPriority(), 750);
  auto upright = factory->makeVerticalSeparator();
  EXPECT_EQ(upright->constraints()[0]->firstAttribute(), NSLayoutAttribute::height);
  EXPECT_EQ(upright->horizontalContentHuggingPriority(), 750);
  EXPECT_EQ(upright->verticalContentHuggingPriority(), 250);

  // A null colour still yields a colour object, one with zero alpha, so fillColor() can be
  // dereferenced.
  auto clear = factory->makeColorBox(nullptr);
  EXPECT_EQ(clear->boxType(), NSBoxType::custom);
  EXPECT_EQ(clear->fillColor()->alphaComponent(), 0);
  EXPECT_EQ(clear->borderType(), NSBorderType::noBorder);
  EXPECT_EQ(clear->contentViewMargins(), (NSSize{0, 0}));

  auto red = NSColor::withRed(1, 0, 0, 1);
  // The flag picks the class: true gives an NSBox, false the lighter OvSimpleColorView that the
  // cast below expects.
  auto boxed = factory->makeColorView(red, true);
  EXPECT_TRUE(boxed->isKindOfClass(NSBox::staticClass()));
  auto plain = std::dynamic_pointer_cast<basalt::OvSimpleColorView>(factory->makeColorView(red, false));
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->fillColor(), red);
  EXPECT_FALSE(plain->translatesAutoresizingMaskIntoConstraints());

  EXPECT_EQ(factory->makeCheckbox(std::nullopt)->title(), "");
  EXPECT_EQ(factory->makeCheckbox("On")->state(), NSControlStateValueOff);
  // A missing title becomes an empty string. The size of 24 brings two constraints, whereas the
  // call with a trailing true adds none.
  auto sized = factory->makeSizedButton("go", std::nullopt, nullptr, 24);
  EXPECT_EQ(sized->title(), "");
  EXPECT_EQ(sized->identifier(), "go");
  EXPECT_EQ(sized->constraints().size(), 2u);
  EXPECT_TRUE(factory->makeSizedButton(std::nullopt, "x", nullptr, 24, true)->constraints().empty());

  // Unlike the stacks, grids and plain colour view, this view and the autoresizing one keep their
  // autoresizing mask translated into constraints.
  auto effect = factory->makeVisualEffectView();
  EXPECT_TRUE(effect->translatesAutoresizingMaskIntoConstraints());
  auto autoresizing = factory->makeAutoresizingView();
  EXPECT_EQ(autoresizing->autoresizingMask(), NSViewWidthSizable | NSViewHeightSizable);
  EXPECT_TRUE(autoresizing->translatesAutoresizingMaskIntoConstraints());
  bool ran = false;
  // Comparing addresses shows that the callback gets the very object passed in, not a copy. The
  // same pointer must also come back from the call.
  auto same = basalt::with(plain, [&](basalt::OvSimpleColorView& v) { ran = &v == plain.get(); });
  EXPECT_TRUE(ran);
  EXPECT_EQ(same, plain);
}

TEST(KitFactoryGrids, RowsWithoutViewsAreDroppedAndGapsBecomeEmptyCells) {
  auto factory = OvViewFactoryAppKitImp::shared();
  auto a = make<NSView>(), b = make<NSView>();
  // The all-null row and the empty row vanish, leaving {a, null} and {null, b}. Indices are column
  // first, then row, so the gap after a is at (1, 0) and b at (1, 1).
  auto grid = factory->makeGridViewFromRows({{nullptr, nullptr}, {a, nullptr}, {}, {nullptr, b}});
  EXPECT_EQ(grid->numberOfRows(), 2u);
  EXPECT_EQ(grid->contentViewAt(0, 0), a);
  EXPECT_EQ(grid->contentViewAt(1, 0), NSGridCell::emptyContentView());
  EXPECT_EQ(grid->contentViewAt(1, 1), b);
  EXPECT_FALSE(grid->translatesAutoresizingMaskIntoConstraints());
  EXPECT_EQ(factory->makeGridView(3, 2)->numberOfColumns(), 3u);
  // Without a second count the first one is not applied either, and the grid starts with no
  // columns.
  EXPECT_EQ(factory->makeGridView(3, std::nullopt)->numberOfColumns(), 0u);
}

TEST(KitDividerView, LinesAtTheLeadingEdgeOfEveryCountedSubviewButTheFirst) {
  auto divider = OvViewFactoryAppKitImp::shared()->makeSubviewDividerView(
      [](basalt::OvSubviewDividerView& v) { v.setDividerColor(NSColor::withRed(1, 0, 0, 1)); });
  divider->setFrame(NSMakeRect(0, 0, 240, 120));
  // The views at y 10, 40 and 80 count. The first gets no line, and the others get one in the
  // pixel row just before their top edge: 40 gives row 39 and 80 gives row 79.
  divider->setSubviews({framed(NSMakeRect(10, 0, 200, 8), "title"), framed(NSMakeRect(10, 10, 200, 30)),
                        framed(NSMakeRect(10, 40, 200, 30)), framed(NSMakeRect(10, 70, 200, 10), "spacer"),
                        framed(NSMakeRect(10, 80, 200, 30))});
  {
    // Full width: lines from x 10 to 210 at y 39.5 and 79.5; none above
    // the first counted subview or the spacer.
    PaintedView p(*divider);
    EXPECT_EQ(p.at(10, 39), kitRed);
    EXPECT_EQ(p.at(209, 39), kitRed);
    // The line covers x 10 up to but not including 210, so pixel 209 is the last red one.
    EXPECT_EQ(p.at(210, 39), 0u);
    EXPECT_EQ(p.at(100, 38), 0u);
    EXPECT_EQ(p.at(100, 40), 0u);
    EXPECT_EQ(p.at(100, 79), kitRed);
    // Row 9 lies above the first counted view and row 69 above the spacer. Red in either would
    // mean that a named view had been counted.
    EXPECT_EQ(p.at(100, 9), 0u);
    EXPECT_EQ(p.at(100, 69), 0u);
  }
  divider->setFullWidth(false);
  {
    // Inset: from x 12 (the padding) to 209.
    PaintedView p(*divider);
    EXPECT_EQ(p.at(11, 39), 0u);
    EXPECT_EQ(p.at(12, 39), kitRed);
    EXPECT_EQ(p.at(208, 39), kitRed);
    EXPECT_EQ(p.at(209, 39), 0u);
  }
  divider->setVertical(true);
  divider->setSubviews({framed(NSMakeRect(0, 0, 120, 44)), framed(NSMakeRect(120, 0, 80, 44))});
  {
    // The second view starts at x 120, so its line fills column 119 for the view's height of 44,
    // rows 0 to 43. Full width is still off from the step above, yet the line starts at row 0.
    PaintedView p(*divider);
    EXPECT_EQ(p.at(119, 0), kitRed);
    EXPECT_EQ(p.at(119, 43), kitRed);
    EXPECT_EQ(p.at(119, 44), 0u);
    EXPECT_EQ(p.at(120, 20), 0u);
  }
  // One counted subview, or none: no line.
  divider->setSubviews({framed(NSMakeRect(120, 0, 80, 44)), framed(NSMakeRect(0, 0, 100, 44), "title")});
  PaintedView p(*divider);
  // Column 119 was red before. Now the view at x 120 is the only one counted, as the other is
  // named "title", so it is the first and gets no line.
  EXPECT_EQ(p.at(119, 20), 0u);
}

TEST(KitDividerView, StartsAsDocumentedAndTakesItsColourFromTheAppearance) {
  auto divider = make<basalt::OvSubviewDividerView>(NSZeroRect);
  EXPECT_FALSE(divider->isVertical());
  EXPECT_TRUE(divider->fullWidth());
  EXPECT_EQ(divider->dividerPadding(), 2);
  EXPECT_TRUE(divider->isFlipped());
  // The appearance is set on the view itself, so the result does not hang on the desktop's current
  // theme.
  divider->setAppearance(NSAppearance::named(NSAppearanceNameAqua));
  EXPECT_EQ(divider->effectiveDividerColor()->components(), NSColor::lightGrayColor()->components());
  divider->setAppearance(NSAppearance::named(NSAppearanceNameDarkAqua));
  auto dark = divider->effectiveDividerColor();
  EXPECT_EQ(dark->description(), NSColor::separatorColor()->description());
}

TEST(KitSmallViews, ColourViewsMarkerAndTopLeftView) {
  auto none = basalt::OvSimpleColorView::withFillColor(nullptr, nullptr);
  EXPECT_EQ(none->frame(), NSMakeRect(0, 0, 128, 128));
  EXPECT_FALSE(none->translatesAutoresizingMaskIntoConstraints());
  // Opacity follows the fill's alpha: no fill and an alpha of 0.5 both leave the view non-opaque,
  // and only the alpha of 1 below makes it opaque.
  EXPECT_FALSE(none->isOpaque());
  none->setFillColor(NSColor::withRed(0, 0, 1, 0.5));
  EXPECT_FALSE(none->isOpaque());
  none->setFillColor(NSColor::withRed(0, 0, 1, 1));
  EXPECT_TRUE(none->isOpaque());

  // Stroke only: the outline of the bounds, half of the line cut off.
  auto outline = basalt::OvSimpleColorView::withFillColor(nullptr, NSColor::withRed(1, 0, 0, 1));
  outline->setFrame(NSMakeRect(0, 0, 6, 6));
  PaintedView p(*outline);
  // The stroke is centred on the bounds' edge, so only half its width falls in the edge pixel.
  // Half of 255, rounded up, is 128, or 0x80. The centre pixel stays empty because there is no
  // fill.
  EXPECT_EQ(p.at(0, 3) >> 24, 0x80u);
  EXPECT_EQ(p.at(3, 3), 0u);

  auto marker = make<basalt::OvMarkerView>();
  EXPECT_EQ(marker->fillColor(), nullptr);
  EXPECT_EQ(marker->strokeColor(), nullptr);
  EXPECT_FALSE(marker->isOpaque());
  EXPECT_FALSE(marker->translatesAutoresizingMaskIntoConstraints());

  auto topLeft = make<basalt::OvTopLeftView>(NSMakeRect(0, 0, 100, 50));
  auto child = make<NSView>(NSMakeRect(0, 0, 10, 10));
  topLeft->addSubview(child);
  auto root = make<NSView>(NSMakeRect(0, 0, 100, 50));
  // Both views need a common ancestor for the conversion. The root is 50 high and the child 10, so
  // a child at the top has its lower edge at 50 - 10 = 40.
  root->addSubview(topLeft);
  // The child's origin is the top-left corner: in the unflipped root its
  // top edge is the root's top.
  EXPECT_EQ(child->convertRectToView(child->bounds(), root.get()), NSMakeRect(0, 40, 10, 10));
}

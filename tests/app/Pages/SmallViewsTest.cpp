// The catalog metrics, the badge formatter and the section title's layout.

#include <gtest/gtest.h>

#include <cmath>

#include "Platform/AppKit/NSLayoutConstraint.h"
#include "Platform/Foundation/Date.h"
#include "app/Pages/CatalogStyle.h"
#include "app/Pages/SectionTitleView.h"
#include "app/Pages/UnreadCountFormatter.h"

namespace {

using appkit::NSFont;
using foundation::AnyValue;
using tove::ToveStyle;

TEST(CatalogMetrics, BuiltOnceFromTheSharedStyleAndTheSystemFont) {
  const auto& catalog = ToveStyle::Catalog::shared();
  // Addresses are compared, not contents: a second catalog built with equal values would fail
  // here.
  EXPECT_EQ(&catalog, &ToveStyle::Catalog::shared());
  EXPECT_EQ(catalog.style, ToveStyle::shared());
  ToveStyle::Catalog copy = ToveStyle::Catalog::shared();
  EXPECT_EQ(copy.titleFont, catalog.titleFont) << "copies share the font objects";
  EXPECT_EQ(copy.content.banner.titleFont, catalog.content.banner.titleFont);

  struct Case {
    const char* name;
    std::shared_ptr<NSFont> font;
    double size;
    int weight;
  };
  const int semibold = NSFont::systemFontOfSize(12, appkit::NSFontWeightSemibold)->weight();
  const int regular = NSFont::systemFontOfSize(12, appkit::NSFontWeightRegular)->weight();
  // Both weights are read back from the system font, so the table below needs no weight numbers of
  // its own. If they were equal, its weight column could not tell semibold from regular.
  EXPECT_NE(semibold, regular);
  // The small item and the banner follow the system size: at 13 points they would be 15 and 26.
  // The other sizes are fixed.
  const Case fonts[] = {
      {"title", catalog.titleFont, 32, semibold},
      {"content title", catalog.content.titleFont, 18, semibold},
      {"content text", catalog.content.textFont, 18, regular},
      {"small item", catalog.content.smallItem.titleFont, NSFont::systemFontSize() + 2, semibold},
      {"banner", catalog.content.banner.titleFont, 2 * NSFont::systemFontSize(), semibold},
  };
  for (const auto& c : fonts) {
    SCOPED_TRACE(c.name);
    // Stops the whole test on a null font, before the lines below dereference it.
    ASSERT_TRUE(c.font);
    EXPECT_EQ(c.font->pointSize(), c.size);
    EXPECT_EQ(c.font->weight(), c.weight);
  }
  // (top, left, bottom, right)
  EXPECT_EQ(catalog.content.inset, (appkit::NSEdgeInsets{38, 50, 0, 40}));
  // These are the 10 above and 20 below the line that the section title's layout test measures.
  EXPECT_EQ(catalog.content.titleSeparator, (appkit::NSEdgeInsets{10, 0, 20, 0}));
  EXPECT_EQ(catalog.content.headerButtonsInset, (appkit::NSEdgeInsets{5, 12, 0, 12}));
  EXPECT_EQ(catalog.sidebar.inset, (appkit::NSEdgeInsets{45, 22, 20, 22}));
  EXPECT_EQ(catalog.content.smallItem.collectionViewSize, (appkit::NSSize{220, 80}));
  EXPECT_EQ(catalog.content.screenItem.collectionViewSize, (appkit::NSSize{400, 334}));
}

TEST(UnreadCountFormatter, TheBadgeRule) {
  const auto& formatter = *wendaro::UnreadCountFormatter::shared();
  struct Case {
    AnyValue value;
    std::optional<std::string> text;
  };
  // The integers sit on both sides of each edge: 0 and 1, 500 and 501, 1000 and 1001. A double
  // needs a whole value: 42.0 reads as 42, while 2.5 gives no text. A string passes through
  // unchanged, and true is not taken for 1.
  const Case cases[] = {
      {AnyValue(0), std::nullopt},
      {AnyValue(-3), std::nullopt},
      {AnyValue(1), "1"},
      {AnyValue(500), "500"},
      {AnyValue(501), "\xE2\x88\x9E"},
      {AnyValue(1000), "\xE2\x88\x9E"},
      {AnyValue(1001), "\xF0\x9F\xA4\xAF"},
      {AnyValue::int32(42), "42"},
      {AnyValue(42.0), "42"},
      {AnyValue(2.5), std::nullopt},
      {AnyValue(std::string("new")), "new"},
      {AnyValue(foundation::Date()), std::nullopt},
      {AnyValue(true), std::nullopt},
      {AnyValue(), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value.description());
    // Optionals are compared, so no text and an empty text count as different results.
    EXPECT_EQ(formatter.stringForObjectValue(c.value), c.text);
  }
}

TEST(SectionTitleView, LabelThenSeparatorAcrossTheWidth) {
  auto view = appkit::make<wendaro::SectionTitleView>();
  EXPECT_EQ(view->title(), "");
  view->setTitle("Popular Packages");
  EXPECT_EQ(view->titleLabel()->stringValue(), "Popular Packages");
  EXPECT_EQ(view->titleLabel()->font(), ToveStyle::Catalog::shared().titleFont);

  // Pinned to the top of a 400-wide page; its height is its own.
  auto page = appkit::make<appkit::NSView>(appkit::NSMakeRect(0, 0, 400, 300));
  // Added before the constraints are activated, because constraints between two views need a
  // common ancestor.
  page->addSubview(view);
  // Otherwise the view's autoresizing mask would add constraints from its current frame, and they
  // would compete with the three below.
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  appkit::NSLayoutConstraint::activateConstraints({
      view->leadingAnchor()->constraintEqualToAnchor(page->leadingAnchor()),
      view->trailingAnchor()->constraintEqualToAnchor(page->trailingAnchor()),
      view->topAnchor()->constraintEqualToAnchor(page->topAnchor()),
  });
  // The constraints reach the frames in this pass, so the frames are read after it.
  page->layoutSubtreeIfNeeded();
  auto frame = view->frame();
  auto label = view->titleLabel()->frame();
  // Guards the index below: the separator is the second subview.
  ASSERT_EQ(view->subviews().size(), 2u);
  auto separator = view->subviews()[1]->frame();
  EXPECT_NEAR(frame.size.width, 400, 0.5);
  EXPECT_NEAR(label.size.width, 400, 0.5);
  EXPECT_NEAR(separator.size.width, 400, 0.5);
  // The width checks alone would accept a label collapsed to no height; its title font is 32
  // points.
  EXPECT_GT(label.size.height, 30);
  // Flipped or not, the gaps are the same: 10 between label and line, 20
  // below the line.
  const double labelBottom = view->isFlipped() ? label.origin.y + label.size.height : label.origin.y;
  const double lineTop = view->isFlipped() ? separator.origin.y : separator.origin.y + separator.size.height;
  const double lineBottom = view->isFlipped() ? separator.origin.y + separator.size.height : separator.origin.y;
  EXPECT_NEAR(std::abs(lineTop - labelBottom), 10, 0.5);
  EXPECT_NEAR(view->isFlipped() ? frame.size.height - lineBottom : lineBottom, 20, 0.5);
}

}  // namespace

// The kit's collection pieces: the left-aligned flow layout (lines, wraps,
// sections, supplementary views, and a 100,000-item section whose last item
// is asked for directly), and the factory's collection scroll views.

#include <gtest/gtest.h>

#include <vector>

#include "Basalt/UI/AppKit/Views/OvCVLeftFlowLayout.h"
#include "Basalt/UI/AppKit/Views/OvScrollTableViews.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"
#include "Platform/AppKit/Collections/NSCollectionView.h"

using namespace appkit;
using basalt::OvCVLeftFlowLayout;

namespace {

class LeftFlowTestItem : public NSCollectionViewItem {
  APPKIT_CLASS(LeftFlowTestItem, NSCollectionViewItem)
};
APPKIT_DEFINE_CLASS(LeftFlowTestItem, NSCollectionViewItem)

// Sections of items whose widths come from a function of the index.
class LeftFlowTestSource : public NSCollectionViewDataSource, public NSCollectionViewDelegate,
                           public NSCollectionViewDelegateFlowLayout {
 public:
  NSInteger numberOfSectionsInCollectionView(NSCollectionView&) override { return static_cast<NSInteger>(counts.size()); }
  NSInteger collectionView_numberOfItemsInSection(NSCollectionView&, NSInteger section) override {
    return counts[static_cast<std::size_t>(section)];
  }
  std::shared_ptr<NSCollectionViewItem> collectionView_itemForRepresentedObjectAtIndexPath(NSCollectionView& view,
                                                                                         const NSIndexPath& path) override {
    return view.makeItemWithIdentifier("left", path);
  }
  std::optional<NSSize> collectionView_layout_sizeForItemAtIndexPath(NSCollectionView&, NSCollectionViewLayout&,
                                                                     const NSIndexPath& path) override {
    return NSMakeSize(width ? width(path.item) : 50, 50);
  }
  std::vector<NSInteger> counts;
  std::function<CGFloat(NSInteger)> width;
};

struct LeftFlowFixture {
  explicit LeftFlowFixture(std::vector<NSInteger> counts) {
    source->counts = std::move(counts);
    // Not shown in a clip: no items are made, only the layout is asked.
    view = make<NSCollectionView>(NSMakeRect(0, 0, 400, 0));
    view->registerClassForItemWithIdentifier(&LeftFlowTestItem::staticClass(), "left");
    layout->setSectionInset(NSEdgeInsetsMake(0, 10, 0, 10));
    layout->setMinimumInteritemSpacing(10);
    view->setCollectionViewLayout(layout);
    view->setDelegate(source);
    view->setDataSource(source);
  }
  CGFloat xOf(NSInteger item, NSInteger section = 0) {
    return layout->layoutAttributesForItemAtIndexPath(NSIndexPath{section, item})->frame().origin.x;
  }
  std::shared_ptr<LeftFlowTestSource> source = std::make_shared<LeftFlowTestSource>();
  std::shared_ptr<OvCVLeftFlowLayout> layout = make<OvCVLeftFlowLayout>();
  std::shared_ptr<NSCollectionView> view;
};

TEST(KitLeftFlowLayout, ItemsGatherAtTheLeftOfTheirLines) {
  LeftFlowFixture f({8, 2});
  f.layout->setHeaderReferenceSize(NSMakeSize(0, 20));
  // Six items fill the first line of section 0; two wrap; section 1 starts
  // again at the inset.
  struct Case {
    NSIndexPath path;
    CGFloat x;
  } cases[] = {{{0, 0}, 10}, {{0, 1}, 70}, {{0, 2}, 130}, {{0, 5}, 310}, {{0, 6}, 10}, {{0, 7}, 70}, {{1, 0}, 10}, {{1, 1}, 70}};
  auto all = f.layout->layoutAttributesForElementsInRect(NSMakeRect(0, 0, 400, 1000));
  std::map<NSIndexPath, NSRect> inRect;
  for (auto& a : all) {
    if (a->representedElementCategory() == NSCollectionElementCategory::item) inRect[*a->indexPath()] = a->frame();
  }
  for (auto& c : cases) {
    EXPECT_EQ(f.xOf(c.path.item, c.path.section), c.x) << c.path.description();
    EXPECT_EQ(inRect[c.path].origin.x, c.x) << c.path.description();
  }
  // Lines and sizes are the flow layout's: only x moved.
  EXPECT_EQ(inRect[(NSIndexPath{0, 7})], NSMakeRect(70, 80, 50, 50));
  // Headers keep the frames the flow layout gave them.
  std::vector<NSRect> headers;
  for (auto& a : all) {
    if (a->representedElementCategory() == NSCollectionElementCategory::supplementaryView) headers.push_back(a->frame());
  }
  EXPECT_EQ(headers, (std::vector<NSRect>{NSMakeRect(0, 0, 400, 20), NSMakeRect(0, 130, 400, 20)}));
}

TEST(KitLeftFlowLayout, ThreeItemsOnOneLineSitAtTheMinimumSpacing) {
  LeftFlowFixture f({3});
  EXPECT_EQ(f.xOf(0), 10);
  EXPECT_EQ(f.xOf(1), 70);
  EXPECT_EQ(f.xOf(2), 130);
  // The flow layout itself spread them across the line.
  EXPECT_EQ(f.layout->NSCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath({0, 2})->frame().origin.x, 340);
}

TEST(KitLeftFlowLayout, ALongSectionGivesTheSameFramesByItemAsByRect) {
  // 100,000 items of mixed widths: asking for the last one walks back to
  // the section's start without deep recursion, and every way of asking
  // agrees with aligning the flow layout's frames line by line.
  LeftFlowFixture f({100000});
  f.source->width = [](NSInteger i) { return CGFloat(30 + (i * 7) % 5 * 20); };
  f.layout->invalidateLayout();
  NSRect whole{{0, 0}, f.layout->collectionViewContentSize()};
  auto base = f.layout->NSCollectionViewFlowLayout::layoutAttributesForElementsInRect(whole);
  auto aligned = f.layout->layoutAttributesForElementsInRect(whole);
  ASSERT_EQ(base.size(), 100000u);
  ASSERT_EQ(aligned.size(), base.size());
  CGFloat x = 10, lineY = -1;
  for (std::size_t i = 0; i < base.size(); ++i) {
    NSRect b = base[i]->frame();
    if (b.origin.y != lineY) {
      x = 10;
      lineY = b.origin.y;
    }
    ASSERT_EQ(aligned[i]->frame(), NSMakeRect(x, b.origin.y, b.size.width, b.size.height)) << i;
    x += b.size.width + 10;
  }
  for (NSInteger item : {99999L, 50001L, 1L}) {
    EXPECT_EQ(f.layout->layoutAttributesForItemAtIndexPath({0, item})->frame(), aligned[static_cast<std::size_t>(item)]->frame());
  }
  // A rectangle that starts deep in the section aligns its first item too.
  NSRect last = aligned.back()->frame();
  auto tail = f.layout->layoutAttributesForElementsInRect(NSMakeRect(0, last.origin.y - 200, 400, 400));
  ASSERT_FALSE(tail.empty());
  EXPECT_EQ(tail.back()->frame(), last);
}

TEST(KitLeftFlowLayout, WithoutCollectionViewOrAttributesThereIsNothing) {
  auto layout = make<OvCVLeftFlowLayout>();
  auto attributes = NSCollectionViewLayoutAttributes::layoutAttributesForItemWithIndexPath({0, 0});
  EXPECT_EQ(layout->leftAlignedAttributes({0, 0}, attributes, nullptr), nullptr);
  LeftFlowFixture f({1});
  EXPECT_EQ(f.layout->leftAlignedAttributes({0, 0}, nullptr, nullptr), nullptr);
  // The given attributes are copied, never changed.
  attributes->setFrame(NSMakeRect(99, 5, 50, 50));
  auto copy = f.layout->leftAlignedAttributes({0, 0}, attributes, nullptr);
  EXPECT_NE(copy, attributes);
  EXPECT_EQ(copy->frame(), NSMakeRect(10, 5, 50, 50));
  EXPECT_EQ(attributes->frame().origin.x, 99);
}

TEST(KitFactoryCollections, TheCollectionScrollViewIsConfiguredAroundItsCollection) {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto layout = make<NSCollectionViewFlowLayout>();
  std::shared_ptr<NSCollectionView> configured;
  auto scroll = factory->makeConfiguredCollectionScrollView(layout, [&](const std::shared_ptr<NSCollectionView>& view) {
    configured = view;
  });
  ASSERT_TRUE(std::dynamic_pointer_cast<basalt::OvExtendedScrollView>(scroll));
  EXPECT_EQ(scroll->frame(), NSMakeRect(0, 0, 300, 200));
  EXPECT_FALSE(scroll->usesPredominantAxisScrolling());
  EXPECT_TRUE(scroll->autohidesScrollers());
  EXPECT_TRUE(scroll->hasHorizontalScroller());
  EXPECT_TRUE(scroll->hasVerticalScroller());
  EXPECT_EQ(scroll->verticalScrollElasticity(), NSScrollElasticity::none);
  EXPECT_TRUE(scroll->wantsLayer());
  ASSERT_EQ(configured, scroll->documentView());
  EXPECT_TRUE(configured->isSelectable());
  EXPECT_TRUE(configured->allowsMultipleSelection());
  EXPECT_EQ(configured->collectionViewLayout(), layout);
  EXPECT_EQ(configured->currentLayout(), layout);
  EXPECT_EQ(configured->autoresizingMask(), NSViewWidthSizable | NSViewHeightSizable);

  auto plain = factory->makeCollectionView();
  EXPECT_EQ(plain->frame(), NSRect{});
  EXPECT_EQ(plain->autoresizingMask(), 18u);
  EXPECT_EQ(plain->currentLayout(), nullptr);
}

// A scroll view subclass that notes the sizes it is given.
class SizeNotingScrollView : public basalt::OvExtendedScrollView {
  APPKIT_CLASS(SizeNotingScrollView, basalt::OvExtendedScrollView)
  using OvExtendedScrollView::OvExtendedScrollView;
  void setFrameSize(NSSize size) override {
    sizes.push_back(size);
    OvExtendedScrollView::setFrameSize(size);
  }
  std::vector<NSSize> sizes;
};
APPKIT_DEFINE_CLASS(SizeNotingScrollView, basalt::OvExtendedScrollView)

TEST(KitFactoryCollections, SolvedFramesReachAScrollViewSubclass) {
  // Placed by constraints: the solved frame comes through setFrameSize.
  auto container = make<NSView>(NSMakeRect(0, 0, 400, 300));
  auto pinned = make<SizeNotingScrollView>(NSMakeRect(0, 0, 300, 200));
  pinned->setTranslatesAutoresizingMaskIntoConstraints(false);
  container->addSubview(pinned);
  NSLayoutConstraint::Views views{{"scroll", pinned}};
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|-10-[scroll]-10-|", 0, nullptr, views));
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:|[scroll(100)]", 0, nullptr, views));
  container->layoutSubtreeIfNeeded();
  ASSERT_FALSE(pinned->sizes.empty());
  EXPECT_EQ(pinned->sizes.back(), NSMakeSize(380, 100));
  container->setFrameSize(NSMakeSize(700, 300));
  container->layoutSubtreeIfNeeded();
  EXPECT_EQ(pinned->sizes.back(), NSMakeSize(680, 100));

}

// A factory whose collection scroll view holds something else.
class WrongDocumentFactory : public basalt::OvViewFactoryAppKitImp {
 public:
  std::shared_ptr<NSScrollView> makeCollectionScrollView(const std::shared_ptr<NSCollectionViewLayout>&) override {
    return makeScrollView(make<NSView>(NSRect{}));
  }
};

using KitFactoryCollectionsDeathTest = ::testing::Test;

TEST(KitFactoryCollectionsDeathTest, AConfiguredScrollViewWithoutCollectionStops) {
  WrongDocumentFactory factory;
  EXPECT_DEATH(factory.makeConfiguredCollectionScrollView(nullptr, {}), "no collection view as its document view");
}

}  // namespace

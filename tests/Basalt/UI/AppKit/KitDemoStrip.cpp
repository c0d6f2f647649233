/*
 * Fills two scrolling collections with "Package N" cards and stacks them in one pane.
 * makeStripPane has the shared factory build both scroll views, and its configure step registers
 * the card class as "card" and hands each collection a source that is both delegate and data
 * source. A collection then asks its source for a count, for sizes and for items; the source gives
 * each item a string as represented object, and the item writes that string into its label.
 */
#include "tests/Basalt/UI/AppKit/KitDemoStrip.h"

#include "Basalt/UI/AppKit/Views/OvCVIFrame.h"
#include "Basalt/UI/AppKit/Views/OvCVLeftFlowLayout.h"
#include "Basalt/UI/AppKit/Views/OvViewFactoryAppKitImp.h"

namespace wendaro::testing {

using namespace appkit;

APPKIT_DEFINE_CLASS(KitDemoCardItem, NSCollectionViewItem)
APPKIT_DEFINE_CLASS(KitDemoStripPane, NSView)

void KitDemoCardItem::loadView() {
  auto frame = make<basalt::OvCVIFrame>(NSMakeRect(0, 0, 120, 60));
  auto label = basalt::OvViewFactoryAppKitImp::shared()->makeLabel(foundation::AnyValue(std::string()));
  label->setTranslatesAutoresizingMaskIntoConstraints(false);
  frame->addSubview(label);
  NSLayoutConstraint::Views views{{"label", label}};
  // The label is pinned to both sides, so a card 120 wide leaves it 104; vertically only its top
  // is pinned and it keeps its own height.
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("H:|-8-[label]-8-|", 0, nullptr, views));
  NSLayoutConstraint::activateConstraints(NSLayoutConstraint::constraintsWithVisualFormat("V:|-8-[label]", 0, nullptr, views));
  setTextField(label);
  setView(frame);
}

void KitDemoCardItem::setRepresentedObject(const foundation::AnyValue& object) {
  NSCollectionViewItem::setRepresentedObject(object);
  // Loads the view first, because the text field exists only after loadView has run. An object
  // that isn't a string leaves the label as it was.
  view();
  if (auto* text = object.asString()) textField()->setStringValue(*text);
}

void KitDemoCardItem::setSelected(bool flag) {
  NSCollectionViewItem::setSelected(flag);
  if (auto frame = std::dynamic_pointer_cast<basalt::OvCVIFrame>(viewIfLoaded())) frame->setSelected(flag);
}

NSInteger KitDemoCardSource::collectionView_numberOfItemsInSection(NSCollectionView&, NSInteger) { return count_; }

std::shared_ptr<NSCollectionViewItem> KitDemoCardSource::collectionView_itemForRepresentedObjectAtIndexPath(
    NSCollectionView& view, const NSIndexPath& path) {
  // The identifier must be the one configure registers. A collection view may hand back a used
  // item, so the text is set on each call.
  auto item = view.makeItemWithIdentifier("card", path);
  item->setRepresentedObject(foundation::AnyValue("Package " + std::to_string(path.item)));
  return item;
}

NSSize KitDemoCardSource::cardSize(NSInteger item, bool mixedWidths) {
  // Mixed widths repeat every five items: items 0 to 4 are 120, 160, 200, 140 and 180 wide. Item
  // 3, for one, gives 111 % 5 = 1, so 120 + 20.
  return mixedWidths ? NSMakeSize(static_cast<CGFloat>(120 + (item * 37) % 5 * 20), 40) : NSMakeSize(140, 60);
}

std::optional<NSSize> KitDemoCardSource::collectionView_layout_sizeForItemAtIndexPath(NSCollectionView&, NSCollectionViewLayout&,
                                                                                      const NSIndexPath& path) {
  return cardSize(path.item, mixedWidths_);
}

std::shared_ptr<NSView> makeStripPane() {
  auto factory = basalt::OvViewFactoryAppKitImp::shared();
  auto pane = make<KitDemoStripPane>(NSMakeRect(0, 0, 560, 360));
  auto configure = [&](const std::shared_ptr<NSCollectionView>& view, std::shared_ptr<KitDemoCardSource> source) {
    view->registerClassForItemWithIdentifier(&KitDemoCardItem::staticClass(), "card");
    view->setDelegate(source);
    view->setDataSource(source);
    // The move comes last, as both setters above still need the pointer.
    pane->sources.push_back(std::move(source));
  };

  auto stripLayout = make<NSCollectionViewFlowLayout>();
  stripLayout->setScrollDirection(NSCollectionViewScrollDirection::horizontal);
  stripLayout->setSectionInset(NSEdgeInsetsMake(8, 8, 8, 8));
  pane->strip = factory->makeConfiguredCollectionScrollView(stripLayout, [&](const std::shared_ptr<NSCollectionView>& view) {
    view->setAllowsMultipleSelection(false);
    configure(view, std::make_shared<KitDemoCardSource>(1000, false));
  });
  pane->strip->setIdentifier("strip");
  pane->strip->setFrame(NSMakeRect(0, 200, 560, 160));
  // The strip keeps its height of 160 at the top while the cards below take up any change in the
  // pane's height.
  pane->strip->setAutoresizingMask(NSViewWidthSizable | NSViewMinYMargin);

  auto cardsLayout = make<basalt::OvCVLeftFlowLayout>();
  cardsLayout->setSectionInset(NSEdgeInsetsMake(10, 10, 10, 10));
  cardsLayout->setMinimumInteritemSpacing(10);
  pane->cards = factory->makeConfiguredCollectionScrollView(cardsLayout, [&](const std::shared_ptr<NSCollectionView>& view) {
    configure(view, std::make_shared<KitDemoCardSource>(2000, true));
    // A tinted background behind the cards that scrolls with them.
    view->setBackgroundView(factory->makeColorBox(NSColor::withWhite(0.93, 1.0)));
    view->setBackgroundViewScrollsWithContent(true);
  });
  pane->cards->setIdentifier("cards");
  pane->cards->setFrame(NSMakeRect(0, 0, 560, 200));
  pane->cards->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);

  pane->addSubview(pane->strip);
  pane->addSubview(pane->cards);
  return pane;
}

}  // namespace wendaro::testing

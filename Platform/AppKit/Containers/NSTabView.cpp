/*
 * Shows the view of one selected item at a time, with a segmented control above it as the strip of
 * tabs. The item list is the source of truth: the strip is refilled from it after each change, and
 * items report edits through a weak link back to their tab view. Clicks on the strip, the actions
 * and the calls by index or identifier end in one selection method, which asks the delegate,
 * records the item and swaps the displayed view. Geometry follows from the bounds and the tab
 * type, so changes to either place the strip and the content again.
 */
#include "Platform/AppKit/Containers/NSTabView.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/Controls/NSSegmentedControl.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSViewController.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTabViewItem, NSObject)
APPKIT_DEFINE_CLASS(NSTabView, NSView,
                    cls.addAction("takeSelectedTabViewItemFromSender:", &NSTabView::takeSelectedTabViewItemFromSender);
                    cls.addAction("selectFirstTabViewItem:", &NSTabView::selectFirstTabViewItem);
                    cls.addAction("selectNextTabViewItem:", &NSTabView::selectNextTabViewItem);
                    cls.addAction("selectPreviousTabViewItem:", &NSTabView::selectPreviousTabViewItem);)

namespace {
// The strip of tabs: its height and the gap below it.
constexpr CGFloat stripHeight = 24;
constexpr CGFloat stripGap = 6;

// Depends on the order of the enumeration: noTabsBezelBorder and the values after it count as
// having no tabs.
bool isTabless(NSTabViewType type) { return type >= NSTabViewType::noTabsBezelBorder; }
}  // namespace

// --- Items

std::shared_ptr<NSTabViewItem> NSTabViewItem::tabViewItemWithViewController(
    const std::shared_ptr<NSViewController>& controller) {
  auto item = make<NSTabViewItem>();
  item->setViewController(controller);
  // Written straight to the field, as the new item is in no tab view that would need to hear of
  // it. A controller without a title gives an empty label.
  if (controller) item->label_ = controller->title().value_or("");
  return item;
}

void NSTabViewItem::changed() {
  // An item outside a tab view has nobody to tell; its current values are read when it is
  // inserted.
  if (auto tabs = tabView_.lock()) tabs->itemsChanged();
}

void NSTabViewItem::setLabel(const std::string& label) {
  APPKIT_MAIN_THREAD_ONLY();
  label_ = label;
  changed();
}

void NSTabViewItem::setImage(const std::shared_ptr<NSImage>& image) {
  APPKIT_MAIN_THREAD_ONLY();
  image_ = image;
  changed();
}

void NSTabViewItem::setToolTip(std::optional<std::string> tip) {
  APPKIT_MAIN_THREAD_ONLY();
  toolTip_ = std::move(tip);
  changed();
}

std::shared_ptr<NSView> NSTabViewItem::view() const {
  // An explicit view wins over the controller, so setting a controller on an item that has its own
  // view does not change what is displayed.
  if (view_) return view_;
  return viewController_ ? viewController_->view() : nullptr;
}

void NSTabViewItem::setView(const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  view_ = view;
  // Replaces the content at once if this item is selected. For a background item nothing is done
  // until selection, when view() is asked afresh.
  if (auto tabs = tabView_.lock(); tabs && tabs->selectedTabViewItem().get() == this) tabs->showSelected();
}

void NSTabViewItem::setViewController(const std::shared_ptr<NSViewController>& controller) {
  APPKIT_MAIN_THREAD_ONLY();
  viewController_ = controller;
  if (auto tabs = tabView_.lock(); tabs && tabs->selectedTabViewItem().get() == this) tabs->showSelected();
}

NSTabState NSTabViewItem::tabState() const {
  auto tabs = tabView_.lock();
  return tabs && tabs->selectedTabViewItem().get() == this ? NSTabState::selected : NSTabState::background;
}

// --- The tab view

NSTabView::NSTabView() : NSView() {}
NSTabView::NSTabView(NSRect frame) : NSView(frame) {}

void NSTabView::awakeFromInit() {
  NSView::awakeFromInit();
  // Building the strip needs a shared pointer to this object for the target, and none exists yet
  // while the constructor runs.
  rebuildStrip();
}

void NSTabView::setTabViewType(NSTabViewType type) {
  APPKIT_MAIN_THREAD_ONLY();
  type_ = type;
  // The type must be stored first, since both the strip and the content rectangle depend on it.
  // The strip comes before showSelected, which marks the selected segment on it.
  rebuildStrip();
  showSelected();
  setNeedsDisplay(true);
}

// Bounds of 300 by 200 with tabs give a content area at (1, 30) of 298 by 169: 24 for the strip
// and 6 for the gap above, 1 for the border on the other sides. Sizes stop at zero when the bounds
// are too small.
NSRect NSTabView::contentRect() const {
  NSRect r = bounds();
  CGFloat inset = type_ == NSTabViewType::noTabsNoBorder ? 0 : 1;
  // Below the strip, which sits across the top border.
  CGFloat top = isTabless(type_) ? inset : stripHeight + stripGap;
  return NSMakeRect(r.origin.x + inset, r.origin.y + top, std::max<CGFloat>(0, r.size.width - 2 * inset),
                    std::max<CGFloat>(0, r.size.height - top - inset));
}

void NSTabView::rebuildStrip() {
  if (isTabless(type_)) {
    if (strip_) {
      strip_->removeFromSuperview();
      strip_.reset();
    }
    return;
  }
  if (!strip_) {
    strip_ = make<NSSegmentedControl>();
    strip_->setTrackingMode(NSSegmentSwitchTracking::selectOne);
    // A click comes back to this object through the action set below, which reads the selected
    // segment and selects the item at that index.
    strip_->setTarget(sharedAs<NSObject>());
    strip_->setAction("takeSelectedTabViewItemFromSender:");
    strip_->setAutoresizingMask(NSViewMinXMargin | NSViewMaxXMargin);
    addSubview(strip_);
  }
  // An existing strip is reused and refilled, so segment numbers and item indices stay the same
  // thing.
  strip_->setSegmentCount(numberOfTabViewItems());
  for (long i = 0; i < numberOfTabViewItems(); ++i) {
    strip_->setLabel(items_[i]->label(), i);
    strip_->setImage(items_[i]->image(), i);
    strip_->setToolTip(items_[i]->toolTip(), i);
  }
  if (auto selected = selectedTabViewItem()) {
    strip_->setSelectedSegment(indexOfTabViewItem(selected));
  } else {
    strip_->setSelectedSegment(-1);
  }
  // New labels or images can change the natural width of the strip, so it has to be centred again.
  placeSubviews();
}

void NSTabView::itemsChanged() {
  rebuildStrip();
  setNeedsDisplay(true);
}

void NSTabView::placeSubviews() {
  if (strip_) {
    NSSize s = strip_->intrinsicContentSize();
    // Rounded to a whole coordinate: a strip 121 wide in bounds of 300 starts at 90, not 89.5.
    NSRect frame = NSMakeRect(std::round((bounds().size.width - s.width) / 2), 0, s.width, stripHeight);
    if (strip_->frame() != frame) strip_->setFrame(frame);
  }
  if (shownView_ && shownView_->frame() != contentRect()) shownView_->setFrame(contentRect());
}

void NSTabView::setFrameSize(NSSize size) {
  NSView::setFrameSize(size);
  // After the base call, so that the bounds read here already have the new size.
  placeSubviews();
}

void NSTabView::layout() {
  NSView::layout();
  placeSubviews();
}

void NSTabView::showSelected() {
  auto item = selectedTabViewItem();
  auto view = item ? item->view() : nullptr;
  if (view != shownView_) {
    // A view that has since moved to another parent is left there; it is taken out only while it
    // is still a subview of this tab view.
    if (shownView_ && shownView_->superview().get() == this) shownView_->removeFromSuperview();
    shownView_ = view;
    if (view) {
      view->setFrame(contentRect());
      view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
      addSubview(view);
    }
  } else if (view) {
    // The same view may still need a new frame, for instance after a change of tab type.
    view->setFrame(contentRect());
  }
  if (strip_) strip_->setSelectedSegment(item ? indexOfTabViewItem(item) : -1);
}

void NSTabView::addTabViewItem(const std::shared_ptr<NSTabViewItem>& item) { insertTabViewItem(item, numberOfTabViewItems()); }

void NSTabView::insertTabViewItem(const std::shared_ptr<NSTabViewItem>& item, long index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!item) return;
  // An index equal to the count is valid and appends.
  if (index < 0 || index > numberOfTabViewItems()) {
    foundation::NSLog("WARN: tab index " + std::to_string(index) + " is outside the tab view of " +
                      std::to_string(numberOfTabViewItems()) + " items; the item is not added");
    return;
  }
  if (auto old = item->tabView()) old->removeTabViewItem(item);
  items_.insert(items_.begin() + index, item);
  item->tabView_ = sharedAs<NSTabView>();
  itemsChanged();
  if (auto d = delegate()) d->tabViewDidChangeNumberOfTabViewItems(sharedAs<NSTabView>());
  // With nothing selected, as for the first item added, the new item is selected. The request goes
  // through the delegate like any other.
  if (!selectedTabViewItem()) selectTabViewItem(item);
}

void NSTabView::removeTabViewItem(const std::shared_ptr<NSTabViewItem>& item) {
  APPKIT_MAIN_THREAD_ONLY();
  long index = indexOfTabViewItem(item);
  if (index < 0) return;
  bool wasSelected = selectedTabViewItem() == item;
  items_.erase(items_.begin() + index);
  item->tabView_.reset();
  if (wasSelected) {
    // Cleared before a neighbour is chosen, since the removed item can no longer be the selection.
    selected_.reset();
    if (!items_.empty()) {
      // The item that moved into the freed place is selected, or the new last one. Removing index
      // 1 of A, B, C selects C; removing index 2 selects B.
      selectTabViewItem(items_[std::min<std::size_t>(static_cast<std::size_t>(index), items_.size() - 1)]);
    } else {
      showSelected();
    }
  }
  // Runs after the new selection is made, so the strip is refilled with the shorter list and the
  // matching segment.
  itemsChanged();
  if (auto d = delegate()) d->tabViewDidChangeNumberOfTabViewItems(sharedAs<NSTabView>());
}

std::shared_ptr<NSTabViewItem> NSTabView::tabViewItemAtIndex(long index) const {
  if (index < 0 || index >= numberOfTabViewItems()) {
    foundation::NSLog("WARN: tab index " + std::to_string(index) + " is outside the tab view of " +
                      std::to_string(numberOfTabViewItems()) + " items");
    return nullptr;
  }
  return items_[static_cast<std::size_t>(index)];
}

long NSTabView::indexOfTabViewItem(const std::shared_ptr<NSTabViewItem>& item) const {
  auto it = std::find(items_.begin(), items_.end(), item);
  return it == items_.end() ? -1 : static_cast<long>(it - items_.begin());
}

long NSTabView::indexOfTabViewItemWithIdentifier(const foundation::AnyValue& identifier) const {
  // If several items share an identifier, the first one is found.
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (items_[i]->identifier() == identifier) return static_cast<long>(i);
  }
  return -1;
}

void NSTabView::selectTabViewItem(const std::shared_ptr<NSTabViewItem>& item) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!item || indexOfTabViewItem(item) < 0) {
    foundation::NSLog("WARN: the tab item is not in this tab view; the selection stays");
    return;
  }
  // Selecting the current item again does not involve the delegate.
  if (item == selectedTabViewItem()) return;
  auto self = sharedAs<NSTabView>();
  auto d = delegate();
  if (d && !d->tabView_shouldSelectTabViewItem(self, item)) {
    // A click has already moved the strip to the refused tab, so it is set back to the item that
    // stays selected.
    if (strip_) strip_->setSelectedSegment(indexOfTabViewItem(selectedTabViewItem()));
    return;
  }
  if (d) d->tabView_willSelectTabViewItem(self, item);
  // Recorded before showSelected, which reads the selection to find the view; the delegate hears
  // of the change once that view is in place.
  selected_ = item;
  showSelected();
  if (d) d->tabView_didSelectTabViewItem(self, item);
}

void NSTabView::selectTabViewItemAtIndex(long index) {
  // An index out of range is logged by the lookup and leaves the selection alone.
  if (auto item = tabViewItemAtIndex(index)) selectTabViewItem(item);
}

void NSTabView::selectTabViewItemWithIdentifier(const foundation::AnyValue& identifier) {
  long index = indexOfTabViewItemWithIdentifier(identifier);
  if (index < 0) {
    foundation::NSLog("WARN: no tab item has the identifier " + identifier.description() + "; the selection stays");
    return;
  }
  selectTabViewItemAtIndex(index);
}

void NSTabView::selectFirstTabViewItem(const std::shared_ptr<NSObject>&) {
  if (!items_.empty()) selectTabViewItem(items_.front());
}

void NSTabView::selectNextTabViewItem(const std::shared_ptr<NSObject>&) {
  long index = indexOfTabViewItem(selectedTabViewItem());
  // Stops at the last item without wrapping round. The test for zero matters when nothing is
  // selected: -1 plus 1 would otherwise pick the first item.
  if (index >= 0 && index + 1 < numberOfTabViewItems()) selectTabViewItemAtIndex(index + 1);
}

void NSTabView::selectPreviousTabViewItem(const std::shared_ptr<NSObject>&) {
  long index = indexOfTabViewItem(selectedTabViewItem());
  if (index > 0) selectTabViewItemAtIndex(index - 1);
}

void NSTabView::takeSelectedTabViewItemFromSender(const std::shared_ptr<NSObject>& sender) {
  // Senders other than a segmented control are ignored, and so is a control with no selected
  // segment or with more segments than there are items.
  if (auto segments = std::dynamic_pointer_cast<NSSegmentedControl>(sender)) {
    long index = segments->selectedSegment();
    if (index >= 0 && index < numberOfTabViewItems()) selectTabViewItemAtIndex(index);
  }
}

void NSTabView::drawRect(NSRect) {
  if (type_ == NSTabViewType::noTabsNoBorder) return;
  NSRect box = bounds();
  if (!isTabless(type_)) {
    // The border starts halfway down the strip, so the tabs straddle its top line: with a height
    // of 200 the box begins at 12 and is 188 high.
    box.origin.y += stripHeight / 2;
    box.size.height -= stripHeight / 2;
  }
  if (type_ != NSTabViewType::noTabsLineBorder && drawsBackground_) {
    NSColor::named("controlBackgroundColor")->setFill();
    NSBezierPath::fillRect(box);
  }
  NSColor::named("gridColor")->setStroke();
  // Moved in by half a unit so that a line one unit wide stays within the box: across 300 it runs
  // from 0.5 to 299.5 and covers 0 to 300.
  NSBezierPath::strokeRect(NSMakeRect(box.origin.x + 0.5, box.origin.y + 0.5, box.size.width - 1, box.size.height - 1));
}

}  // namespace appkit

/*
 * Keeps a menu of choices, the selected item and the title the button shows. The selection is a
 * weak item plus a cleared flag; selectedItem() resolves the two, and the index, the titles and
 * the check mark follow from its answer. Changes to the items or the selection end in
 * itemsChanged(), which moves the check mark before it reports the change to the control. A pick
 * from the menu comes in through chooseItem(), which also sends the actions.
 */
#include "Platform/AppKit/Controls/NSPopUpButton.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/Peers/SelectionPeers.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/Description.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSPopUpButton, NSButton)

namespace {
// The arrow and the padding around the title.
constexpr CGFloat popUpArrowWidth = 34;
}  // namespace

NSPopUpButton::NSPopUpButton() : popUpMenu_(make<NSMenu>()) {}

NSPopUpButton::NSPopUpButton(NSRect frame, bool pullsDown)
    : NSButton(frame), popUpMenu_(make<NSMenu>()), pullsDown_(pullsDown) {}

void NSPopUpButton::setPullsDown(bool flag) {
  APPKIT_MAIN_THREAD_ONLY();
  pullsDown_ = flag;
  itemsChanged();
}

void NSPopUpButton::setMenu(const std::shared_ptr<NSMenu>& menu) {
  APPKIT_MAIN_THREAD_ONLY();
  // A null menu becomes an empty one, since the other methods use popUpMenu_ without a check.
  popUpMenu_ = menu ? menu : make<NSMenu>();
  selected_.reset();
  cleared_ = false;
  itemsChanged();
}

void NSPopUpButton::itemsChanged() {
  markSelectedItem();
  controlChanged();
}

// The item this pop-up checked loses its mark when another is selected;
// items of another menu, and states set by others, are left alone.
void NSPopUpButton::markSelectedItem() {
  // A pull-down marks nothing: selected is null here, so turning pullsDown on also takes the old
  // mark off.
  auto selected = pullsDown_ ? nullptr : selectedItem();
  auto marked = marked_.lock();
  if (marked && marked != selected && popUpMenu_->indexOfItem(marked) >= 0) marked->setState(NSControlStateValueOff);
  if (selected) selected->setState(NSControlStateValueOn);
  marked_ = selected;
}

void NSPopUpButton::removeAllItems() {
  APPKIT_MAIN_THREAD_ONLY();
  popUpMenu_->removeAllItems();
  selected_.reset();
  itemsChanged();
}

void NSPopUpButton::addItemWithTitle(const std::string& title) {
  insertItemWithTitle(title, numberOfItems());
}

void NSPopUpButton::addItemsWithTitles(const std::vector<std::string>& titles) {
  for (const auto& title : titles) addItemWithTitle(title);
}

// An item that already has the title is removed and a new one made. If it stood before the target,
// the target moves down by one: with A, B, C, inserting A at 3 removes index 0, lowers the index
// to 2 and gives B, C, A. An index out of range is clamped to the nearest end, not refused.
void NSPopUpButton::insertItemWithTitle(const std::string& title, long index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (auto existing = popUpMenu_->itemWithTitle(title)) {
    long at = popUpMenu_->indexOfItem(existing);
    popUpMenu_->removeItem(existing);
    if (at < index) --index;
  }
  index = std::clamp(index, 0L, numberOfItems());
  popUpMenu_->insertItem(make<NSMenuItem>(title, std::nullopt, ""), index);
  itemsChanged();
}

void NSPopUpButton::removeItemAtIndex(long index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (index < 0 || index >= numberOfItems()) {
    foundation::NSLog("WARN: pop-up item index " + std::to_string(index) + " is outside the menu of " +
                      std::to_string(numberOfItems()) + " items; nothing removed");
    return;
  }
  popUpMenu_->removeItemAtIndex(index);
  itemsChanged();
}

std::shared_ptr<NSMenuItem> NSPopUpButton::lastItem() const {
  return numberOfItems() > 0 ? itemAtIndex(numberOfItems() - 1) : nullptr;
}

std::vector<std::string> NSPopUpButton::itemTitles() const {
  std::vector<std::string> titles;
  for (const auto& item : itemArray()) titles.push_back(item->title());
  return titles;
}

long NSPopUpButton::indexOfItemWithTitle(const std::string& title) const {
  return popUpMenu_->indexOfItem(popUpMenu_->itemWithTitle(title));
}

// Gives the first item whose object compares equal, or -1.
long NSPopUpButton::indexOfItemWithRepresentedObject(const foundation::AnyValue& object) const {
  const auto& items = itemArray();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (items[i]->representedObject() == object) return static_cast<long>(i);
  }
  return -1;
}

void NSPopUpButton::selectItemAtIndex(long index) {
  APPKIT_MAIN_THREAD_ONLY();
  // -1 is the request for no selection; other indices outside the menu are refused.
  if (index == -1) {
    selectItem(nullptr);
    return;
  }
  if (index < 0 || index >= numberOfItems()) {
    foundation::NSLog("WARN: pop-up item index " + std::to_string(index) + " is outside the menu of " +
                      std::to_string(numberOfItems()) + " items; the selection stays");
    return;
  }
  selectItem(itemAtIndex(index));
}

void NSPopUpButton::selectItem(const std::shared_ptr<NSMenuItem>& item) {
  APPKIT_MAIN_THREAD_ONLY();
  if (item && popUpMenu_->indexOfItem(item) < 0) {
    foundation::NSLog("WARN: the item " + foundation::quoted(item->title()) +
                      " is not in the pop-up's menu; the selection stays");
    return;
  }
  selected_ = item;
  // Selecting null sets the flag, so that selectedItem() gives none instead of falling back to the
  // first item.
  cleared_ = item == nullptr;
  itemsChanged();
}

void NSPopUpButton::selectItemWithTitle(const std::string& title) {
  auto item = itemWithTitle(title);
  if (!item) {
    foundation::NSLog("WARN: no pop-up item has the title " + foundation::quoted(title) + "; the selection stays");
    return;
  }
  selectItem(item);
}

std::shared_ptr<NSMenuItem> NSPopUpButton::selectedItem() const {
  // The stored item counts only while it is still in the menu, so removing an item needs no reset
  // of selected_.
  if (auto item = selected_.lock(); item && popUpMenu_->indexOfItem(item) >= 0) return item;
  if (pullsDown_ || cleared_) return nullptr;
  // With nothing stored, the first item that is no separator counts as selected: for a separator,
  // Red, Blue it is Red.
  for (const auto& item : itemArray()) {
    if (!item->isSeparatorItem()) return item;
  }
  return nullptr;
}

long NSPopUpButton::indexOfSelectedItem() const {
  auto item = selectedItem();
  return item ? popUpMenu_->indexOfItem(item) : -1;
}

std::optional<std::string> NSPopUpButton::titleOfSelectedItem() const {
  auto item = selectedItem();
  if (!item) return std::nullopt;
  return item->title();
}

std::string NSPopUpButton::displayedTitle() const {
  // A pull-down shows its first item's title whatever was picked, and the button's own title when
  // the menu is empty.
  if (pullsDown_) return numberOfItems() > 0 ? itemAtIndex(0)->title() : title();
  return titleOfSelectedItem().value_or("");
}

void NSPopUpButton::chooseItem(const std::shared_ptr<NSMenuItem>& item) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!item || popUpMenu_->indexOfItem(item) < 0 || !item->isEnabled() || !isEnabled()) return;
  auto self = sharedAs<NSPopUpButton>();  // the action may release the button's owner
  // A pull-down records no selection; it only sends the actions.
  if (!pullsDown_) {
    selected_ = item;
    cleared_ = false;
    itemsChanged();
  }
  // The selection is already updated, so both actions see the new choice; the item's action runs
  // before the button's.
  if (item->action()) popUpMenu_->performActionForItem(item);
  sendAction(action(), target());
}

// Keeps measured widths by title for one font size; a change of size empties the table, as the old
// widths no longer hold.
CGFloat NSPopUpButton::titleWidth(const std::string& title) const {
  CGFloat size = fontSize();
  // A bound on what is kept: a menu of ever new titles measures afresh.
  if (size != titleWidthsFontSize_ || titleWidths_.size() > 4096) {
    titleWidths_.clear();
    titleWidthsFontSize_ = size;
  }
  auto found = titleWidths_.find(title);
  if (found != titleWidths_.end()) return found->second;
  CGFloat width = std::ceil(measureText(title, size, false).size.width);
  titleWidths_.emplace(title, width);
  return width;
}

// Sized for the widest item, not the selected one, so a new choice does not change the width. A
// title 60 wide with an image 16 wide needs 60 + 16 + 4 = 80, and with the arrow and padding 114.
NSSize NSPopUpButton::intrinsicContentSize() const {
  CGFloat widest = 0;
  for (const auto& item : itemArray()) {
    if (item->isSeparatorItem()) continue;
    CGFloat width = titleWidth(item->title());
    if (item->image()) width += item->image()->size().width + 4;
    widest = std::max(widest, width);
  }
  // An empty menu leaves only the button's own title to measure.
  if (itemArray().empty()) widest = std::ceil(measureText(title(), fontSize(), false).size.width);
  CGFloat height = controlSize() == NSControlSize::small ? 24 : 34;
  return NSSize{widest + popUpArrowWidth, height};
}

std::unique_ptr<ViewPeer> NSPopUpButton::makePeer() { return makePopUpPeer(*this); }

}  // namespace appkit

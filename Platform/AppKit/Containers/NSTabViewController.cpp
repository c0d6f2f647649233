/*
 * Keeps a tab view and the controller's list of children in step: inserting an item makes its view
 * controller a child before the tab view gets the item, while removing one takes it out of the tab
 * view first. The tab view owns the items and the selection, so the lookup and index methods read
 * them from there. loadView() makes that same tab view the controller's view.
 */
#include "Platform/AppKit/Containers/NSTabViewController.h"

#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTabViewController, NSViewController)

NSTabViewController::NSTabViewController() : tabView_(make<NSTabView>()) {}

void NSTabViewController::setTabStyle(NSTabViewControllerTabStyle style) {
  APPKIT_MAIN_THREAD_ONLY();
  tabStyle_ = style;
  // The toolbar style shows its tabs in the window's toolbar, so the view
  // itself has none.
  tabView_->setTabViewType(style == NSTabViewControllerTabStyle::toolbar || style == NSTabViewControllerTabStyle::unspecified
                               ? NSTabViewType::noTabsNoBorder
                               : NSTabViewType::topTabsBezelBorder);
}

void NSTabViewController::addTabViewItem(const std::shared_ptr<NSTabViewItem>& item) {
  insertTabViewItem(item, static_cast<long>(tabViewItems().size()));
}

// A bad index is refused before the children are touched, so a refusal changes nothing. With 3
// items, index 3 appends and 4 is refused.
void NSTabViewController::insertTabViewItem(const std::shared_ptr<NSTabViewItem>& item, long index) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!item) return;
  if (index < 0 || index > tabView_->numberOfTabViewItems()) {
    foundation::NSLog("WARN: tab index " + std::to_string(index) + " is outside the tab view controller's " +
                      std::to_string(tabView_->numberOfTabViewItems()) + " items; the item is not added");
    return;
  }
  // A controller that already has a parent keeps it.
  if (auto controller = item->viewController()) {
    if (!controller->parentViewController()) addChildViewController(controller);
  }
  // Set before the insertion, because the tab view selects its first item as it is added. The tab
  // view holds the delegate weakly, so the two do not keep each other alive.
  tabView_->setDelegate(std::dynamic_pointer_cast<NSTabViewDelegate>(sharedAs<NSTabViewController>()));
  tabView_->insertTabViewItem(item, index);
}

void NSTabViewController::removeTabViewItem(const std::shared_ptr<NSTabViewItem>& item) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!item || tabView_->indexOfTabViewItem(item) < 0) return;
  tabView_->removeTabViewItem(item);
  if (auto controller = item->viewController()) {
    const auto& children = childViewControllers();
    for (std::size_t i = 0; i < children.size(); ++i) {
      if (children[i] == controller) {
        removeChildViewControllerAtIndex(i);
        // The removal shifts the later children, so the walk ends here.
        break;
      }
    }
  }
}

// The first match wins; a null controller finds the first item that has no controller.
std::shared_ptr<NSTabViewItem> NSTabViewController::tabViewItemForViewController(
    const std::shared_ptr<NSViewController>& controller) const {
  for (const auto& item : tabViewItems()) {
    if (item->viewController() == controller) return item;
  }
  return nullptr;
}

long NSTabViewController::selectedTabViewItemIndex() const {
  return tabView_->indexOfTabViewItem(tabView_->selectedTabViewItem());
}

void NSTabViewController::setSelectedTabViewItemIndex(long index) { tabView_->selectTabViewItemAtIndex(index); }

void NSTabViewController::loadView() { setView(tabView_); }

}  // namespace appkit

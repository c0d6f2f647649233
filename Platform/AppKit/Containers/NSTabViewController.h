#pragma once
// NSTabViewController: a controller whose view shows one child at a time
// through a tab view; every tab item's view controller is a child.

#include <memory>
#include <vector>

#include "Platform/AppKit/Containers/NSTabView.h"
#include "Platform/AppKit/NSViewController.h"

namespace appkit {

enum class NSTabViewControllerTabStyle : int { segmentedControlOnTop = 0, segmentedControlOnBottom = 1, toolbar = 2, unspecified = -1 };

class NSTabViewController : public NSViewController, public NSTabViewDelegate {
  APPKIT_CLASS(NSTabViewController, NSViewController)

  NSTabViewController();

  std::shared_ptr<NSTabView> tabView() const { return tabView_; }
  NSTabViewControllerTabStyle tabStyle() const { return tabStyle_; }
  void setTabStyle(NSTabViewControllerTabStyle style);
  const std::vector<std::shared_ptr<NSTabViewItem>>& tabViewItems() const { return tabView_->tabViewItems(); }
  void addTabViewItem(const std::shared_ptr<NSTabViewItem>& item);
  // An index outside 0...count is refused with a warn line.
  void insertTabViewItem(const std::shared_ptr<NSTabViewItem>& item, long index);
  void removeTabViewItem(const std::shared_ptr<NSTabViewItem>& item);
  std::shared_ptr<NSTabViewItem> tabViewItemForViewController(const std::shared_ptr<NSViewController>& controller) const;
  // -1 without items; an index outside the list is refused with a warn line.
  long selectedTabViewItemIndex() const;
  void setSelectedTabViewItemIndex(long index);

  void loadView() override;

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Extensions/NSTabViewControllerExtensions.cpp)
  // The tab for a view controller given as instance, class or class name,
  // with an image or an image name; none (and nothing added) when no
  // controller could be made.
  std::shared_ptr<NSTabViewItem> addTab(const basalt::OvEmbeddedChild& controller, const basalt::OvTabImage& image);

 private:
  std::shared_ptr<NSTabView> tabView_;
  NSTabViewControllerTabStyle tabStyle_ = NSTabViewControllerTabStyle::segmentedControlOnTop;
};

}  // namespace appkit

#pragma once
// NSTabView and NSTabViewItem: a view that shows the view of its selected
// item inside its content rectangle (resized with it). Tabbed types show a
// strip of segments along the top, tabless ones only the content, with a
// line or bezel border or none.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSImage.h"
#include "Platform/AppKit/NSView.h"
#include "Platform/Foundation/AnyValue.h"

namespace basalt {
class OvEmbeddedChild;
struct OvTabImage;
}  // namespace basalt

namespace appkit {

class NSTabView;
class NSViewController;
class NSSegmentedControl;

enum class NSTabViewType : int {
  topTabsBezelBorder = 0,
  leftTabsBezelBorder = 1,
  bottomTabsBezelBorder = 2,
  rightTabsBezelBorder = 3,
  noTabsBezelBorder = 4,
  noTabsLineBorder = 5,
  noTabsNoBorder = 6,
};

enum class NSTabState : int { selected = 0, background = 1, pressed = 2 };

class NSTabViewItem : public NSObject {
  APPKIT_CLASS(NSTabViewItem, NSObject)

  NSTabViewItem() = default;
  // initWithIdentifier:
  explicit NSTabViewItem(foundation::AnyValue identifier) : identifier_(std::move(identifier)) {}
  // tabViewItemWithViewController: the controller's title is the label.
  static std::shared_ptr<NSTabViewItem> tabViewItemWithViewController(const std::shared_ptr<NSViewController>& controller);

  const foundation::AnyValue& identifier() const { return identifier_; }
  void setIdentifier(const foundation::AnyValue& identifier) { APPKIT_MAIN_THREAD_ONLY(); identifier_ = identifier; }
  const std::string& label() const { return label_; }
  void setLabel(const std::string& label);
  std::shared_ptr<NSImage> image() const { return image_; }
  void setImage(const std::shared_ptr<NSImage>& image);
  std::optional<std::string> toolTip() const { return toolTip_; }
  void setToolTip(std::optional<std::string> tip);
  // The item's view: its own, else its controller's (loaded on first use).
  std::shared_ptr<NSView> view() const;
  void setView(const std::shared_ptr<NSView>& view);
  std::shared_ptr<NSViewController> viewController() const { return viewController_; }
  void setViewController(const std::shared_ptr<NSViewController>& controller);
  std::shared_ptr<NSTabView> tabView() const { return tabView_.lock(); }
  NSTabState tabState() const;

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Extensions/NSTabViewControllerExtensions.cpp)
  // An item for a view controller given as instance, class name or class
  // (made with its plain initialiser); none for anything else or a name
  // that makes no controller.
  static std::shared_ptr<NSTabViewItem> makeForViewController(const basalt::OvEmbeddedChild& controller);

 private:
  friend class NSTabView;
  void changed();

  foundation::AnyValue identifier_;
  std::string label_;
  std::shared_ptr<NSImage> image_;
  std::optional<std::string> toolTip_;
  std::shared_ptr<NSView> view_;
  std::shared_ptr<NSViewController> viewController_;
  std::weak_ptr<NSTabView> tabView_;
};

class NSTabViewDelegate {
 public:
  virtual ~NSTabViewDelegate() = default;
  virtual bool tabView_shouldSelectTabViewItem(const std::shared_ptr<NSTabView>&, const std::shared_ptr<NSTabViewItem>&) {
    return true;
  }
  virtual void tabView_willSelectTabViewItem(const std::shared_ptr<NSTabView>&, const std::shared_ptr<NSTabViewItem>&) {}
  virtual void tabView_didSelectTabViewItem(const std::shared_ptr<NSTabView>&, const std::shared_ptr<NSTabViewItem>&) {}
  virtual void tabViewDidChangeNumberOfTabViewItems(const std::shared_ptr<NSTabView>&) {}
};

class NSTabView : public NSView {
  APPKIT_CLASS(NSTabView, NSView)

  NSTabView();
  explicit NSTabView(NSRect frame);
  void awakeFromInit() override;

  NSTabViewType tabViewType() const { return type_; }
  void setTabViewType(NSTabViewType type);
  bool drawsBackground() const { return drawsBackground_; }
  void setDrawsBackground(bool flag) { APPKIT_MAIN_THREAD_ONLY(); drawsBackground_ = flag; setNeedsDisplay(true); }
  // Held weakly, as AppKit does.
  std::shared_ptr<NSTabViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSTabViewDelegate>& delegate) { delegate_ = delegate; }

  const std::vector<std::shared_ptr<NSTabViewItem>>& tabViewItems() const { return items_; }
  long numberOfTabViewItems() const { return static_cast<long>(items_.size()); }
  // The first item is selected when it is added.
  void addTabViewItem(const std::shared_ptr<NSTabViewItem>& item);
  // An index outside 0...numberOfTabViewItems is refused with a warn line.
  void insertTabViewItem(const std::shared_ptr<NSTabViewItem>& item, long index);
  // Removing the selected item selects the next one (the previous at the end).
  void removeTabViewItem(const std::shared_ptr<NSTabViewItem>& item);
  // None (with a warn line) outside the list.
  std::shared_ptr<NSTabViewItem> tabViewItemAtIndex(long index) const;
  long indexOfTabViewItem(const std::shared_ptr<NSTabViewItem>& item) const;
  // -1 (NSNotFound here) when no item has it.
  long indexOfTabViewItemWithIdentifier(const foundation::AnyValue& identifier) const;

  std::shared_ptr<NSTabViewItem> selectedTabViewItem() const { return selected_.lock(); }
  // The delegate may refuse; an item of another tab view, an index outside
  // the list or an unknown identifier is refused with a warn line.
  void selectTabViewItem(const std::shared_ptr<NSTabViewItem>& item);
  void selectTabViewItemAtIndex(long index);
  void selectTabViewItemWithIdentifier(const foundation::AnyValue& identifier);
  void selectFirstTabViewItem(const std::shared_ptr<NSObject>& sender);
  void selectNextTabViewItem(const std::shared_ptr<NSObject>& sender);
  void selectPreviousTabViewItem(const std::shared_ptr<NSObject>& sender);
  // The action of a control whose selected segment (or tag) names the item.
  void takeSelectedTabViewItemFromSender(const std::shared_ptr<NSObject>& sender);

  // Where the selected item's view goes, in the tab view's bounds.
  NSRect contentRect() const;
  // The strip of tabs of a tabbed type; null for tabless ones.
  std::shared_ptr<NSSegmentedControl> tabStrip() const { return strip_; }

  void setFrameSize(NSSize size) override;
  // The strip and the selected item's view follow the tab view's size.
  void layout() override;
  void drawRect(NSRect dirtyRect) override;
  bool isFlipped() const override { return true; }

  // --- Defined by the user-interface kit (Basalt/UI/AppKit/Extensions/NSTabViewControllerExtensions.cpp)
  // The tab item for a view controller, with an image, added; none when no
  // controller could be made.
  std::shared_ptr<NSTabViewItem> addTab(const basalt::OvEmbeddedChild& controller, const basalt::OvTabImage& image);

 private:
  friend class NSTabViewItem;
  void showSelected();
  void itemsChanged();
  void rebuildStrip();
  void placeSubviews();

  std::vector<std::shared_ptr<NSTabViewItem>> items_;
  std::weak_ptr<NSTabViewItem> selected_;
  std::shared_ptr<NSView> shownView_;
  std::shared_ptr<NSSegmentedControl> strip_;
  std::weak_ptr<NSTabViewDelegate> delegate_;
  NSTabViewType type_ = NSTabViewType::topTabsBezelBorder;
  bool drawsBackground_ = true;
};

}  // namespace appkit

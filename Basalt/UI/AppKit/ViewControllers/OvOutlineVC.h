#pragma once
// OvOutlineVC: a view controller whose view is an outline in a scroll view,
// and which is that outline's data source and delegate. Every question the
// outline asks goes to an overridable operation, so a subclass describes its
// tree by overriding `children` and reacts to `selectionDidChange`.
//
// `children` is asked afresh for every count and every expandability
// question. The children the outline then fetches one index at a time come
// from the list answered for that count (the outline asks only for indexes
// below the count it received), so loading an item of N children costs one
// list, not N: a catalog of thousands of sections loads in linear time. The
// scroll view starts as large as the outline but at most 2048 points tall,
// so that only the rows it shows get views before layout sizes it.
//
// The delegate messages a subclass overrides carry the messages' own names:
// `outlineView_heightOfRowByItem`, `outlineView_shouldSelectItem` and
// `outlineView_rowViewForItem` (there are no shorter aliases such as
// rowHeight, shouldSelect or rowView).
//
// OvSourceListVC: the sidebar form. Its outline is an OvSourceListView,
// top-level items get "Header" cells and the rest "Content" cells, and after
// loading the tree is collapsed, then opened on a later turn of the main
// loop (every level, or with expandsChildren false the top level only),
// after which didExpandItems is called.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Basalt/UI/AppKit/ViewControllers/OvViewControllerBase.h"
#include "Platform/AppKit/Lists/NSOutlineView.h"

namespace appkit {
class NSScrollView;
}

namespace basalt {

class OvOutlineVC : public OvViewControllerBase,
                    public appkit::NSOutlineViewDataSource,
                    public appkit::NSOutlineViewDelegate {
  APPKIT_CLASS(OvOutlineVC, OvViewControllerBase)

  using Item = foundation::AnyValue;
  using NSInteger = appkit::NSInteger;

  OvOutlineVC() = default;

  // The view is makeOutlineScrollView's.
  std::shared_ptr<NSView> makeView() override;

  // --- Overridable operations, in slot order
  // Called while the view is made, after data source and delegate are set
  // and before the first reloadData.
  virtual void outlineViewCreated(const std::shared_ptr<appkit::NSOutlineView>& outlineView);
  virtual std::shared_ptr<NSView> makeOutlineScrollView();
  // Nil for no selection, the item for one row, an array of the items in
  // row order for several.
  virtual void selectionDidChange(const Item& selection);
  // The children of an item (nil: the root); none for no list.
  virtual std::optional<std::vector<Item>> children(const Item& item);
  virtual std::shared_ptr<NSView> makeCell(const std::string& identifier, appkit::NSOutlineView& outlineView);
  // Controls get the item as their object value; other cells need an
  // override (an error line, the cell unchanged).
  virtual void configure(const std::shared_ptr<NSView>& cell, const Item& item);
  // The outline's reusable view of the identifier, else makeCell's.
  virtual std::shared_ptr<NSView> viewForIdentifier(const std::string& identifier, appkit::NSOutlineView& outlineView);
  virtual void relayout();
  // The first outline below the view; none stops the program.
  std::shared_ptr<appkit::NSOutlineView> outlineView() const;

  // --- Delegate and data source (the messages' own names)
  appkit::CGFloat outlineView_heightOfRowByItem(appkit::NSOutlineView& outlineView, const Item& item) override;
  bool outlineView_shouldSelectItem(appkit::NSOutlineView& outlineView, const Item& item) override;
  void outlineViewSelectionDidChange(const appkit::NSNotification& notification) override;
  std::shared_ptr<appkit::NSTableRowView> outlineView_rowViewForItem(appkit::NSOutlineView& outlineView,
                                                                     const Item& item) override;
  bool outlineView_isItemExpandable(appkit::NSOutlineView& outlineView, const Item& item) override;
  NSInteger outlineView_numberOfChildrenOfItem(appkit::NSOutlineView& outlineView, const Item& item) override;
  // From the list of the item's last count (asked again for another item);
  // an index the list does not reach stops the program.
  Item outlineView_child_ofItem(appkit::NSOutlineView& outlineView, NSInteger index, const Item& item) override;
  // Every top-level item is a group row.
  bool outlineView_isGroupItem(appkit::NSOutlineView& outlineView, const Item& item) override;

 protected:
  // Sets data source and delegate and reloads; the source list leaves out
  // outlineViewCreated.
  void adoptOutline(const std::shared_ptr<appkit::NSOutlineView>& outlineView, bool announce);

 private:
  // The item last counted and the children answered for it.
  struct CountedChildren {
    Item item;
    std::vector<Item> list;
  };
  std::optional<CountedChildren> counted_;
};

class OvSourceListVC : public OvOutlineVC {
  APPKIT_CLASS(OvSourceListVC, OvOutlineVC)

  OvSourceListVC() = default;

  std::shared_ptr<NSView> makeView() override;
  // "Header" and "Content" cells from the factory; others as the base.
  std::shared_ptr<NSView> makeCell(const std::string& identifier, appkit::NSOutlineView& outlineView) override;
  void viewDidLoad() override;
  void viewDidAppear() override;

  // --- Overridable operations, in slot order
  // Called right after the expansion queued at load.
  virtual void didExpandItems();
  // Whether that expansion opens every level (the default) or the top one.
  virtual bool expandsChildren();

  std::shared_ptr<NSView> outlineView_viewForTableColumn_item(appkit::NSOutlineView& outlineView,
                                                              const std::shared_ptr<appkit::NSTableColumn>& column,
                                                              const Item& item) override;
};

}  // namespace basalt

#pragma once
// NSOutlineView: a table whose rows are the items of a tree, flattened from
// the expanded ones. Items are values of any kind (AppKit's `id`); the
// outline holds the ones its data source answered, so itemAtRow: and
// parentForItem: hand back those same values (objects by identity). The nil
// item is the invisible root.
//
// The tree is asked for lazily: an item's children are asked for when it is
// first expanded, and again after reloadData. Expansion is remembered per
// item, also while an ancestor is collapsed, and kept across reloadData for
// the items that are still there.
//
// A data source that answers no child (nil) at an index below the count it
// gave answered fewer children than it counted: a programming error that
// stops the program.

#include <cstddef>
#include <memory>
#include <vector>

#include "Platform/AppKit/NSNotification.h"
#include "Platform/AppKit/NSTableView.h"
#include "Platform/Foundation/AnyValue.h"

namespace appkit {

class NSOutlineView;
class NSTableColumn;
class NSTableRowView;


// An expandable row's button comes from makeViewWithIdentifier:owner: with
// the keys below (the base makes a disclosure button when nothing is
// registered under the key); a subclass that answers none shows no button.
// The button sits in the row view before the outline column's cell, which
// is indented by its level.
//
// The identifiers under which the outline asks makeViewWithIdentifier:owner:
// for an expandable row's button: the disclosure triangle, and the show/hide
// button of group rows (shown while the pointer is over the row).
inline const std::string NSOutlineViewDisclosureButtonKey = "NSOutlineViewDisclosureButtonKey";
inline const std::string NSOutlineViewShowHideButtonKey = "NSOutlineViewShowHideButtonKey";

inline const std::string NSOutlineViewSelectionDidChangeNotification = "NSOutlineViewSelectionDidChangeNotification";

class NSOutlineViewDataSource {
 public:
  virtual ~NSOutlineViewDataSource() = default;
  virtual NSInteger outlineView_numberOfChildrenOfItem(NSOutlineView& outlineView, const foundation::AnyValue& item) = 0;
  virtual foundation::AnyValue outlineView_child_ofItem(NSOutlineView& outlineView, NSInteger index,
                                                        const foundation::AnyValue& item) = 0;
  virtual bool outlineView_isItemExpandable(NSOutlineView& outlineView, const foundation::AnyValue& item) = 0;
};

class NSOutlineViewDelegate {
 public:
  virtual ~NSOutlineViewDelegate() = default;
  virtual std::shared_ptr<NSView> outlineView_viewForTableColumn_item(NSOutlineView& outlineView,
                                                                      const std::shared_ptr<NSTableColumn>& column,
                                                                      const foundation::AnyValue& item) {
    (void)outlineView, (void)column, (void)item;
    return nullptr;
  }
  // Answers a negative height for "the outline's rowHeight".
  virtual CGFloat outlineView_heightOfRowByItem(NSOutlineView& outlineView, const foundation::AnyValue& item) {
    (void)outlineView, (void)item;
    return -1;
  }
  virtual bool outlineView_shouldSelectItem(NSOutlineView& outlineView, const foundation::AnyValue& item) {
    (void)outlineView, (void)item;
    return true;
  }
  virtual std::shared_ptr<NSTableRowView> outlineView_rowViewForItem(NSOutlineView& outlineView,
                                                                     const foundation::AnyValue& item) {
    (void)outlineView, (void)item;
    return nullptr;
  }
  virtual bool outlineView_isGroupItem(NSOutlineView& outlineView, const foundation::AnyValue& item) {
    (void)outlineView, (void)item;
    return false;
  }
  virtual void outlineViewSelectionDidChange(const NSNotification& notification) { (void)notification; }
};

class NSOutlineView : public NSTableView {
  APPKIT_CLASS(NSOutlineView, NSTableView)

  NSOutlineView();
  explicit NSOutlineView(NSRect frame);
  ~NSOutlineView() override;

  // Held weakly, as AppKit does.
  std::shared_ptr<NSOutlineViewDataSource> outlineDataSource() const { return dataSource_.lock(); }
  void setOutlineDataSource(const std::shared_ptr<NSOutlineViewDataSource>& dataSource);
  std::shared_ptr<NSOutlineViewDelegate> outlineDelegate() const { return delegate_.lock(); }
  void setOutlineDelegate(const std::shared_ptr<NSOutlineViewDelegate>& delegate) { delegate_ = delegate; }

  // Asks the data source for the top level again; expanded items that are
  // still there stay expanded.
  void reloadData() override;

  // --- Expansion. A nil item acts on each top-level item.
  void expandItem(const foundation::AnyValue& item, bool expandChildren = false);
  void collapseItem(const foundation::AnyValue& item, bool collapseChildren = false);
  bool isItemExpanded(const foundation::AnyValue& item) const;
  bool isExpandable(const foundation::AnyValue& item) const;

  // --- Rows and items
  // Nil for a row outside the outline.
  foundation::AnyValue itemAtRow(NSInteger row) const;
  // -1 for an item that is not shown (unknown, or below a collapsed item).
  NSInteger rowForItem(const foundation::AnyValue& item) const;
  // Nil for a top-level item and for an unknown one.
  foundation::AnyValue parentForItem(const foundation::AnyValue& item) const;
  // 0 for a top-level item, -1 for an unknown one.
  NSInteger levelForItem(const foundation::AnyValue& item) const;
  NSInteger levelForRow(NSInteger row) const;
  // The children the outline holds for a shown or known item (none until it
  // was expanded once).
  std::vector<foundation::AnyValue> loadedChildrenOfItem(const foundation::AnyValue& item) const;

  // --- Look
  // The column whose cells are indented by level (the first one when unset).
  std::shared_ptr<NSTableColumn> outlineTableColumn() const { return outlineColumn_.lock(); }
  void setOutlineTableColumn(const std::shared_ptr<NSTableColumn>& column) { outlineColumn_ = column; }
  CGFloat indentationPerLevel() const { return indentation_; }
  void setIndentationPerLevel(CGFloat indentation);
  bool indentationMarkerFollowsCell() const { return markerFollowsCell_; }
  void setIndentationMarkerFollowsCell(bool follows) { markerFollowsCell_ = follows; }
  // The indentation of a row's outline cell.
  CGFloat indentationOfRow(NSInteger row) const;

  bool autoresizesOutlineColumn() const { return autoresizesOutlineColumn_; }
  void setAutoresizesOutlineColumn(bool flag) { autoresizesOutlineColumn_ = flag; }

  // Rows changed by reloading: the table asks for its rows again. Expanding
  // and collapsing only make the rows that came.
  virtual void rowsDidChange();

  // The outline column's cells leave room for the level's indentation and
  // the disclosure button.
  NSRect frameOfCellAtColumn(NSInteger column, NSInteger row) const override;
  // Disclosure buttons: a new one for the keys when nothing else answers.
  std::shared_ptr<NSView> makeViewWithIdentifier(const std::string& identifier,
                                                 const std::shared_ptr<NSObject>& owner) override;
  // The width kept for the disclosure button before the outline cell.
  static constexpr CGFloat disclosureWidth = 16;

  // A shown row's level (from 1) and, when it can open, whether it is open.
  void updateAccessibilityOfRow(NSInteger row, NSTableRowView& rowView) override;
  // One column: a tree of tree items (more make a tree grid of rows).
  bool isAccessibilityTree() const override { return numberOfColumns() <= 1; }

  // The disclosure button's action: opens or closes its row's item.
  void toggleItemOfButton(const std::shared_ptr<NSObject>& sender);

 private:
  struct Node;
  struct Index;
  class TableBridge;
  friend class TableBridge;
  NSInteger outlineColumnIndex() const;
  Node* nodeForItem(const foundation::AnyValue& item) const;
  void loadChildren(Node& node);
  void expandNode(Node& node, bool expandChildren, NSOutlineViewDataSource& dataSource);
  static void collapseNode(Node& node, bool collapseChildren);
  // The shown rows anew from the tree; with reload, the table asks for all
  // of them again.
  void flatten(bool reload = true);
  // After an expansion or collapse: the table keeps the rows that stay.
  void flattenKeepingRows();
  std::vector<Node*> targets(const foundation::AnyValue& item);

  std::weak_ptr<NSOutlineViewDataSource> dataSource_;
  std::weak_ptr<NSOutlineViewDelegate> delegate_;
  std::unique_ptr<Node> root_;
  // Every node the outline holds, by item.
  std::unique_ptr<Index> index_;
  std::vector<Node*> rows_;
  // Whether each row's item was open when the rows were made.
  std::vector<bool> rowsExpanded_;
  std::weak_ptr<NSTableColumn> outlineColumn_;
  std::shared_ptr<TableBridge> bridge_;
  CGFloat indentation_ = 16;
  bool autoresizesOutlineColumn_ = true;
  bool markerFollowsCell_ = true;
};

}  // namespace appkit

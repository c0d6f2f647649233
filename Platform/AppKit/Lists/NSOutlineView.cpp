/*
 * Shows a tree of items as the rows of a table, asking the data source for a node's children only
 * once that node is opened. The nodes under root_ own the tree, while rows_ and the lookup index
 * hold plain pointers into it. Loading, expanding and collapsing change the nodes alone, so a
 * flatten has to follow before the table sees any of it. The table then gets its answers from a
 * bridge object, which turns row numbers back into items through rows_ and passes the questions on
 * to the outline's delegate. Nil stands for the invisible root wherever an item is taken.
 */
#include "Platform/AppKit/Lists/NSOutlineView.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSButton.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/Foundation/FatalError.h"

namespace appkit {

using foundation::AnyValue;

// The registered string must stay the same as the action that makeViewWithIdentifier gives its
// buttons, as the click is matched by that text.
APPKIT_DEFINE_CLASS(NSOutlineView, NSTableView, cls.addAction("toggleItemOfButton:", &NSOutlineView::toggleItemOfButton);)

struct OutlineItemHash {
  // Used for the set of open items in reloadData, which relies on equal items giving equal hashes.
  std::size_t operator()(const AnyValue& value) const { return value.hash(); }
};

// Children are stored by value and point back at their parent, so a node must not be copied or
// moved once it has children or is in rows_ or the index.
struct NSOutlineView::Node {
  AnyValue item;
  Node* parent = nullptr;
  // Starting at -1 gives the top items level 0 and their children level 1, since loadChildren adds
  // one per step.
  NSInteger level = -1;  // the root's
  // Kept while an ancestor is closed, so reopening the ancestor shows the subtree as it was.
  bool expanded = false;
  // Tells "asked and has no children" from "not asked yet", which an empty vector cannot.
  bool loaded = false;
  // Reserved once when loaded, so that pointers to the children stay valid.
  std::vector<Node> children;
};

// Built when an item is first looked up after the tree changed, so that
// opening a whole tree costs no hashing.
struct NSOutlineView::Index {
  // Nodes hashed and compared by their items, found by an item alone: an
  // outline of thousands of rows keeps one pointer per node, not a copy of
  // its item.
  struct ByItem {
    using is_transparent = void;
    // The node and item overloads must hash alike, or a lookup by item would miss its node. A
    // node's item must not change while the node is in the set.
    std::size_t operator()(const Node* node) const { return node->item.hash(); }
    std::size_t operator()(const AnyValue& item) const { return item.hash(); }
    bool operator()(const Node* a, const Node* b) const { return a->item == b->item; }
    bool operator()(const Node* a, const AnyValue& b) const { return a->item == b; }
    bool operator()(const AnyValue& a, const Node* b) const { return a == b->item; }
  };
  // Equal items share one entry, so an item that occurs at two places in the tree is found at only
  // one of them.
  std::unordered_set<Node*, ByItem, ByItem> nodes;
  bool valid = false;
};

// What the table asks, answered from the outline's rows and its delegate.
class NSOutlineView::TableBridge : public NSTableViewDataSource, public NSTableViewDelegate {
 public:
  // The reference does not keep the outline alive; the outline owns the bridge through bridge_.
  explicit TableBridge(NSOutlineView& outline) : outline_(outline) {}

  NSInteger numberOfRowsInTableView(NSTableView&) override { return static_cast<NSInteger>(outline_.rows_.size()); }
  AnyValue tableView_objectValueForTableColumn_row(NSTableView&, NSTableColumn*, NSInteger row) override {
    return outline_.itemAtRow(row);
  }
  // The table hands over a plain column pointer but the delegate takes a shared one, so the owner
  // is looked up among the columns. A null column reaches the delegate as null.
  std::shared_ptr<NSView> tableView_viewForTableColumn_row(NSTableView&, NSTableColumn* column, NSInteger row) override {
    auto delegate = outline_.outlineDelegate();
    if (!delegate) return nullptr;
    std::shared_ptr<NSTableColumn> shared;
    for (const auto& c : outline_.tableColumns()) {
      if (c.get() == column) shared = c;
    }
    return delegate->outlineView_viewForTableColumn_item(outline_, shared, outline_.itemAtRow(row));
  }
  // The row must be a valid index into rows_, because the button step reads the node there
  // directly.
  std::shared_ptr<NSTableRowView> tableView_rowViewForRow(NSTableView&, NSInteger row) override {
    const AnyValue item = outline_.itemAtRow(row);
    auto delegate = outline_.outlineDelegate();
    std::shared_ptr<NSTableRowView> rowView = delegate ? delegate->outlineView_rowViewForItem(outline_, item) : nullptr;
    if (!rowView) rowView = make<NSTableRowView>();
    // A one-column outline is a tree for accessibility tools; with more
    // columns its rows stay rows (of a tree grid) holding cells.
    rowView->setAccessibilityTreeItem(outline_.numberOfColumns() <= 1);
    addDisclosureButton(*rowView, row, item);
    return rowView;
  }
  std::optional<CGFloat> tableView_heightOfRow(NSTableView&, NSInteger row) override {
    // Asked for every row at each reload: no delegate costs no locking.
    if (outline_.delegate_.expired()) return std::nullopt;
    auto delegate = outline_.outlineDelegate();
    if (!delegate) return std::nullopt;
    const CGFloat height = delegate->outlineView_heightOfRowByItem(outline_, outline_.itemAtRow(row));
    // A negative height is the delegate's way to leave the height to the table.
    if (height < 0) return std::nullopt;
    return height;
  }
  bool tableView_shouldSelectRow(NSTableView&, NSInteger row) override {
    auto delegate = outline_.outlineDelegate();
    return !delegate || delegate->outlineView_shouldSelectItem(outline_, outline_.itemAtRow(row));
  }
  bool tableView_isGroupRow(NSTableView&, NSInteger row) override {
    auto delegate = outline_.outlineDelegate();
    return delegate && delegate->outlineView_isGroupItem(outline_, outline_.itemAtRow(row));
  }
  // The table's notification is rebuilt under the outline's own name; the sender is kept, and the
  // outline stands in when there is none.
  void tableViewSelectionDidChange(const NSNotification& notification) override {
    auto delegate = outline_.outlineDelegate();
    if (!delegate) return;
    delegate->outlineViewSelectionDidChange(
        NSNotification{NSOutlineViewSelectionDidChangeNotification, notification.object ? notification.object : outline_.sharedAs<NSObject>()});
  }

 private:
  void addDisclosureButton(NSTableRowView& rowView, NSInteger row, const AnyValue& item) {
    if (!outline_.isExpandable(item)) return;
    auto delegate = outline_.outlineDelegate();
    const bool group = delegate && delegate->outlineView_isGroupItem(outline_, item);
    // Null when the delegate is not an NSObject; the lookup then runs without an owner.
    auto owner = std::dynamic_pointer_cast<NSObject>(delegate);
    auto button = outline_.makeViewWithIdentifier(group ? NSOutlineViewShowHideButtonKey : NSOutlineViewDisclosureButtonKey, owner);
    if (!button) return;
    // The row's own node: a lookup by item would index the whole tree
    // again after every expansion.
    const bool expanded = outline_.rows_[static_cast<std::size_t>(row)]->expanded;
    // A view supplied under the key need not be a button; it is then placed but gets no state or
    // title.
    auto control = std::dynamic_pointer_cast<NSButton>(button);
    if (control) {
      control->setState(expanded ? NSControlStateValueOn : NSControlStateValueOff);
      // The outline's own show/hide button says what a click does.
      if (group && control->target().get() == &outline_) control->setTitle(expanded ? "Hide" : "Show");
    }
    const NSRect rowRect = outline_.rectOfRow(row);
    if (group) {
      // At the trailing end of the group row, as wide as its text, shown
      // while the pointer is over the row.
      NSSize size = button->intrinsicContentSize();
      const CGFloat width = size.width > 0 ? size.width : disclosureWidth;
      const CGFloat height = std::min(size.height > 0 ? size.height : disclosureWidth, rowRect.size.height);
      // In a row 200 wide and 24 high, a button of 30 by 16 lands at x = 200 - 30 - 4 = 166 and y
      // = (24 - 16) / 2 = 4. In a very narrow row x stops at 0.
      button->setFrame(NSMakeRect(std::max<CGFloat>(0, rowRect.size.width - width - 4), (rowRect.size.height - height) / 2,
                                  width, height));
      rowView.addHoverSubview(button);
      return;
    }
    const CGFloat side = std::min(disclosureWidth, rowRect.size.height);
    const NSInteger column = outline_.outlineColumnIndex();
    // Uses the same indentation as frameOfCellAtColumn, so the cell's content starts where the
    // space for the button ends. Change both together.
    const CGFloat x = (column >= 0 ? outline_.rectOfColumn(column).origin.x : 0) + outline_.indentationOfRow(row);
    button->setFrame(NSMakeRect(x, (rowRect.size.height - side) / 2, side, side));
    rowView.addSubview(button);
  }

  NSOutlineView& outline_;
};

// The table's source and delegate are the bridge, not the ones set on the outline, which are kept
// apart in dataSource_ and delegate_. The root starts unloaded, so no item is asked for yet.
NSOutlineView::NSOutlineView() : root_(std::make_unique<Node>()), index_(std::make_unique<Index>()), bridge_(std::make_shared<TableBridge>(*this)) {
  setDataSource(bridge_);
  setDelegate(bridge_);
}
NSOutlineView::NSOutlineView(NSRect frame)
    : NSTableView(frame), root_(std::make_unique<Node>()), index_(std::make_unique<Index>()), bridge_(std::make_shared<TableBridge>(*this)) {
  setDataSource(bridge_);
  setDelegate(bridge_);
}
// Defined here because deleting through the unique pointers needs Node and Index to be complete
// types.
NSOutlineView::~NSOutlineView() = default;

// With no outline column set, the first column serves, or -1 when the table has none. A column
// that was set but is not in the table also gives -1, and then no cell is indented.
NSInteger NSOutlineView::outlineColumnIndex() const {
  auto column = outlineTableColumn();
  const auto& columns = tableColumns();
  if (!column) return columns.empty() ? -1 : 0;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    if (columns[i] == column) return static_cast<NSInteger>(i);
  }
  return -1;
}

NSRect NSOutlineView::frameOfCellAtColumn(NSInteger column, NSInteger row) const {
  NSRect frame = NSTableView::frameOfCellAtColumn(column, row);
  if (column != outlineColumnIndex()) return frame;
  // If each level indents by 16 and disclosureWidth were 12, a row at level 2 is inset by 2 * 16 +
  // 12 = 44, so a cell 100 wide keeps 56. The minimum keeps the width from going below zero in a
  // narrow column.
  const CGFloat inset = std::min(frame.size.width, indentationOfRow(row) + disclosureWidth);
  frame.origin.x += inset;
  frame.size.width -= inset;
  return frame;
}

std::shared_ptr<NSView> NSOutlineView::makeViewWithIdentifier(const std::string& identifier,
                                                              const std::shared_ptr<NSObject>& owner) {
  // The table's own answer goes first, so a view it has for either key replaces the built-in
  // button.
  if (auto view = NSTableView::makeViewWithIdentifier(identifier, owner)) return view;
  if (identifier != NSOutlineViewDisclosureButtonKey && identifier != NSOutlineViewShowHideButtonKey) return nullptr;
  auto button = make<NSButton>();
  button->setIdentifier(identifier);
  button->setBezelStyle(NSBezelStyle::disclosure);
  button->setButtonType(NSButtonType::onOff);
  button->setTitle("");
  button->setTarget(sharedAs<NSObject>());
  button->setAction("toggleItemOfButton:");
  return button;
}

void NSOutlineView::toggleItemOfButton(const std::shared_ptr<NSObject>& sender) {
  auto view = std::dynamic_pointer_cast<NSView>(sender);
  const AnyValue item = itemAtRow(view ? rowForView(view.get()) : -1);
  // A sender outside the rows gives row -1 and so a nil item. Without this return, nil would mean
  // the root, and one click would open or close all top items.
  if (item.isNil()) return;
  if (isItemExpanded(item)) {
    collapseItem(item);
  } else {
    expandItem(item);
  }
}

void NSOutlineView::setOutlineDataSource(const std::shared_ptr<NSOutlineViewDataSource>& dataSource) {
  APPKIT_MAIN_THREAD_ONLY();
  // Nothing is loaded here; nodes already loaded stay until reloadData.
  dataSource_ = dataSource;
}

void NSOutlineView::setIndentationPerLevel(CGFloat indentation) {
  APPKIT_MAIN_THREAD_ONLY();
  indentation_ = std::max<CGFloat>(0, indentation);
}

// Finds loaded nodes only: an item below a node that was never opened gives null, even if the data
// source knows it. The first call after a load walks the whole tree, later ones are a hash lookup.
// The pointer is good until reloadData replaces the tree.
NSOutlineView::Node* NSOutlineView::nodeForItem(const AnyValue& item) const {
  if (item.isNil()) return root_.get();
  if (!index_->valid) {
    index_->nodes.clear();
    std::vector<Node*> stack{root_.get()};
    while (!stack.empty()) {
      Node* node = stack.back();
      stack.pop_back();
      for (Node& child : node->children) {
        index_->nodes.insert(&child);
        stack.push_back(&child);
      }
    }
    index_->valid = true;
  }
  auto found = index_->nodes.find(item);
  return found == index_->nodes.end() ? nullptr : *found;
}

void NSOutlineView::loadChildren(Node& node) {
  if (node.loaded) return;
  // Set before the source is asked, so a nested call for the same node returns at once.
  node.loaded = true;
  node.children.clear();
  auto dataSource = dataSource_.lock();
  if (!dataSource) return;
  const NSInteger count = dataSource->outlineView_numberOfChildrenOfItem(*this, node.item);
  // The new children are not in the index yet, so the next lookup has to rebuild it.
  index_->valid = false;
  // A negative count is taken as zero. The reservation must cover the full count, as growing the
  // vector would move children that others already point to.
  node.children.reserve(static_cast<std::size_t>(std::max<NSInteger>(0, count)));
  for (NSInteger i = 0; i < count; ++i) {
    Node& child = node.children.emplace_back();
    child.item = dataSource->outlineView_child_ofItem(*this, i, node.item);
    // Nil is the root: a source that has no child at an index below its
    // own count answered fewer children than it counted.
    if (child.item.isNil()) {
      foundation::fatalError("NSOutlineView: the data source counted " + std::to_string(count) +
                             " children but answered none at index " + std::to_string(i));
    }
    child.parent = &node;
    child.level = node.level + 1;
  }
}

// Nodes do not survive a reload, so the open state is carried over by item. Only items reached
// through reopened parents get it back: if B was open inside a closed A, A's children are not
// loaded again and B comes back closed.
void NSOutlineView::reloadData() {
  APPKIT_MAIN_THREAD_ONLY();
  // Remember what was open, by item, then ask for the tree again.
  std::unordered_set<AnyValue, OutlineItemHash> open;
  std::vector<const Node*> stack{root_.get()};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    for (const Node& child : node->children) {
      if (child.expanded) open.insert(child.item);
      stack.push_back(&child);
    }
  }
  // Emptied before the old tree goes, as its entries point into that tree.
  index_->nodes.clear();
  index_->valid = false;
  // From here until flatten, rows_ still refers to the old tree's nodes, so the steps in between
  // must not read it.
  root_ = std::make_unique<Node>();
  root_->expanded = true;
  loadChildren(*root_);
  if (!open.empty()) {
    // Breadth-first: a node's children are loaded only when it is reopened.
    std::vector<Node*> level{root_.get()};
    while (!level.empty()) {
      std::vector<Node*> next;
      for (Node* parent : level) {
        for (Node& child : parent->children) {
          // An item that was open but can no longer be expanded stays closed.
          if (!open.contains(child.item) || !isExpandable(child.item)) continue;
          child.expanded = true;
          loadChildren(child);
          next.push_back(&child);
        }
      }
      level = std::move(next);
    }
  }
  flatten();
}

bool NSOutlineView::isExpandable(const AnyValue& item) const {
  if (item.isNil()) return true;
  auto dataSource = dataSource_.lock();
  return dataSource && dataSource->outlineView_isItemExpandable(const_cast<NSOutlineView&>(*this), item);
}

// Gives the nodes that an expand or collapse applies to: all top items for nil, none for an
// unknown item. The first use loads the tree. The pointers survive the expansion that follows,
// because loading fills a node's own vector and leaves its siblings in place.
std::vector<NSOutlineView::Node*> NSOutlineView::targets(const AnyValue& item) {
  if (!root_->loaded) reloadData();
  std::vector<Node*> nodes;
  if (item.isNil()) {
    for (Node& child : root_->children) nodes.push_back(&child);
  } else if (Node* node = nodeForItem(item)) {
    nodes.push_back(node);
  }
  return nodes;
}

// A node that cannot be expanded is left alone together with everything below it. With
// expandChildren the recursion loads the whole subtree, one call deep per level.
void NSOutlineView::expandNode(Node& node, bool expandChildren, NSOutlineViewDataSource& dataSource) {
  if (!dataSource.outlineView_isItemExpandable(*this, node.item)) return;
  node.expanded = true;
  loadChildren(node);
  if (!expandChildren) return;
  for (Node& child : node.children) expandNode(child, true, dataSource);
}

// Without collapseChildren the nodes below keep their open state and show again on reopening. Only
// loaded children are visited, so the source is not asked.
void NSOutlineView::collapseNode(Node& node, bool collapseChildren) {
  node.expanded = false;
  if (!collapseChildren) return;
  for (Node& child : node.children) collapseNode(child, true);
}

void NSOutlineView::expandItem(const AnyValue& item, bool expandChildren) {
  APPKIT_MAIN_THREAD_ONLY();
  // Held once for the whole expansion (a tree of thousands of items).
  if (auto dataSource = dataSource_.lock()) {
    for (Node* node : targets(item)) expandNode(*node, expandChildren, *dataSource);
  }
  // Runs once after all nodes are changed, so a large expansion updates the table a single time.
  flattenKeepingRows();
}

void NSOutlineView::collapseItem(const AnyValue& item, bool collapseChildren) {
  APPKIT_MAIN_THREAD_ONLY();
  for (Node* node : targets(item)) collapseNode(*node, collapseChildren);
  flattenKeepingRows();
}

// For nil this answers for the root, which reloadData marks as open.
bool NSOutlineView::isItemExpanded(const AnyValue& item) const {
  const Node* node = nodeForItem(item);
  return node && node->expanded;
}

// Lists the tree depth first, parents before children: an open A with A1 and A2, then a closed B,
// gives A, A1, A2, B. Each stack entry holds a node and the index of its next child. The open
// state is recorded beside each row for flattenKeepingRows to compare.
void NSOutlineView::flatten(bool reload) {
  rows_.clear();
  rowsExpanded_.clear();
  // Iterative, so that deep trees do not exhaust the stack.
  std::vector<std::pair<Node*, std::size_t>> stack{{root_.get(), 0}};
  while (!stack.empty()) {
    auto& [node, next] = stack.back();
    if (next == node->children.size()) {
      stack.pop_back();
      continue;
    }
    Node* child = &node->children[next++];
    rows_.push_back(child);
    rowsExpanded_.push_back(child->expanded);
    // The push may move the stack's storage, so node and next must not be used after it; child
    // points into the tree and stays good.
    if (child->expanded && !child->children.empty()) stack.emplace_back(child, 0);
  }
  if (reload) rowsDidChange();
}

// Calls the table's reload by name. The outline's own reloadData would ask the source for the
// whole tree again and come back here through flatten.
void NSOutlineView::rowsDidChange() { NSTableView::reloadData(); }

// Compares rows by node address, which works because expanding and collapsing free no nodes.
// Opening A in the rows A, B, C gives A, A1, A2, B, C: A maps to nothing as its state changed, B
// maps to 3 and C to 4, with a new count of 5.
void NSOutlineView::flattenKeepingRows() {
  std::vector<Node*> before = std::move(rows_);
  std::vector<bool> openBefore = std::move(rowsExpanded_);
  flatten(false);
  // The rows that stay keep their views, as AppKit keeps them: only rows
  // that came (or whose item opened or closed, for its button) are made,
  // and the selection stays with its items.
  std::unordered_map<const Node*, std::size_t> placeOf;
  placeOf.reserve(rows_.size());
  for (std::size_t row = 0; row < rows_.size(); ++row) placeOf.emplace(rows_[row], row);
  std::vector<std::optional<std::size_t>> oldToNew(before.size());
  // Stays true only if the count, each position and each open state are unchanged; the table is
  // then left alone.
  bool same = before.size() == rows_.size();
  for (std::size_t row = 0; row < before.size(); ++row) {
    auto found = placeOf.find(before[row]);
    if (found == placeOf.end() || rowsExpanded_[found->second] != openBefore[row]) {
      same = false;
      continue;
    }
    oldToNew[row] = found->second;
    same = same && found->second == row;
  }
  if (same) return;
  remapRows(oldToNew, rows_.size());
}

AnyValue NSOutlineView::itemAtRow(NSInteger row) const {
  // Nil for a row out of range, including the -1 that stands for no row.
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return {};
  return rows_[static_cast<std::size_t>(row)]->item;
}

// Gives -1 for nil, for an item not loaded and for one hidden in a closed parent. The walk up the
// ancestors avoids searching all rows for a hidden item; the root is left out since top items
// always show.
NSInteger NSOutlineView::rowForItem(const AnyValue& item) const {
  const Node* node = item.isNil() ? nullptr : nodeForItem(item);
  if (!node) return -1;
  // Shown only when every ancestor is open.
  for (const Node* up = node->parent; up && up != root_.get(); up = up->parent) {
    if (!up->expanded) return -1;
  }
  auto found = std::find(rows_.begin(), rows_.end(), node);
  return found == rows_.end() ? -1 : found - rows_.begin();
}

// Nil for a top item as well as for an unknown one; levelForItem tells them apart with 0 and -1.
AnyValue NSOutlineView::parentForItem(const AnyValue& item) const {
  const Node* node = item.isNil() ? nullptr : nodeForItem(item);
  if (!node || node->parent == root_.get()) return {};
  return node->parent->item;
}

NSInteger NSOutlineView::levelForItem(const AnyValue& item) const {
  const Node* node = item.isNil() ? nullptr : nodeForItem(item);
  return node ? node->level : -1;
}

NSInteger NSOutlineView::levelForRow(NSInteger row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return -1;
  return rows_[static_cast<std::size_t>(row)]->level;
}

// Never asks the data source, so an item not opened yet gives an empty list. Nil gives the top
// items.
std::vector<AnyValue> NSOutlineView::loadedChildrenOfItem(const AnyValue& item) const {
  std::vector<AnyValue> items;
  if (const Node* node = nodeForItem(item)) {
    for (const Node& child : node->children) items.push_back(child.item);
  }
  return items;
}

void NSOutlineView::updateAccessibilityOfRow(NSInteger row, NSTableRowView& rowView) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_.size()) return;
  const Node& node = *rows_[static_cast<std::size_t>(row)];
  // Accessibility levels count from 1, so a top item at level 0 is reported as 1. An item that
  // cannot be expanded reports no open state at all, rather than closed.
  rowView.setAccessibilityLevel(static_cast<int>(node.level + 1),
                                isExpandable(node.item) ? std::optional<bool>(node.expanded) : std::nullopt);
}

CGFloat NSOutlineView::indentationOfRow(NSInteger row) const {
  // Level 3 at 16 per level gives 48. A row out of range has level -1, which is raised to 0 so
  // that the indentation is never negative.
  return static_cast<CGFloat>(std::max<NSInteger>(0, levelForRow(row))) * indentation_;
}

}  // namespace appkit

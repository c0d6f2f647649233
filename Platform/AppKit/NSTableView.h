#pragma once
// NSTableView as a model: rows, target and double action, the row
// operations and view recycling by identifier. (Its peer comes with the list
// views.)

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/NSNotification.h"
#include "Platform/AppKit/NSControl.h"
#include "Platform/AppKit/NSDragging.h"
#include "Platform/AppKit/Lists/NSTableViewRowAction.h"
#include "Platform/Foundation/AnyValue.h"

namespace foundation {
class NotificationObserver;
}

namespace appkit {

using NSIndexSet = std::set<std::size_t>;
using NSInteger = long;

using NSTableViewAnimationOptions = unsigned;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationEffectNone = 0;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationEffectFade = 1;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationEffectGap = 2;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideUp = 16;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideDown = 32;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideLeft = 48;
inline constexpr NSTableViewAnimationOptions NSTableViewAnimationSlideRight = 64;

class NSTableView;
class NSTextField;

enum class NSBackgroundStyle : int { normal = 0, emphasized = 1, raised = 2, lowered = 3 };
enum class NSTableViewSelectionHighlightStyle : int { none = -1, regular = 0, sourceList = 1 };
enum class NSTableViewRowSizeStyle : int { defaultSize = -1, custom = 0, small = 1, medium = 2, large = 3 };
enum class NSTableViewColumnAutoresizingStyle : int {
  none = 0, uniform = 1, sequential = 2, reverseSequential = 3, lastColumnOnly = 4, firstColumnOnly = 5
};
using NSTableColumnResizingOptions = unsigned;
inline constexpr NSTableColumnResizingOptions NSTableColumnNoResizing = 0;
inline constexpr NSTableColumnResizingOptions NSTableColumnAutoresizingMask = 1;
inline constexpr NSTableColumnResizingOptions NSTableColumnUserResizingMask = 2;

inline const std::string NSTableViewSelectionDidChangeNotification = "NSTableViewSelectionDidChangeNotification";

class NSTableColumn : public NSObject {
  APPKIT_CLASS(NSTableColumn, NSObject)
  NSTableColumn() = default;
  explicit NSTableColumn(std::string identifier) : identifier_(std::move(identifier)) {}
  const std::string& identifier() const { return identifier_; }
  void setIdentifier(std::string identifier) { identifier_ = std::move(identifier); }
  const std::string& title() const { return title_; }
  void setTitle(std::string title) { title_ = std::move(title); }
  CGFloat width() const { return width_; }
  // Kept between the minimum and the maximum.
  void setWidth(CGFloat width);
  CGFloat minWidth() const { return minWidth_; }
  void setMinWidth(CGFloat width);
  CGFloat maxWidth() const { return maxWidth_; }
  void setMaxWidth(CGFloat width);
  NSTableColumnResizingOptions resizingMask() const { return resizingMask_; }
  void setResizingMask(NSTableColumnResizingOptions mask) { resizingMask_ = mask; }
  bool isEditable() const { return editable_; }
  void setEditable(bool flag) { editable_ = flag; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool flag);
  std::shared_ptr<NSTableView> tableView() const { return table_.lock(); }

 private:
  friend class NSTableView;
  std::string identifier_;
  std::string title_;
  CGFloat width_ = 100;
  CGFloat minWidth_ = 10;
  CGFloat maxWidth_ = 1e6;
  NSTableColumnResizingOptions resizingMask_ = NSTableColumnAutoresizingMask | NSTableColumnUserResizingMask;
  bool editable_ = true;
  bool hidden_ = false;
  std::weak_ptr<NSTableView> table_;
};

// A row of a table: its cells are subviews, placed by frames at the
// columns. It draws the selection behind them.
class NSTableRowView : public NSView {
  APPKIT_CLASS(NSTableRowView, NSView)
  NSTableRowView() = default;
  explicit NSTableRowView(NSRect frame) : NSView(frame) {}
  bool isSelected() const { return selected_; }
  virtual void setSelected(bool flag);
  virtual bool isEmphasized() const { return emphasized_; }
  virtual void setEmphasized(bool flag);
  bool isGroupRowStyle() const { return groupRow_; }
  void setGroupRowStyle(bool flag) { groupRow_ = flag; }
  NSTableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlight_; }
  void setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style) { highlight_ = style; }
  // Emphasized while selected in the key window with the table first responder.
  virtual NSBackgroundStyle interiorBackgroundStyle() const;
  bool isFlipped() const override { return true; }
  // Draws the selection (drawSelectionInRect) while selected with a highlight style.
  void drawRect(NSRect dirtyRect) override;
  // The accent when emphasized, a quiet grey otherwise, over the whole row.
  virtual void drawSelectionInRect(NSRect dirtyRect);
  // A subview shown only while the pointer is over the row (a group row's
  // show/hide button): added hidden, unless the pointer is there now.
  void addHoverSubview(const std::shared_ptr<NSView>& view);
  bool isPointerInside() const { return pointerInside_; }
  void mouseEntered(const NSEvent& event) override;
  void mouseExited(const NSEvent& event) override;
  // Speaks as a tree item instead of a row (an outline's rows); read when
  // the peer is made.
  bool isAccessibilityTreeItem() const { return treeItem_; }
  void setAccessibilityTreeItem(bool flag) { treeItem_ = flag; }
  // A row for accessibility tools, labelled with its cells' texts.
  std::unique_ptr<ViewPeer> makePeer() override;
  // What the row tells accessibility tools besides its text: whether it is
  // selected (its table's selection, not a subclass's look), its level in
  // a tree (from 1; 0 for none) and, when it can open, whether it is
  // open. Kept here, so that new widgets of the row tell the same.
  void setAccessibilitySelected(bool selected);
  void setAccessibilityLevel(int level, std::optional<bool> expanded);
  void didMakePeer() override;
  // A cell's label or help changed: the table labels the row again.
  void subviewAccessibilityChanged(NSView& subview) override;

 private:
  void showHoverSubviews(bool shown);
  void tellAccessibilityStates();
  bool accessibilitySelected_ = false;
  int accessibilityLevel_ = 0;
  std::optional<bool> accessibilityExpanded_;
  bool treeItem_ = false;
  bool pointerInside_ = false;
  std::vector<std::weak_ptr<NSView>> hoverSubviews_;
  std::shared_ptr<NSTrackingArea> hoverArea_;
  bool selected_ = false;
  bool emphasized_ = false;
  bool groupRow_ = false;
  NSTableViewSelectionHighlightStyle highlight_ = NSTableViewSelectionHighlightStyle::regular;
};

// A cell of a view-based table.
class NSTableCellView : public NSView {
  APPKIT_CLASS(NSTableCellView, NSView)
  NSTableCellView() = default;
  explicit NSTableCellView(NSRect frame) : NSView(frame) {}
  const foundation::AnyValue& objectValue() const { return objectValue_; }
  virtual void setObjectValue(const foundation::AnyValue& value) { objectValue_ = value; }
  std::shared_ptr<NSTextField> textField() const { return textField_.lock(); }
  void setTextField(const std::shared_ptr<NSTextField>& field) { textField_ = field; }
  // The cell's icon view (an NSImageView, or any view a subclass uses).
  std::shared_ptr<NSView> imageView() const { return imageView_.lock(); }
  void setImageView(const std::shared_ptr<NSView>& view) { imageView_ = view; }
  virtual NSBackgroundStyle backgroundStyle() const { return backgroundStyle_; }
  virtual void setBackgroundStyle(NSBackgroundStyle style) { backgroundStyle_ = style; }
  NSTableViewRowSizeStyle rowSizeStyle() const { return rowSizeStyle_; }
  void setRowSizeStyle(NSTableViewRowSizeStyle style) { rowSizeStyle_ = style; }
  // A cell for accessibility tools, labelled with its text.
  std::unique_ptr<ViewPeer> makePeer() override;
  // The text a reader hears: the text field's, else the object value's.
  virtual std::string accessibilityText() const;

 private:
  foundation::AnyValue objectValue_;
  std::weak_ptr<NSTextField> textField_;
  std::weak_ptr<NSView> imageView_;
  NSBackgroundStyle backgroundStyle_ = NSBackgroundStyle::normal;
  NSTableViewRowSizeStyle rowSizeStyle_ = NSTableViewRowSizeStyle::defaultSize;
};

// What a table asks of its data source. A message a source does not answer
// gives nothing (std::nullopt), as an unimplemented optional method.
class NSTableViewDataSource {
 public:
  virtual ~NSTableViewDataSource() = default;
  virtual NSInteger numberOfRowsInTableView(NSTableView& table) = 0;
  virtual foundation::AnyValue tableView_objectValueForTableColumn_row(NSTableView& table, NSTableColumn* column, NSInteger row) {
    (void)table, (void)column, (void)row;
    return {};
  }
  virtual void tableView_setObjectValue_forTableColumn_row(NSTableView& table, const foundation::AnyValue& value,
                                                           NSTableColumn* column, NSInteger row) {
    (void)table, (void)value, (void)column, (void)row;
  }
};

enum class NSTableViewDropOperation : int { on = 0, above = 1 };

// The drag-and-drop messages of a table's data source (Lists/NSTableViewDragging.cpp).
class NSTableViewDraggingSource {
 public:
  virtual ~NSTableViewDraggingSource() = default;
  // Writes the rows to the pasteboard to start a drag; false for no drag.
  virtual bool tableView_writeRowsWithIndexes_toPasteboard(NSTableView& table, const NSIndexSet& rows,
                                                          NSPasteboard& pasteboard) {
    (void)table, (void)rows, (void)pasteboard;
    return false;
  }
  virtual NSDragOperation tableView_validateDrop_proposedRow_proposedDropOperation(NSTableView& table, NSDraggingInfo& info,
                                                                                  NSInteger row,
                                                                                  NSTableViewDropOperation operation) {
    (void)table, (void)info, (void)row, (void)operation;
    return 0;
  }
  virtual bool tableView_acceptDrop_row_dropOperation(NSTableView& table, NSDraggingInfo& info, NSInteger row,
                                                      NSTableViewDropOperation operation) {
    (void)table, (void)info, (void)row, (void)operation;
    return false;
  }
};

class NSTableViewDelegate {
 public:
  virtual ~NSTableViewDelegate() = default;
  // The column is null for a group row's one cell.
  virtual std::shared_ptr<NSView> tableView_viewForTableColumn_row(NSTableView& table, NSTableColumn* column, NSInteger row) {
    (void)table, (void)column, (void)row;
    return nullptr;
  }
  virtual std::shared_ptr<NSTableRowView> tableView_rowViewForRow(NSTableView& table, NSInteger row) {
    (void)table, (void)row;
    return nullptr;
  }
  virtual std::optional<CGFloat> tableView_heightOfRow(NSTableView& table, NSInteger row) {
    (void)table, (void)row;
    return std::nullopt;
  }
  virtual bool tableView_shouldSelectRow(NSTableView& table, NSInteger row) {
    (void)table, (void)row;
    return true;
  }
  virtual bool tableView_isGroupRow(NSTableView& table, NSInteger row) {
    (void)table, (void)row;
    return false;
  }
  virtual void tableViewSelectionDidChange(const NSNotification& notification) { (void)notification; }
  // The actions of the row at the edge; the table asks for the trailing
  // edge only (Lists/NSTableViewRowAction.h).
  virtual std::vector<std::shared_ptr<NSTableViewRowAction>> tableView_rowActionsForRow_edge(NSTableView& table, NSInteger row,
                                                                                             NSTableViewRowActionEdge edge) {
    (void)table, (void)row, (void)edge;
    return {};
  }
};

// One structural change as the table recorded it (kind, rows, animation).
struct NSTableViewRecordedUpdate {
  enum class Kind { insert, remove, move, reload } kind;
  NSIndexSet rows;
  std::size_t toRow = 0;
  NSTableViewAnimationOptions animation = 0;
};


// The table is tiled in the model: row rectangles come from running sums of
// the row heights, and only the rows in the clip's visible rectangle (plus
// half a screen on either side) exist as row views with cells. Rows leaving
// it hand their cells back to the reuse pool of their identifier.
class NSTableView : public NSControl {
  APPKIT_CLASS(NSTableView, NSControl)

  NSTableView() = default;
  explicit NSTableView(NSRect frame) : NSControl(frame) {}
  ~NSTableView() override;

  // --- Data source and delegate (held weakly, as AppKit)
  std::shared_ptr<NSTableViewDataSource> dataSource() const { return dataSource_.lock(); }
  void setDataSource(const std::shared_ptr<NSTableViewDataSource>& source) { dataSource_ = source; }
  std::shared_ptr<NSTableViewDelegate> delegate() const { return delegate_.lock(); }
  void setDelegate(const std::shared_ptr<NSTableViewDelegate>& delegate) { delegate_ = delegate; }

  // --- Columns
  const std::vector<std::shared_ptr<NSTableColumn>>& tableColumns() const { return columns_; }
  std::size_t numberOfColumns() const { return columns_.size(); }
  void addTableColumn(const std::shared_ptr<NSTableColumn>& column);
  void removeTableColumn(const std::shared_ptr<NSTableColumn>& column);
  NSInteger columnWithIdentifier(const std::string& identifier) const;
  std::shared_ptr<NSTableColumn> tableColumnWithIdentifier(const std::string& identifier) const;
  NSRect rectOfColumn(NSInteger column) const;
  void sizeLastColumnToFit();
  NSTableViewColumnAutoresizingStyle columnAutoresizingStyle() const { return autoresizing_; }
  void setColumnAutoresizingStyle(NSTableViewColumnAutoresizingStyle style) { autoresizing_ = style; }
  bool allowsColumnResizing() const { return allowsColumnResizing_; }
  void setAllowsColumnResizing(bool flag) { allowsColumnResizing_ = flag; }
  bool allowsColumnSelection() const { return allowsColumnSelection_; }
  void setAllowsColumnSelection(bool flag) { allowsColumnSelection_ = flag; }
  // Tables have no header view here; the setting is kept.
  std::shared_ptr<NSView> headerView() const { return headerView_; }
  void setHeaderView(const std::shared_ptr<NSView>& view) { headerView_ = view; }

  // --- Rows and their geometry
  CGFloat rowHeight() const { return rowHeight_; }
  void setRowHeight(CGFloat height);
  NSSize intercellSpacing() const { return spacing_; }
  void setIntercellSpacing(NSSize spacing);
  bool usesAutomaticRowHeights() const { return automaticHeights_; }
  void setUsesAutomaticRowHeights(bool flag) { automaticHeights_ = flag; }
  NSTableViewRowSizeStyle rowSizeStyle() const { return rowSizeStyle_; }
  void setRowSizeStyle(NSTableViewRowSizeStyle style) { rowSizeStyle_ = style; }
  NSTableViewSelectionHighlightStyle selectionHighlightStyle() const { return highlightStyle_; }
  void setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style);
  bool floatsGroupRows() const { return floatsGroupRows_; }
  void setFloatsGroupRows(bool flag) { floatsGroupRows_ = flag; }
  int layerContentsRedrawPolicy() const { return redrawPolicy_; }
  void setLayerContentsRedrawPolicy(int policy) { redrawPolicy_ = policy; }
  NSRect rectOfRow(NSInteger row) const;
  NSInteger rowAtPoint(NSPoint point) const;
  NSInteger columnAtPoint(NSPoint point) const;
  virtual NSRect frameOfCellAtColumn(NSInteger column, NSInteger row) const;
  // Rows whose rectangles meet the rectangle, as a location and a length.
  std::pair<NSInteger, NSInteger> rowsInRect(NSRect rect) const;
  void scrollRowToVisible(NSInteger row);
  void noteHeightOfRowsWithIndexesChanged(const NSIndexSet& rows);
  void noteNumberOfRowsChanged();
  NSView* enclosingClipView() const;

  // --- Shown rows
  std::shared_ptr<NSView> viewAtColumn(NSInteger column, NSInteger row, bool makeIfNecessary);
  std::shared_ptr<NSTableRowView> rowViewAtRow(NSInteger row, bool makeIfNecessary);
  NSInteger rowForView(const NSView* view) const;
  NSInteger columnForView(const NSView* view) const;
  // The rows that have views now, ascending.
  std::vector<NSInteger> shownRows() const;
  // Makes the rows of the visible rectangle (and the overdraw) and lets the
  // others go.
  void tile();
  void prepareContentInRect(NSRect rect) override;

  // --- Selection
  const NSIndexSet& selectedRowIndexes() const { return selection_; }
  NSInteger selectedRow() const { return lastSelected_; }
  std::size_t numberOfSelectedRows() const { return selection_.size(); }
  bool isRowSelected(NSInteger row) const;
  void selectRowIndexes(const NSIndexSet& rows, bool extendSelection);
  void deselectRow(NSInteger row);
  void deselectAll(const std::shared_ptr<NSObject>& sender);
  void selectAll(const std::shared_ptr<NSObject>& sender);
  bool allowsEmptySelection() const { return allowsEmpty_; }
  void setAllowsEmptySelection(bool flag) { allowsEmpty_ = flag; }
  bool allowsMultipleSelection() const { return allowsMultiple_; }
  void setAllowsMultipleSelection(bool flag) { allowsMultiple_ = flag; }
  NSInteger clickedRow() const { return clickedRow_; }
  NSInteger clickedColumn() const { return clickedColumn_; }

  // --- Structural updates
  void beginUpdates();
  void endUpdates();
  void moveRowAtIndex(std::size_t from, std::size_t to);
  const std::vector<NSTableViewRecordedUpdate>& recordedUpdates() const { return recorded_; }
  void clearRecordedUpdates() { recorded_.clear(); }

  // --- Events
  bool acceptsFirstResponder() const override { return true; }
  // A stop of Tab only with rows to move between (one that may be
  // selected: a table of a header row alone has none) and a place where
  // scrolling can show it.
  bool canBecomeKeyView() const override;
  bool becomeFirstResponder() override;
  bool resignFirstResponder() override;
  // The keys act on the selected row: it draws the focus ring.
  std::shared_ptr<NSView> keyFocusRingView() override;
  // When set, the selected row also holds the toolkit's keyboard focus for
  // the table while it is first responder, so assistive technologies hear
  // the row (its name and description) as the focused object, as in a
  // list whose rows are what a person acts on. Off by default.
  bool selectedRowHoldsKeyFocus() const { return selectedRowHoldsKeyFocus_; }
  void setSelectedRowHoldsKeyFocus(bool flag);
  std::shared_ptr<NSView> keyFocusElementView() override;
  void mouseDown(const NSEvent& event) override;
  // Arrow keys move the selection; the Menu key and Shift+F10 open the
  // selected row's actions.
  void keyDown(const NSEvent& event) override;
  bool isFlipped() const override { return true; }
  // --- Row actions (Lists/NSTableViewRowAction.cpp)
  // A secondary click or long press on a row that has trailing-edge actions
  // opens them as a menu (the row becomes the clicked row); elsewhere the
  // table's own menu.
  std::shared_ptr<NSMenu> menuForEvent(const NSEvent& event) override;
  // The trailing-edge actions of the row as a menu; none without actions.
  std::shared_ptr<NSMenu> rowActionsMenuForRow(NSInteger row);
  // Opens the selected row's actions at the row; false when there are none.
  bool showRowActionsMenuForSelectedRow(const NSEvent& event);
  void viewDidMoveToWindow() override;

  // --- Drag and drop (Lists/NSTableViewDragging.cpp): a data source that is
  // also an NSTableViewDraggingSource starts drags of rows and takes drops
  // at a row, "on" it or "above" it after the pointer's height in the row.
  NSDragOperation draggingEntered(NSDraggingInfo& info) override;
  NSDragOperation draggingUpdated(NSDraggingInfo& info) override;
  void draggingExited(NSDraggingInfo* info) override;
  bool performDragOperation(NSDraggingInfo& info) override;
  // The drop position of a point in the table: the middle half of a row is
  // "on" it, its top and bottom quarters "above" it and the next row; below
  // the last row is above the row count.
  std::pair<NSInteger, NSTableViewDropOperation> dropPositionAtPoint(NSPoint point) const;
  // The row and operation of the drag over the table now (-1 when none).
  NSInteger dropRow() const { return dropRow_; }
  NSTableViewDropOperation dropOperation() const { return dropOperation_; }
  void didMakePeer() override;
  // A table to accessibility tools; a tree when its rows are tree items.
  std::unique_ptr<ViewPeer> makePeer() override;
  virtual bool isAccessibilityTree() const { return false; }
  void setFrameSize(NSSize size) override;
  // Emphasized row styles follow the window's key state and the first responder.
  void updateRowEmphasis();
  // A shown row's cell changed what it tells: the row is labelled again.
  void rowCellAccessibilityChanged(const NSTableRowView& rowView);
  // Called whenever a shown row is placed, after its label is set: what a
  // subclass tells accessibility tools about the row beyond its text.
  virtual void updateAccessibilityOfRow(NSInteger row, NSTableRowView& rowView) { (void)row, (void)rowView; }

  const std::optional<Selector>& doubleAction() const { return doubleAction_; }
  void setDoubleAction(std::optional<Selector> action) { APPKIT_MAIN_THREAD_ONLY(); doubleAction_ = std::move(action); }

  std::size_t numberOfRows() const { return rows_; }
  void setNumberOfRows(std::size_t rows);
  // Asks the data source for the count and the delegate for every row's
  // height, and makes the shown rows again.
  virtual void reloadData();
  virtual void insertRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions options);
  virtual void removeRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions options);
  virtual void reloadDataForRowIndexes(const NSIndexSet& rows, const NSIndexSet& columns);

  // Views are made by the factory registered for the identifier, or taken
  // from the ones handed back for reuse; none without either.
  using ViewFactory = std::function<std::shared_ptr<NSView>()>;
  void registerViewFactory(const std::string& identifier, ViewFactory factory);
  virtual std::shared_ptr<NSView> makeViewWithIdentifier(const std::string& identifier,
                                                         const std::shared_ptr<NSObject>& owner);
  // Hands a view back for reuse. The pool of an identifier keeps at most as
  // many views as were ever out at once; the rest are let go.
  void enqueueReusableView(const std::string& identifier, const std::shared_ptr<NSView>& view);
  std::size_t reusableViewCount(const std::string& identifier) const;

  // --- Defined by the cross-platform shim (Duokit/AppKit/UXTableView-AppKit.cpp)
  using IndexPath = std::vector<std::size_t>;
  // Sets target and double action, warning when another target is replaced.
  std::shared_ptr<NSTableView> withTargetDoubleAction(const std::shared_ptr<NSObject>& target, const Selector& action);
  // The rows are the second elements of the paths.
  void insertRows(const std::vector<IndexPath>& paths, std::optional<NSTableViewAnimationOptions> animation);
  void deleteRows(const std::vector<IndexPath>& paths, std::optional<NSTableViewAnimationOptions> animation);
  void reloadRows(const std::vector<IndexPath>& paths);
  std::shared_ptr<NSView> makeView(const std::string& identifier);
  // A missing cell stops the program.
  std::shared_ptr<NSView> dequeueReusableCell(const std::string& identifier);

 protected:
  // Rows moved, came or went: a shown row whose old index maps to a new one
  // keeps its views, the others are made; heights and the selection follow.
  void remapRows(const std::vector<std::optional<std::size_t>>& oldToNew, std::size_t newCount);

 private:
  NSInteger dropRow_ = -1;
  NSTableViewDropOperation dropOperation_ = NSTableViewDropOperation::on;
  struct ShownRow {
    std::shared_ptr<NSTableRowView> rowView;
    // One per column (a group row has one, with no column).
    std::vector<std::shared_ptr<NSView>> cells;
    bool measured = false;
    // What the automatic height was measured on: the cells' island engines'
    // generations and the row's width. A reload that gives the row back the
    // same cells, unchanged since, keeps the height.
    std::vector<std::uint64_t> measuredGenerations;
    CGFloat measuredWidth = -1;
  };
  CGFloat heightFromDelegate(std::size_t row);
  CGFloat heightFromDelegate(NSTableViewDelegate* delegate, std::size_t row);
  void rebuildOffsets(std::size_t from);
  void relayoutColumns();
  void autoresizeColumns();
  void updateFrameSize();
  void tileOnce();
  ShownRow makeRow(std::size_t row);
  void placeRow(std::size_t row, ShownRow& shown);
  void dropRow(ShownRow& shown);
  void dropAllRows();
  // Hands the shown rows' cells and row views back for reuse while they stay
  // where they are; parkedLeft lets go of what no row took again.
  void parkRow(std::size_t row, ShownRow&& shown);
  void unpark(const NSView* view);
  void parkedLeft();
  bool keepsMeasuredHeight(std::size_t row, ShownRow& shown);
  void selectionChanged();
  void applySelectionToRows();
  void measureAutomatic(std::size_t row, ShownRow& shown);
  void labelForAccessibility(ShownRow& shown);

  std::optional<Selector> doubleAction_;
  std::size_t rows_ = 0;
  std::weak_ptr<NSTableViewDataSource> dataSource_;
  std::weak_ptr<NSTableViewDelegate> delegate_;
  std::vector<std::shared_ptr<NSTableColumn>> columns_;
  NSTableViewColumnAutoresizingStyle autoresizing_ = NSTableViewColumnAutoresizingStyle::lastColumnOnly;
  bool allowsColumnResizing_ = true;
  bool allowsColumnSelection_ = false;
  std::shared_ptr<NSView> headerView_;
  CGFloat rowHeight_ = 17;
  NSSize spacing_{3, 2};
  bool automaticHeights_ = false;
  NSTableViewRowSizeStyle rowSizeStyle_ = NSTableViewRowSizeStyle::custom;
  NSTableViewSelectionHighlightStyle highlightStyle_ = NSTableViewSelectionHighlightStyle::regular;
  bool floatsGroupRows_ = true;
  int redrawPolicy_ = 0;
  std::vector<CGFloat> heights_;
  // offsets_[i]: top of row i; offsets_[rows_]: the height of all rows.
  std::vector<CGFloat> offsets_{0};
  std::map<std::size_t, ShownRow> shown_;
  NSIndexSet selection_;
  NSInteger lastSelected_ = -1;
  bool selectedRowHoldsKeyFocus_ = false;
  bool allowsEmpty_ = true;
  bool allowsMultiple_ = false;
  NSInteger clickedRow_ = -1;
  NSInteger clickedColumn_ = -1;
  int updateDepth_ = 0;
  std::vector<NSTableViewRecordedUpdate> recorded_;
  bool tiling_ = false;
  bool tileAgain_ = false;
  std::map<std::string, ViewFactory> factories_;
  struct ReusePool {
    std::vector<std::shared_ptr<NSView>> views;
    std::size_t out = 0;      // handed out and not yet back
    std::size_t mostOut = 0;  // the most ever out at once
  };
  std::map<std::string, ReusePool, std::less<>> reusable_;
  // Plain row views of rows let go, kept with their peers for the next rows.
  std::vector<std::shared_ptr<NSTableRowView>> spareRowViews_;
  // While a reload runs: the cells and row views handed back but still in
  // their rows (the rows' places before the reload, with their heights and
  // what they were measured on), and the delegate's row views and cells
  // without identifier, which a row may take again.
  std::unordered_set<const NSView*> parked_;
  std::vector<std::shared_ptr<NSView>> parkedPlain_;
  std::map<std::size_t, ShownRow> parkedRows_;
  std::map<std::size_t, CGFloat> parkedHeights_;
  bool reloading_ = false;
  // The view makeViewWithIdentifier handed out last: a delegate's cell that
  // is not it was made by the delegate and counts as out from now on.
  const NSView* lastHandedOut_ = nullptr;
  // The row actions' menu last made: an open context menu holds its menu
  // only weakly.
  std::shared_ptr<NSMenu> rowActionsMenu_;
  // The window's key and resign-key notices, while in a window.
  std::vector<std::shared_ptr<foundation::NotificationObserver>> keyObservers_;
};

}  // namespace appkit

/*
 * Shows a table as frames computed from row heights and column widths, with views made only for
 * the rows near the visible part. The work centres on tile(), which sizes the table, parks rows
 * that left, has makeRow build those that came and placeRow set their frames. heights_ and
 * offsets_ carry the geometry, shown_ the live rows, selection_ the selected indexes, and a pool
 * per identifier the views waiting for reuse. After a change of heights, rebuildOffsets must run
 * before offsets_ is read. Insertions, removals and moves renumber all of this through remapRows.
 */
#include "Platform/AppKit/NSTableView.h"

#include <algorithm>
#include <cmath>
#include <typeinfo>

#include "Platform/AppKit/LayoutEngine.h"
#include "Platform/AppKit/MainThreadCheck.h"
#include "Platform/AppKit/NSColor.h"
#include "Platform/AppKit/Graphics/NSBezierPath.h"
#include "Platform/AppKit/NSGraphicsContext.h"
#include "Platform/AppKit/NSScrollView.h"
#include "Platform/AppKit/NSTextField.h"
#include "Platform/AppKit/Peers/ViewPeer.h"
#include "Platform/AppKit/Peers/WindowPeer.h"
#include "Platform/AppKit/NSWindow.h"
#include "Platform/Foundation/FatalError.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSTableView, NSControl)
APPKIT_DEFINE_CLASS(NSTableColumn, NSObject)
APPKIT_DEFINE_CLASS(NSTableRowView, NSView)
APPKIT_DEFINE_CLASS(NSTableCellView, NSView)

// --- Columns

void NSTableColumn::setWidth(CGFloat width) {
  if (!std::isfinite(width)) return;
  // std::clamp needs its lower bound not above its upper one, so a maximum below the minimum gives
  // way: with minimum 50 and maximum 40 the width is 50.
  width_ = std::clamp(width, minWidth_, std::max(minWidth_, maxWidth_));
  if (auto table = table_.lock()) table->tile();
}

void NSTableColumn::setMinWidth(CGFloat width) {
  minWidth_ = std::max<CGFloat>(0, width);
  if (width_ < minWidth_) setWidth(minWidth_);
}

void NSTableColumn::setMaxWidth(CGFloat width) {
  maxWidth_ = width;
  if (width_ > maxWidth_) setWidth(maxWidth_);
}

void NSTableColumn::setHidden(bool flag) {
  hidden_ = flag;
  if (auto table = table_.lock()) table->tile();
}

// --- Row view

void NSTableRowView::setSelected(bool flag) {
  if (selected_ == flag) return;
  selected_ = flag;
  setNeedsDisplay(true);
}

void NSTableRowView::setEmphasized(bool flag) {
  if (emphasized_ == flag) return;
  emphasized_ = flag;
  setNeedsDisplay(true);
}

// Emphasized only where a selected row is drawn in the accent colour, so that the cells, which get
// this style from updateRowEmphasis, change their look together with the background.
NSBackgroundStyle NSTableRowView::interiorBackgroundStyle() const {
  return selected_ && isEmphasized() && highlight_ != NSTableViewSelectionHighlightStyle::none ? NSBackgroundStyle::emphasized
                                                                                                : NSBackgroundStyle::normal;
}

void NSTableRowView::drawRect(NSRect dirtyRect) {
  if (!selected_ || highlight_ == NSTableViewSelectionHighlightStyle::none) return;
  drawSelectionInRect(dirtyRect);
}

// Fills the whole row whatever part is dirty. The colour is set between saving and restoring the
// graphics state, so it does not reach what is drawn afterwards.
void NSTableRowView::drawSelectionInRect(NSRect) {
  auto context = NSGraphicsContext::currentContext();
  if (!context) return;
  NSGraphicsContext::saveGraphicsState();
  if (isEmphasized()) {
    // The desktop's accent, under white text in either appearance.
    context->setFillColor({0.21, 0.52, 0.89, 1});
  } else {
    // The row's appearance decides: a light grey under dark text, a dark
    // grey under light text.
    NSColorComponents c =
        withEffectiveAppearance([] { return NSColor::unemphasizedSelectedContentBackgroundColor()->components(); });
    context->setFillColor({c.red, c.green, c.blue, c.alpha});
  }
  NSBezierPath::fillRect(bounds());
  NSGraphicsContext::restoreGraphicsState();
}

// Adds a view that shows only while the pointer is over the row. One tracking area, made with the
// first such view, serves them all; it follows the visible rect, so its own rect can be zero. The
// list kept here is weak and does not hold on to a view removed from the row.
void NSTableRowView::addHoverSubview(const std::shared_ptr<NSView>& view) {
  if (!view) return;
  if (!hoverArea_) {
    hoverArea_ = make<NSTrackingArea>(NSZeroRect, NSTrackingMouseEnteredAndExited | NSTrackingActiveAlways | NSTrackingInVisibleRect,
                                      sharedAs<NSResponder>());
    addTrackingArea(hoverArea_);
  }
  hoverSubviews_.push_back(view);
  // A view added while the pointer is already inside has to show at once, since no mouseEntered
  // will follow until the pointer leaves and returns.
  view->setHidden(!pointerInside_);
  addSubview(view);
}

void NSTableRowView::showHoverSubviews(bool shown) {
  std::erase_if(hoverSubviews_, [](const std::weak_ptr<NSView>& w) { return w.expired(); });
  for (const auto& weak : hoverSubviews_) {
    auto view = weak.lock();
    if (view->superview().get() == this) view->setHidden(!shown);
  }
}

void NSTableRowView::mouseEntered(const NSEvent&) {
  pointerInside_ = true;
  showHoverSubviews(true);
}

void NSTableRowView::mouseExited(const NSEvent&) {
  pointerInside_ = false;
  showHoverSubviews(false);
}

void NSTableRowView::setAccessibilitySelected(bool selected) {
  if (selected == accessibilitySelected_) return;
  accessibilitySelected_ = selected;
  tellAccessibilityStates();
}

// A level of 0 or less means no level, and an empty expanded means a row that has no such state;
// tellAccessibilityStates then resets the property or state rather than sending a value.
void NSTableRowView::setAccessibilityLevel(int level, std::optional<bool> expanded) {
  if (level == accessibilityLevel_ && expanded == accessibilityExpanded_) return;
  accessibilityLevel_ = level;
  accessibilityExpanded_ = expanded;
  tellAccessibilityStates();
}

void NSTableRowView::subviewAccessibilityChanged(NSView&) {
  if (auto table = std::dynamic_pointer_cast<NSTableView>(superview())) table->rowCellAccessibilityChanged(*this);
}

// States set before the row had a peer were only stored, as tellAccessibilityStates returns
// without one; they are sent now.
void NSTableRowView::didMakePeer() {
  NSView::didMakePeer();
  tellAccessibilityStates();
}

void NSTableRowView::tellAccessibilityStates() {
  ViewPeer* p = peer();
  if (!p) return;
  GtkAccessible* accessible = GTK_ACCESSIBLE(p->widget());
  gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_SELECTED, accessibilitySelected_ ? TRUE : FALSE, -1);
  if (accessibilityLevel_ > 0) {
    gtk_accessible_update_property(accessible, GTK_ACCESSIBLE_PROPERTY_LEVEL, accessibilityLevel_, -1);
  } else {
    gtk_accessible_reset_property(accessible, GTK_ACCESSIBLE_PROPERTY_LEVEL);
  }
  if (accessibilityExpanded_) {
    gtk_accessible_update_state(accessible, GTK_ACCESSIBLE_STATE_EXPANDED, *accessibilityExpanded_ ? TRUE : FALSE, -1);
  } else {
    gtk_accessible_reset_state(accessible, GTK_ACCESSIBLE_STATE_EXPANDED);
  }
}

std::unique_ptr<ViewPeer> NSTableRowView::makePeer() {
  return makeContainerPeer(*this, treeItem_ ? GTK_ACCESSIBLE_ROLE_TREE_ITEM : GTK_ACCESSIBLE_ROLE_ROW);
}

std::unique_ptr<ViewPeer> NSTableView::makePeer() {
  return makeContainerPeer(*this, isAccessibilityTree() ? GTK_ACCESSIBLE_ROLE_TREE : GTK_ACCESSIBLE_ROLE_TABLE);
}

std::unique_ptr<ViewPeer> NSTableCellView::makePeer() { return makeContainerPeer(*this, GTK_ACCESSIBLE_ROLE_CELL); }

namespace {

// The texts a view's labels show, depth first in subview order; hidden
// and empty labels and edited fields are left out.
void collectShownTexts(const NSView& view, std::vector<std::string>& texts) {
  for (const auto& sub : view.subviews()) {
    if (sub->isHidden()) continue;
    if (auto* field = dynamic_cast<const NSTextField*>(sub.get())) {
      if (!field->isEditable() && !field->stringValue().empty()) texts.push_back(field->stringValue());
      // A text field ends the descent on its branch, whether its text was taken or not.
      continue;
    }
    collectShownTexts(*sub, texts);
  }
}

// A cell's title and subtitle as a reader hears them: a table cell view's
// text, else its first label's; the next label is the subtitle.
std::pair<std::string, std::string> cellTexts(const NSView& cell) {
  std::vector<std::string> texts;
  collectShownTexts(cell, texts);
  std::string title;
  if (auto* tableCell = dynamic_cast<const NSTableCellView*>(&cell)) title = tableCell->accessibilityText();
  if (title.empty() && !texts.empty()) title = texts.front();
  std::string subtitle;
  // The subtitle is the first shown text that differs from the title: the texts Report and 12
  // pages give that pair, while a title that comes from an accessibility label shown nowhere
  // leaves Report as the subtitle.
  for (const auto& text : texts) {
    if (text != title) {
      subtitle = text;
      break;
    }
  }
  return {title, subtitle};
}

}  // namespace

// The first source that answers wins: the accessibility label, the text field, a text object
// value, then the first label shown. An object value that is text ends the search even when empty,
// and cellTexts then turns to the labels itself.
std::string NSTableCellView::accessibilityText() const {
  if (auto label = accessibilityLabel(); label && !label->empty()) return *label;
  if (auto field = textField(); field && !field->stringValue().empty()) return field->stringValue();
  if (auto* text = objectValue_.asString()) return *text;
  std::vector<std::string> texts;
  collectShownTexts(*this, texts);
  return texts.empty() ? std::string() : texts.front();
}

// --- Table

NSTableView::~NSTableView() {
  for (auto& observer : keyObservers_) foundation::NotificationCenter::default_()->removeObserver(observer);
}

void NSTableView::addTableColumn(const std::shared_ptr<NSTableColumn>& column) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!column) return;
  // The link back lets the column's setters tile this table; it is weak, as the table already
  // holds the column.
  column->table_ = std::static_pointer_cast<NSTableView>(sharedAs<NSView>());
  columns_.push_back(column);
  // shown_ holds one cell per column by index, so rows built for the old set of columns cannot be
  // kept; tile() makes them anew.
  dropAllRows();
  tile();
}

void NSTableView::removeTableColumn(const std::shared_ptr<NSTableColumn>& column) {
  APPKIT_MAIN_THREAD_ONLY();
  auto it = std::find(columns_.begin(), columns_.end(), column);
  if (it == columns_.end()) return;
  dropAllRows();
  (*it)->table_.reset();
  columns_.erase(it);
  tile();
}

NSInteger NSTableView::columnWithIdentifier(const std::string& identifier) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    if (columns_[i]->identifier() == identifier) return static_cast<NSInteger>(i);
  }
  return -1;
}

std::shared_ptr<NSTableColumn> NSTableView::tableColumnWithIdentifier(const std::string& identifier) const {
  NSInteger i = columnWithIdentifier(identifier);
  return i < 0 ? nullptr : columns_[static_cast<std::size_t>(i)];
}

// Adds up the widths and spacings of the shown columns before this one. With widths 100 and 50 and
// a spacing of 4, column 1 starts at 104 and is 54 wide. The rect reaches down to the end of the
// rows or of the table, whichever is further.
NSRect NSTableView::rectOfColumn(NSInteger column) const {
  if (column < 0 || static_cast<std::size_t>(column) >= columns_.size()) return NSRect{};
  CGFloat x = 0;
  for (NSInteger i = 0; i < column; ++i) {
    if (!columns_[static_cast<std::size_t>(i)]->isHidden()) x += columns_[static_cast<std::size_t>(i)]->width() + spacing_.width;
  }
  const auto& c = columns_[static_cast<std::size_t>(column)];
  return NSMakeRect(x, 0, c->isHidden() ? 0 : c->width() + spacing_.width, std::max(offsets_.back(), bounds().size.height));
}

// Gives the last column what the others leave of the table's width, within its limits. It writes
// width_ directly, because setWidth would tile the whole table; here the shown rows are only
// placed again.
void NSTableView::sizeLastColumnToFit() {
  APPKIT_MAIN_THREAD_ONLY();
  if (columns_.empty()) return;
  CGFloat others = 0;
  for (std::size_t i = 0; i + 1 < columns_.size(); ++i) {
    if (!columns_[i]->isHidden()) others += columns_[i]->width() + spacing_.width;
  }
  auto& last = columns_.back();
  CGFloat width = frame().size.width - others - spacing_.width;
  last->width_ = std::clamp(width, last->minWidth_, std::max(last->minWidth_, last->maxWidth_));
  relayoutColumns();
}

void NSTableView::autoresizeColumns() {
  // The columns share what the table's width leaves over or lacks, so they
  // fill it again whatever width they had before (a minimum width that held
  // a column wider than a first narrow frame is not counted twice).
  CGFloat extent = 0;
  for (const auto& c : columns_) {
    if (!c->isHidden()) extent += c->width() + spacing_.width;
  }
  // A negative delta shrinks the columns. For a table 300 wide with two columns of 100 and a
  // spacing of 3, extent is 206 and delta 94, so the uniform style adds 47 to each.
  CGFloat delta = frame().size.width - extent;
  if (columns_.empty() || delta == 0) return;
  auto resizable = [](const std::shared_ptr<NSTableColumn>& c) {
    return !c->isHidden() && (c->resizingMask() & NSTableColumnAutoresizingMask);
  };
  // Returns how much of the change the column really took after its limits, which is what the
  // sequential styles subtract from the rest.
  auto grow = [](NSTableColumn& c, CGFloat by) {
    CGFloat before = c.width_;
    c.width_ = std::clamp(c.width_ + by, c.minWidth_, std::max(c.minWidth_, c.maxWidth_));
    return c.width_ - before;
  };
  switch (autoresizing_) {
    case NSTableViewColumnAutoresizingStyle::none:
      return;
    case NSTableViewColumnAutoresizingStyle::firstColumnOnly:
      if (resizable(columns_.front())) grow(*columns_.front(), delta);
      break;
    case NSTableViewColumnAutoresizingStyle::lastColumnOnly:
      if (resizable(columns_.back())) grow(*columns_.back(), delta);
      break;
    case NSTableViewColumnAutoresizingStyle::uniform: {
      std::size_t n = static_cast<std::size_t>(std::count_if(columns_.begin(), columns_.end(), resizable));
      if (n == 0) break;
      for (auto& c : columns_) {
        if (resizable(c)) grow(*c, delta / static_cast<CGFloat>(n));
      }
      break;
    }
    case NSTableViewColumnAutoresizingStyle::sequential:
    case NSTableViewColumnAutoresizingStyle::reverseSequential: {
      // The change goes to one column after another until it is used up.
      CGFloat left = delta;
      bool reverse = autoresizing_ == NSTableViewColumnAutoresizingStyle::reverseSequential;
      for (std::size_t k = 0; k < columns_.size() && left != 0; ++k) {
        auto& c = columns_[reverse ? columns_.size() - 1 - k : k];
        if (resizable(c)) left -= grow(*c, left);
      }
      break;
    }
  }
  relayoutColumns();
}

void NSTableView::relayoutColumns() {
  for (auto& [row, shown] : shown_) placeRow(row, shown);
}

// --- Row geometry

void NSTableView::setRowHeight(CGFloat height) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!std::isfinite(height) || height < 0) {
    foundation::NSLog("NSTableView: ignoring a row height that is not a non-negative number");
    return;
  }
  rowHeight_ = height;
  // With a delegate and no automatic heights, the heights it gave stay; the new value is then only
  // the fallback heightFromDelegate uses the next time.
  if (!delegate() || automaticHeights_) {
    std::fill(heights_.begin(), heights_.end(), rowHeight_);
    rebuildOffsets(0);
    tile();
  }
}

void NSTableView::setIntercellSpacing(NSSize spacing) {
  APPKIT_MAIN_THREAD_ONLY();
  spacing_ = spacing;
  rebuildOffsets(0);
  tile();
}

void NSTableView::setSelectionHighlightStyle(NSTableViewSelectionHighlightStyle style) {
  highlightStyle_ = style;
  for (auto& [row, shown] : shown_) shown.rowView->setSelectionHighlightStyle(style);
}

CGFloat NSTableView::heightFromDelegate(std::size_t row) { return heightFromDelegate(delegate().get(), row); }

// Answers the delegate's height, or rowHeight_ where there is no delegate, no answer or an
// unusable one. A negative or NaN height must not get into heights_: offsets_ would no longer
// ascend, and rowAtPoint and rowsInRect rely on that for their binary searches.
CGFloat NSTableView::heightFromDelegate(NSTableViewDelegate* d, std::size_t row) {
  std::optional<CGFloat> h = d ? d->tableView_heightOfRow(*this, static_cast<NSInteger>(row)) : std::nullopt;
  if (!h) return rowHeight_;
  if (!std::isfinite(*h) || *h < 0) {
    foundation::NSLog("NSTableView: the height of row " + std::to_string(row) +
                      " is not a non-negative number; using the row height");
    return rowHeight_;
  }
  return *h;
}

// Makes offsets_[i] the top of row i and offsets_[rows_] the end of the last: heights 20 and 30
// with a spacing of 2 give 0, 22, 54. Entries up to from are taken as right, so from must not be
// greater than the index of the first row whose height changed.
void NSTableView::rebuildOffsets(std::size_t from) {
  offsets_.resize(rows_ + 1);
  heights_.resize(rows_, rowHeight_);
  if (from > rows_) from = rows_;
  if (from == 0) offsets_[0] = 0;
  for (std::size_t i = from; i < rows_; ++i) offsets_[i + 1] = offsets_[i] + heights_[i] + spacing_.height;
}

NSRect NSTableView::rectOfRow(NSInteger row) const {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_) return NSRect{};
  auto r = static_cast<std::size_t>(row);
  // The spacing is part of the row, so the rects of neighbouring rows meet and a point between two
  // cells still belongs to a row.
  return NSMakeRect(0, offsets_[r], bounds().size.width, offsets_[r + 1] - offsets_[r]);
}

NSInteger NSTableView::rowAtPoint(NSPoint point) const {
  if (rows_ == 0 || point.y < 0 || point.y >= offsets_[rows_] || point.x < 0 || point.x >= bounds().size.width) return -1;
  // The first offset greater than y is the top of the next row: with offsets 0, 20, 40 and y = 20
  // that is index 2, so the row is 1. The checks above keep the result between 0 and rows_ - 1.
  auto it = std::upper_bound(offsets_.begin(), offsets_.end(), point.y);
  return static_cast<NSInteger>(it - offsets_.begin()) - 1;
}

NSInteger NSTableView::columnAtPoint(NSPoint point) const {
  for (std::size_t i = 0; i < columns_.size(); ++i) {
    NSRect r = rectOfColumn(static_cast<NSInteger>(i));
    if (point.x >= r.origin.x && point.x < r.maxX()) return static_cast<NSInteger>(i);
  }
  return -1;
}

NSRect NSTableView::frameOfCellAtColumn(NSInteger column, NSInteger row) const {
  NSRect r = rectOfRow(row);
  NSRect c = rectOfColumn(column);
  // The cell leaves the intercell spacing on either side.
  return NSMakeRect(c.origin.x + spacing_.width / 2, r.origin.y + spacing_.height / 2,
                    std::max<CGFloat>(0, c.size.width - spacing_.width), std::max<CGFloat>(0, r.size.height - spacing_.height));
}

// Returns the first row that meets the rect and how many rows there are from it on. With offsets
// 0, 20, 40, 60, a rect from y = 10 to 40 gives {0, 2}: row 2 only touches the edge and is left
// out. A rect that begins above the table, as tiling may ask for, is brought back to row 0 by the
// clamp.
std::pair<NSInteger, NSInteger> NSTableView::rowsInRect(NSRect rect) const {
  if (rows_ == 0 || rect.size.height <= 0) return {0, 0};
  auto first = std::upper_bound(offsets_.begin(), offsets_.end(), rect.origin.y) - offsets_.begin() - 1;
  auto last = std::lower_bound(offsets_.begin(), offsets_.end(), rect.maxY()) - offsets_.begin();
  first = std::clamp<long>(first, 0, static_cast<long>(rows_));
  last = std::clamp<long>(last, first, static_cast<long>(rows_));
  return {first, last - first};
}

NSView* NSTableView::enclosingClipView() const { return dynamic_cast<NSClipView*>(superview().get()); }

// Scrolls by the least that shows the row. With 100 to 300 visible, a row at 320 to 340 puts the
// top at 140, a row starting at 60 puts it at 60, and one already inside changes nothing.
void NSTableView::scrollRowToVisible(NSInteger row) {
  APPKIT_MAIN_THREAD_ONLY();
  auto* clip = dynamic_cast<NSClipView*>(enclosingClipView());
  if (!clip || row < 0 || static_cast<std::size_t>(row) >= rows_) return;
  NSRect r = rectOfRow(row);
  NSRect visible = clip->documentVisibleRect();
  NSPoint offset = clip->offsetFromTopLeft();
  CGFloat top = offset.y;
  if (r.origin.y < visible.origin.y) top = r.origin.y;
  else if (r.maxY() > visible.maxY()) top = r.maxY() - visible.size.height;
  else return;
  clip->scrollToPoint(clip->pointForOffsetFromTopLeft(NSPoint{offset.x, top}));
}

void NSTableView::noteHeightOfRowsWithIndexesChanged(const NSIndexSet& rows) {
  APPKIT_MAIN_THREAD_ONLY();
  std::size_t from = rows_;
  for (std::size_t r : rows) {
    if (r >= rows_) continue;
    heights_[r] = heightFromDelegate(r);
    from = std::min(from, r);
    // Makes the next tile measure the row's cells again where heights are automatic.
    if (auto it = shown_.find(r); it != shown_.end()) it->second.measured = false;
  }
  rebuildOffsets(from);
  tile();
}

// Resets the geometry only: every height becomes rowHeight_, and no row is made or placed until
// something tiles.
void NSTableView::setNumberOfRows(std::size_t rows) {
  APPKIT_MAIN_THREAD_ONLY();
  rows_ = rows;
  heights_.assign(rows_, rowHeight_);
  rebuildOffsets(0);
}

void NSTableView::noteNumberOfRowsChanged() {
  APPKIT_MAIN_THREAD_ONLY();
  std::size_t old = rows_;
  auto source = dataSource();
  NSInteger n = source ? source->numberOfRowsInTableView(*this) : 0;
  rows_ = static_cast<std::size_t>(std::max<NSInteger>(0, n));
  heights_.resize(rows_, rowHeight_);
  auto d = delegate();
  // Only rows added at the end are asked for their height; rows that stay keep their views and
  // heights, which sets this apart from reloadData.
  for (std::size_t r = old; r < rows_; ++r) heights_[r] = heightFromDelegate(d.get(), r);
  for (auto it = shown_.begin(); it != shown_.end();) {
    if (it->first >= rows_) {
      dropRow(it->second);
      it = shown_.erase(it);
    } else {
      ++it;
    }
  }
  std::erase_if(selection_, [&](std::size_t r) { return r >= rows_; });
  rebuildOffsets(std::min(old, rows_));
  tile();
}

void NSTableView::reloadData() {
  APPKIT_MAIN_THREAD_ONLY();
  // A reload asked for while another is under way, say from the delegate, first settles what that
  // one had parked, so that the two do not mix.
  if (reloading_) parkedLeft();
  // The shown rows are asked for again, but what they show stays where it
  // is: their cells go back to the pools while still in their rows, so a
  // delegate's makeViewWithIdentifier gives each row the cells it showed,
  // which only take their new objects; what no row takes leaves after.
  reloading_ = true;
  // shown_ is emptied before the data source and the delegate are called. Parking then runs from
  // the last row, so that the pools give the first row its own cells first.
  auto old = std::move(shown_);
  shown_.clear();
  for (auto it = old.rbegin(); it != old.rend(); ++it) {
    if (it->first < heights_.size()) parkedHeights_[it->first] = heights_[it->first];
    parkRow(it->first, std::move(it->second));
  }
  auto source = dataSource();
  const std::size_t before = rows_;
  // Without a data source the number set by setNumberOfRows stays.
  NSInteger n = source ? source->numberOfRowsInTableView(*this) : static_cast<NSInteger>(rows_);
  rows_ = static_cast<std::size_t>(std::max<NSInteger>(0, n));
  // As AppKit: every row's height is asked at once. Automatic heights are
  // measured as rows show: the rows shown before start from their heights,
  // and while the number of rows stays, every row keeps the height it has,
  // so that a reload costs the rows shown, not all (a list of thousands
  // reloaded at each change of one of them).
  if (auto d = delegate(); d && !automaticHeights_) {
    heights_.assign(rows_, rowHeight_);
    for (std::size_t r = 0; r < rows_; ++r) heights_[r] = heightFromDelegate(d.get(), r);
    rebuildOffsets(0);
  } else if (rows_ != before || heights_.size() != rows_) {
    heights_.assign(rows_, rowHeight_);
    if (automaticHeights_) {
      for (auto [row, height] : parkedHeights_) {
        if (row < rows_) heights_[row] = height;
      }
    }
    rebuildOffsets(0);
  }
  bool changed = false;
  for (auto it = selection_.begin(); it != selection_.end();) {
    if (*it >= rows_) {
      it = selection_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (lastSelected_ >= static_cast<NSInteger>(rows_)) lastSelected_ = selection_.empty() ? -1 : static_cast<NSInteger>(*selection_.rbegin());
  tile();
  // tile() does not do this itself here: while reloading_ is set, tileOnce leaves the parked views
  // to its caller, so that rows made in a later round can still take them.
  parkedLeft();
  // Rows that kept their views and frames are drawn again all the same.
  setNeedsDisplay(true);
  // The delegate hears of a lost selection last, when rows, geometry and views agree again.
  if (changed) selectionChanged();
}

// Rebuilds the cells of the given rows if they are shown; heights are not asked for again, and
// rows that are not shown get their new content when they are made. All the rows are parked before
// the first is made, so they can get their own cells back.
void NSTableView::reloadDataForRowIndexes(const NSIndexSet& rows, const NSIndexSet&) {
  APPKIT_MAIN_THREAD_ONLY();
  recorded_.push_back({NSTableViewRecordedUpdate::Kind::reload, rows, 0, 0});
  if (reloading_) parkedLeft();
  reloading_ = true;
  for (auto r = rows.rbegin(); r != rows.rend(); ++r) {
    auto it = shown_.find(*r);
    if (it == shown_.end()) continue;
    parkRow(*r, std::move(it->second));
    it->second = ShownRow{};
  }
  for (std::size_t r : rows) {
    auto it = shown_.find(r);
    if (it == shown_.end()) continue;
    it->second = makeRow(r);
    placeRow(r, it->second);
  }
  parkedLeft();
}

// --- Tiling

void NSTableView::updateFrameSize() {
  NSSize size = frame().size;
  NSSize want = size;
  // With rows ending at 250 in a clip 300 by 400 the table is 300 by 400; with rows ending at 1000
  // it is 300 by 1000. Outside a clip view the width stays as it is.
  if (auto* clip = dynamic_cast<NSClipView*>(enclosingClipView())) {
    NSSize visible = clip->bounds().size;
    want.width = visible.width;
    // The table fills the clip, so a click below the last row reaches it.
    want.height = std::max(offsets_[rows_], visible.height);
  } else {
    want.height = offsets_[rows_];
  }
  if (want == size) return;
  NSView::setFrameSize(want);
  if (want.width != size.width) autoresizeColumns();
}

void NSTableView::setFrameSize(NSSize size) {
  CGFloat oldWidth = frame().size.width;
  NSView::setFrameSize(size);
  if (frame().size.width != oldWidth) autoresizeColumns();
  if (!tiling_) tile();
}

void NSTableView::prepareContentInRect(NSRect) { tile(); }

void NSTableView::viewDidMoveToWindow() {
  NSControl::viewDidMoveToWindow();
  // Selected rows are emphasized only in the key window: follow the
  // window's key state from now on, and no other window's.
  auto center = foundation::NotificationCenter::default_();
  for (auto& observer : keyObservers_) center->removeObserver(observer);
  keyObservers_.clear();
  if (auto w = window()) {
    // The notification centre keeps the block, so a strong pointer in it would keep the table
    // alive for as long as it is registered.
    std::weak_ptr<NSTableView> weak = std::static_pointer_cast<NSTableView>(sharedAs<NSView>());
    for (const auto* name : {&NSWindowDidBecomeKeyNotification, &NSWindowDidResignKeyNotification}) {
      keyObservers_.push_back(center->addObserver(*name, foundation::AnyValue(w), nullptr,
                                                  [weak](const foundation::Notification&) {
                                                    if (auto table = weak.lock()) table->updateRowEmphasis();
                                                  }));
    }
  }
  updateRowEmphasis();
  tile();
}

void NSTableView::tile() {
  if (tiling_) {
    // What tiling changed (the table's height, so the scrollers, so the
    // clip's width) asks again: once this round is done, another one.
    tileAgain_ = true;
    return;
  }
  // Four rounds at most, so that a size that flips back and forth, such as with a scroller that
  // comes and goes, cannot tile for ever.
  for (int round = 0; round < 4; ++round) {
    tileAgain_ = false;
    tileOnce();
    if (!tileAgain_) break;
  }
}

void NSTableView::tileOnce() {
  tiling_ = true;
  // Clears the flag on any way out of the function. It is destroyed after unparkAfter, so a tile()
  // set off by removing the parked views still only asks for another round.
  struct Done {
    bool& flag;
    ~Done() { flag = false; }
  } done{tiling_};
  if (offsets_.size() != rows_ + 1 || heights_.size() != rows_) rebuildOffsets(0);
  updateFrameSize();
  NSRect visible = bounds();
  if (auto* clip = dynamic_cast<NSClipView*>(enclosingClipView())) visible = clip->documentVisibleRect();
  // Half a screen above and below the visible rows: one screen of overdraw.
  CGFloat extra = visible.size.height / 2;
  // With 0 to 400 visible and rows of 20, this is -200 to 600, and rowsInRect answers rows 0 to
  // 29.
  NSRect wanted = NSMakeRect(visible.origin.x, visible.origin.y - extra, visible.size.width, visible.size.height + 2 * extra);
  auto [first, count] = rowsInRect(wanted);
  auto lo = static_cast<std::size_t>(first), hi = static_cast<std::size_t>(first + count);
  // Rows that leave hand their views back where they are, so rows that come
  // take them in place (a row view with its cells, as a scroll moves them);
  // what no new row takes leaves after.
  bool parking = !reloading_;
  if (parking) reloading_ = true;
  struct Unpark {
    NSTableView& table;
    bool active;
    ~Unpark() {
      if (active) table.parkedLeft();
    }
  } unparkAfter{*this, parking};
  // From the last row backwards, as the pools hand out last in, first out. Rows that viewAtColumn
  // or rowViewAtRow made outside the range go here too.
  for (auto it = shown_.end(); it != shown_.begin();) {
    --it;
    if (it->first < lo || it->first >= hi) {
      parkRow(it->first, std::move(it->second));
      it = shown_.erase(it);
    }
  }
  std::size_t remeasureFrom = rows_;
  for (std::size_t r = lo; r < hi && r < rows_; ++r) {
    auto it = shown_.find(r);
    if (it == shown_.end()) it = shown_.emplace(r, makeRow(r)).first;
    if (automaticHeights_ && !it->second.measured) {
      CGFloat before = heights_[r];
      if (!keepsMeasuredHeight(r, it->second)) measureAutomatic(r, it->second);
      if (heights_[r] != before) remeasureFrom = std::min(remeasureFrom, r);
    }
  }
  // Only offsets after the first row with a new height move. The table's own height follows them,
  // and the rows are placed after both, so that none is set by an old offset.
  if (remeasureFrom < rows_) {
    rebuildOffsets(remeasureFrom);
    updateFrameSize();
  }
  for (auto& [row, shown] : shown_) placeRow(row, shown);
  applySelectionToRows();
}

// Builds one row: a row view from the delegate, a spare or a new one, then a cell for each column,
// or a single one for a group row. It leaves the entry in shown_ and the frames to its caller, so
// placeRow must follow.
NSTableView::ShownRow NSTableView::makeRow(std::size_t row) {
  ShownRow shown;
  auto d = delegate();
  auto r = static_cast<NSInteger>(row);
  // makeViewWithIdentifier records here what it hands out. Cleared before the delegate is called,
  // it tells a view counted there from one the delegate made or kept itself, which must be counted
  // here or the pool's limit would be too low.
  lastHandedOut_ = nullptr;
  if (d) shown.rowView = d->tableView_rowViewForRow(*this, r);
  // A delegate's row view with an identifier that its pool did not hand
  // out counts as out from now on, as cells do.
  if (shown.rowView && shown.rowView.get() != lastHandedOut_ && shown.rowView->identifier()) {
    ReusePool& pool = reusable_[*shown.rowView->identifier()];
    pool.mostOut = std::max(pool.mostOut, ++pool.out);
  }
  if (!shown.rowView && !spareRowViews_.empty()) {
    shown.rowView = std::move(spareRowViews_.back());
    spareRowViews_.pop_back();
    // A spare still carries the state of the row it last showed.
    shown.rowView->setSelected(selection_.count(row) > 0);
  }
  if (shown.rowView) unpark(shown.rowView.get());
  if (!shown.rowView) shown.rowView = make<NSTableRowView>();
  shown.rowView->setKeyFocusElement(selectedRowHoldsKeyFocus_);
  shown.rowView->setSelectionHighlightStyle(highlightStyle_);
  bool group = d && d->tableView_isGroupRow(*this, r);
  shown.rowView->setGroupRowStyle(group);
  auto source = dataSource();
  std::shared_ptr<NSView> lastCell;
  auto fill = [&](NSTableColumn* column) {
    lastHandedOut_ = nullptr;
    std::shared_ptr<NSView> cell = d ? d->tableView_viewForTableColumn_row(*this, column, r) : nullptr;
    if (cell && cell.get() != lastHandedOut_ && cell->identifier()) {
      ReusePool& pool = reusable_[*cell->identifier()];
      pool.mostOut = std::max(pool.mostOut, ++pool.out);
    }
    if (auto c = std::dynamic_pointer_cast<NSTableCellView>(cell); c && source) {
      c->setObjectValue(source->tableView_objectValueForTableColumn_row(*this, column, r));
    }
    if (cell) {
      bool parked = parked_.count(cell.get()) > 0;
      unpark(cell.get());
      // The table places its cells by frame (placeRow): a cell made for
      // constraints (a factory label) would otherwise sit wherever its row's
      // engine left it, at the row's leading edge.
      cell->setTranslatesAutoresizingMaskIntoConstraints(true);
      if (cell->superview() != shown.rowView) {
        // A cell of another row of this table keeps its widgets on the way.
        if (parked && cell->superview()) cell->removeFromSuperviewForReuse();
        else if (cell->superview()) cell->removeFromSuperview();
        // Below what the row view holds already (an outline's buttons, which
        // a group row's cell spans), in column order.
        shown.rowView->addSubview(cell, lastCell ? NSWindowOrderingMode::above : NSWindowOrderingMode::below, lastCell);
      }
      lastCell = cell;
    }
    // A null cell is kept too, so that an index into cells is a column index.
    shown.cells.push_back(cell);
  };
  if (group) {
    fill(nullptr);
  } else {
    for (auto& column : columns_) fill(column.get());
  }
  // A row view taken again holds cells of its old row that this row did
  // not take: they leave it (keeping their widgets for their pools).
  if (!parked_.empty()) {
    // A copy, because removing a subview changes the list being walked.
    for (const auto& subview : std::vector(shown.rowView->subviews())) {
      if (parked_.count(subview.get())) subview->removeFromSuperviewForReuse();
    }
  }
  if (shown.rowView->superview().get() != this) {
    // Before the next row shown, so that the rows' widgets (which tools
    // that read the table go through) stay in row order.
    auto next = shown_.upper_bound(row);
    // While single rows are reloaded, entries of shown_ wait without a row view, hence the null
    // check.
    if (next != shown_.end() && next->second.rowView && next->second.rowView->superview().get() == this) {
      addSubview(shown.rowView, NSWindowOrderingMode::below, next->second.rowView);
    } else {
      addSubview(shown.rowView);
    }
  }
  return shown;
}

void NSTableView::labelForAccessibility(ShownRow& shown) {
  // The row is read as its cells' titles; its first description follows:
  // a cell's help (what a badge of its says), else its subtitle.
  std::string rowText, rowDescription;
  for (auto& cell : shown.cells) {
    if (!cell) continue;
    auto [title, subtitle] = cellTexts(*cell);
    if (std::dynamic_pointer_cast<NSTableCellView>(cell)) cell->setAccessibilityItemText(title, subtitle);
    // Cells titled Name and 12 MB make the row read as "Name, 12 MB"; cells without a title add no
    // comma.
    if (!title.empty()) rowText += (rowText.empty() ? "" : ", ") + title;
    const auto& help = cell->accessibilityHelp();
    if (rowDescription.empty()) rowDescription = help && !help->empty() ? *help : subtitle;
  }
  shown.rowView->setAccessibilityItemText(std::move(rowText), std::move(rowDescription));
}

void NSTableView::rowCellAccessibilityChanged(const NSTableRowView& rowView) {
  for (auto& [row, shown] : shown_) {
    if (shown.rowView.get() == &rowView) labelForAccessibility(shown);
  }
}

void NSTableView::placeRow(std::size_t row, ShownRow& shown) {
  NSRect r = rectOfRow(static_cast<NSInteger>(row));
  shown.rowView->setFrame(r);
  for (std::size_t c = 0; c < shown.cells.size(); ++c) {
    auto& cell = shown.cells[c];
    if (!cell) continue;
    NSRect f;
    if (shown.rowView->isGroupRowStyle()) {
      f = NSMakeRect(0, spacing_.height / 2, r.size.width, std::max<CGFloat>(0, r.size.height - spacing_.height));
    } else {
      f = frameOfCellAtColumn(static_cast<NSInteger>(c), static_cast<NSInteger>(row));
      // Cells lie in their row view, so the table's y is replaced by the distance from the row's
      // top; x is the same in both, since a row view starts at 0.
      f.origin.y = spacing_.height / 2;
    }
    cell->setFrame(f);
  }
  labelForAccessibility(shown);
  updateAccessibilityOfRow(static_cast<NSInteger>(row), *shown.rowView);
}

// Sets the row's height to the tallest fitting height among its cells. Each cell first gets its
// final width and a layout, since text that wraps needs its width to know its height. Without a
// usable height the row gets rowHeight_.
void NSTableView::measureAutomatic(std::size_t row, ShownRow& shown) {
  shown.measured = true;
  CGFloat tallest = 0;
  for (std::size_t c = 0; c < shown.cells.size(); ++c) {
    auto& cell = shown.cells[c];
    if (!cell) continue;
    CGFloat width = shown.rowView->isGroupRowStyle() ? bounds().size.width
                                                      : frameOfCellAtColumn(static_cast<NSInteger>(c), static_cast<NSInteger>(row)).size.width;
    cell->setFrameSize(NSSize{width, cell->frame().size.height});
    cell->layoutSubtreeIfNeeded();
    NSSize fitting = cell->fittingSize();
    if (std::isfinite(fitting.height)) tallest = std::max(tallest, fitting.height);
  }
  heights_[row] = tallest > 0 ? tallest : rowHeight_;
  shown.measuredWidth = bounds().size.width;
  shown.measuredGenerations.clear();
  for (auto& cell : shown.cells) shown.measuredGenerations.push_back(cell ? LayoutEngine::islandContentGeneration(*cell) : 0);
}

// Takes a row's views out of the table at once, unlike parkRow, which leaves them in place for the
// next rows. Cells go first, because a row view is kept as a spare only when it has no subviews
// left.
void NSTableView::dropRow(ShownRow& shown) {
  for (auto& cell : shown.cells) {
    if (!cell) continue;
    // A cell with an identifier goes back to its pool with its widgets.
    if (auto id = cell->identifier()) {
      cell->removeFromSuperviewForReuse();
      enqueueReusableView(*id, cell);
    } else {
      cell->removeFromSuperview();
    }
  }
  shown.cells.clear();
  if (!shown.rowView) return;
  // The table's own row views are kept for the next rows, and so are a
  // delegate's with an identifier (in its pool); other row views go.
  if (typeid(*shown.rowView) == typeid(NSTableRowView) && shown.rowView->subviews().empty() &&
      spareRowViews_.size() < shown_.size()) {
    shown.rowView->removeFromSuperviewForReuse();
    spareRowViews_.push_back(std::move(shown.rowView));
  } else if (auto id = shown.rowView->identifier(); id && typeid(*shown.rowView) != typeid(NSTableRowView)) {
    shown.rowView->removeFromSuperviewForReuse();
    enqueueReusableView(*id, shown.rowView);
  } else {
    shown.rowView->removeFromSuperview();
  }
}

void NSTableView::dropAllRows() {
  // Last row first: the pools hand views out last in, first out, so the
  // rows made next get back the cells they showed before.
  for (auto it = shown_.rbegin(); it != shown_.rend(); ++it) dropRow(it->second);
  shown_.clear();
}

// Sets a row's views aside without removing them, so that a row made soon after can take them with
// their widgets in place. Once the new rows are made, parkedLeft must run to clear out what no row
// took.
void NSTableView::parkRow(std::size_t row, ShownRow&& shown) {
  // A view with an identifier goes to its pool, others wait for a row that
  // takes them again.
  auto park = [&](const std::shared_ptr<NSView>& view) {
    parked_.insert(view.get());
    if (auto id = view->identifier()) {
      ReusePool& pool = reusable_[*id];
      if (pool.out > 0) --pool.out;
      // The pool holds at most as many views as were ever out at the same time. A view that finds
      // no room waits in parkedPlain_ and is removed if no row takes it.
      if (pool.views.size() < pool.mostOut && std::find(pool.views.begin(), pool.views.end(), view) == pool.views.end()) {
        pool.views.push_back(view);
        return;
      }
    }
    parkedPlain_.push_back(view);
  };
  // The row view, then the cells from the last column: the pools hand
  // views out last in, first out.
  if (shown.rowView) {
    if (typeid(*shown.rowView) == typeid(NSTableRowView)) {
      spareRowViews_.push_back(shown.rowView);
      parked_.insert(shown.rowView.get());
    } else {
      park(shown.rowView);
    }
  }
  for (auto it = shown.cells.rbegin(); it != shown.cells.rend(); ++it) {
    if (*it) park(*it);
  }
  // Keeps the row's cells and measurements for keepsMeasuredHeight, and the views alive while
  // parked_ knows them only by address.
  parkedRows_[row] = std::move(shown);
}

void NSTableView::unpark(const NSView* view) {
  if (!view || !parked_.erase(view)) return;
  std::erase_if(parkedPlain_, [&](const std::shared_ptr<NSView>& v) { return v.get() == view; });
}

void NSTableView::parkedLeft() {
  // Cells no row took leave their old rows, keeping their widgets for
  // their pools; the row views and plain cells no row took go.
  for (auto& [id, pool] : reusable_) {
    for (auto& view : pool.views) {
      if (parked_.erase(view.get()) && view->superview()) view->removeFromSuperviewForReuse();
    }
  }
  for (auto& view : parkedPlain_) {
    parked_.erase(view.get());
    // A view already out of its parent may still have the widgets it kept for reuse; they are
    // released, as the table no longer keeps it for a row.
    if (view->superview()) view->removeFromSuperview();
    else if (view->peer()) ViewPeer::releaseTree(*view);
  }
  parkedPlain_.clear();
  for (auto it = spareRowViews_.begin(); it != spareRowViews_.end();) {
    auto& rowView = *it;
    if (parked_.erase(rowView.get()) && rowView->superview()) {
      // A spare must be empty, or the next row to take it would show what is left in it.
      if (!rowView->subviews().empty()) {
        rowView->removeFromSuperview();
        it = spareRowViews_.erase(it);
        continue;
      }
      rowView->removeFromSuperviewForReuse();
    }
    ++it;
  }
  // As many spare row views are kept as rows are shown.
  while (spareRowViews_.size() > shown_.size()) {
    auto rowView = std::move(spareRowViews_.front());
    spareRowViews_.erase(spareRowViews_.begin());
    if (rowView->superview()) rowView->removeFromSuperview();
    else if (rowView->peer()) ViewPeer::releaseTree(*rowView);
  }
  parked_.clear();
  parkedRows_.clear();
  parkedHeights_.clear();
  reloading_ = false;
}

// Spares an automatic row its measuring after a reload. It answers true only if the same row got
// the same cells at the same width and each cell's content generation is unchanged; a generation
// of 0 never matches. During a scroll parkedHeights_ is empty, so rows that come are measured.
bool NSTableView::keepsMeasuredHeight(std::size_t row, ShownRow& shown) {
  auto it = parkedRows_.find(row);
  auto height = parkedHeights_.find(row);
  if (it == parkedRows_.end() || height == parkedHeights_.end()) return false;
  const ShownRow& before = it->second;
  if (!before.measured || before.cells != shown.cells || before.measuredWidth != bounds().size.width) return false;
  for (std::size_t c = 0; c < shown.cells.size(); ++c) {
    if (!shown.cells[c]) continue;
    std::uint64_t generation = LayoutEngine::islandContentGeneration(*shown.cells[c]);
    if (generation == 0 || generation != before.measuredGenerations[c]) return false;
  }
  shown.measured = true;
  shown.measuredGenerations = before.measuredGenerations;
  shown.measuredWidth = before.measuredWidth;
  heights_[row] = height->second;
  return true;
}

std::vector<NSInteger> NSTableView::shownRows() const {
  std::vector<NSInteger> rows;
  for (auto& [row, shown] : shown_) rows.push_back(static_cast<NSInteger>(row));
  return rows;
}

// makeIfNecessary builds a row that is not shown and enters it in shown_, where it stays until a
// tile finds it out of range. In a group row the one cell answers for any column.
std::shared_ptr<NSView> NSTableView::viewAtColumn(NSInteger column, NSInteger row, bool makeIfNecessary) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_) return nullptr;
  auto it = shown_.find(static_cast<std::size_t>(row));
  if (it == shown_.end()) {
    if (!makeIfNecessary) return nullptr;
    it = shown_.emplace(static_cast<std::size_t>(row), makeRow(static_cast<std::size_t>(row))).first;
    placeRow(it->first, it->second);
  }
  auto& cells = it->second.cells;
  if (it->second.rowView->isGroupRowStyle()) return cells.empty() ? nullptr : cells.front();
  if (column < 0 || static_cast<std::size_t>(column) >= cells.size()) return nullptr;
  return cells[static_cast<std::size_t>(column)];
}

std::shared_ptr<NSTableRowView> NSTableView::rowViewAtRow(NSInteger row, bool makeIfNecessary) {
  if (row < 0 || static_cast<std::size_t>(row) >= rows_) return nullptr;
  auto it = shown_.find(static_cast<std::size_t>(row));
  if (it == shown_.end()) {
    if (!makeIfNecessary) return nullptr;
    it = shown_.emplace(static_cast<std::size_t>(row), makeRow(static_cast<std::size_t>(row))).first;
    placeRow(it->first, it->second);
  }
  return it->second.rowView;
}

// Climbs from the view towards the root until it meets a shown row's view, so a button deep in a
// cell finds its row; a view outside the shown rows gives -1.
NSInteger NSTableView::rowForView(const NSView* view) const {
  for (; view; view = view->superview().get()) {
    for (auto& [row, shown] : shown_) {
      if (shown.rowView.get() == view) return static_cast<NSInteger>(row);
    }
  }
  return -1;
}

NSInteger NSTableView::columnForView(const NSView* view) const {
  for (; view; view = view->superview().get()) {
    for (auto& [row, shown] : shown_) {
      for (std::size_t c = 0; c < shown.cells.size(); ++c) {
        if (shown.cells[c].get() == view) return shown.rowView->isGroupRowStyle() ? -1 : static_cast<NSInteger>(c);
      }
    }
  }
  return -1;
}

// --- Selection

bool NSTableView::isRowSelected(NSInteger row) const { return row >= 0 && selection_.count(static_cast<std::size_t>(row)); }

// Works out the new selection, checks it against what the table allows and stops before telling
// the delegate if nothing changed. Indexes past the last row are not added.
void NSTableView::selectRowIndexes(const NSIndexSet& rows, bool extendSelection) {
  APPKIT_MAIN_THREAD_ONLY();
  NSIndexSet next = extendSelection ? selection_ : NSIndexSet{};
  for (std::size_t r : rows) {
    if (r < rows_) next.insert(r);
  }
  if (!allowsMultiple_ && next.size() > 1) {
    // Where one row at most may be selected the newest wins: row 2 selected and extended by 5
    // leaves 5.
    std::size_t keep = rows.empty() ? *next.rbegin() : *rows.rbegin();
    next = {keep};
  }
  if (next.empty() && !allowsEmpty_ && !selection_.empty()) return;
  if (next == selection_) return;
  selection_ = std::move(next);
  lastSelected_ = selection_.empty() ? -1 : static_cast<NSInteger>(rows.empty() ? *selection_.rbegin() : std::min(*rows.rbegin(), *selection_.rbegin()));
  // The arrow keys and a click with Shift start from this row.
  if (!rows.empty() && selection_.count(*rows.rbegin())) lastSelected_ = static_cast<NSInteger>(*rows.rbegin());
  selectionChanged();
}

void NSTableView::deselectRow(NSInteger row) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!isRowSelected(row)) return;
  if (selection_.size() == 1 && !allowsEmpty_) return;
  selection_.erase(static_cast<std::size_t>(row));
  if (lastSelected_ == row) lastSelected_ = selection_.empty() ? -1 : static_cast<NSInteger>(*selection_.rbegin());
  selectionChanged();
}

void NSTableView::deselectAll(const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  if (selection_.empty() || !allowsEmpty_) return;
  selection_.clear();
  lastSelected_ = -1;
  selectionChanged();
}

void NSTableView::selectAll(const std::shared_ptr<NSObject>&) {
  if (!allowsMultiple_) return;
  NSIndexSet all;
  for (std::size_t r = 0; r < rows_; ++r) all.insert(r);
  selectRowIndexes(all, false);
}

void NSTableView::selectionChanged() {
  applySelectionToRows();
  if (auto d = delegate()) d->tableViewSelectionDidChange(NSNotification{NSTableViewSelectionDidChangeNotification, sharedAs<NSObject>()});
}

void NSTableView::applySelectionToRows() {
  for (auto& [row, shown] : shown_) {
    bool selected = selection_.count(row) > 0;
    shown.rowView->setSelected(selected);
    shown.rowView->setKeyFocusElement(selectedRowHoldsKeyFocus_);
    shown.rowView->setAccessibilitySelected(selected);
  }
  updateRowEmphasis();
}

void NSTableView::updateRowEmphasis() {
  auto w = window();
  bool emphasized = w && w->isKeyWindow() && w->firstResponder().get() == static_cast<NSResponder*>(this);
  for (auto& [row, shown] : shown_) {
    shown.rowView->setEmphasized(emphasized);
    NSBackgroundStyle style = shown.rowView->interiorBackgroundStyle();
    for (auto& cell : shown.cells) {
      if (auto c = std::dynamic_pointer_cast<NSTableCellView>(cell); c && c->backgroundStyle() != style) c->setBackgroundStyle(style);
    }
  }  // The focus ring moves with the selection.
  if (w && w->peer()) w->peer()->updateKeyFocusRing();
  // And so does the focus, where the selected row holds it.
  if (selectedRowHoldsKeyFocus_ && emphasized && w->peer()) w->peer()->keyFocusElementChanged(false);
}

void NSTableView::setSelectedRowHoldsKeyFocus(bool flag) {
  if (flag == selectedRowHoldsKeyFocus_) return;
  selectedRowHoldsKeyFocus_ = flag;
  applySelectionToRows();
}

std::shared_ptr<NSView> NSTableView::keyFocusElementView() {
  if (!selectedRowHoldsKeyFocus_ || lastSelected_ < 0) return nullptr;
  // Does not make the row: one that is scrolled out of the shown range has no view to hold the
  // focus.
  auto row = rowViewAtRow(lastSelected_, false);
  return row && !row->isHidden() ? row : nullptr;
}

std::shared_ptr<NSView> NSTableView::keyFocusRingView() {
  if (lastSelected_ >= 0) {
    if (auto row = rowViewAtRow(lastSelected_, false)) return row;
  }
  return NSControl::keyFocusRingView();
}

bool NSTableView::canBecomeKeyView() const {
  if (!NSControl::canBecomeKeyView() || rows_ == 0 || !liesInsideItsSuperviews()) return false;
  auto d = delegate();
  if (!d) return true;
  // The first row that may be selected ends the search: in a list of
  // packages, the row below the header.
  auto& self = const_cast<NSTableView&>(*this);
  for (std::size_t row = 0; row < rows_; ++row) {
    if (d->tableView_shouldSelectRow(self, static_cast<NSInteger>(row))) return true;
  }
  return false;
}

bool NSTableView::becomeFirstResponder() {
  // The window records the new responder after this answers.
  g_idle_add_full(G_PRIORITY_HIGH_IDLE, +[](gpointer data) -> gboolean {
    // The weak pointer lives on the heap until GLib, removing the source, runs the second
    // function, which deletes it; if the table is destroyed meanwhile, lock() gives null and
    // nothing is done.
    auto* weak = static_cast<std::weak_ptr<NSTableView>*>(data);
    if (auto t = weak->lock()) t->updateRowEmphasis();
    return G_SOURCE_REMOVE;
  }, new std::weak_ptr<NSTableView>(std::static_pointer_cast<NSTableView>(sharedAs<NSView>())),
  +[](gpointer data) { delete static_cast<std::weak_ptr<NSTableView>*>(data); });
  return true;
}

// The rows lose their emphasis directly: updateRowEmphasis asks the window, which may still name
// this table as first responder.
bool NSTableView::resignFirstResponder() {
  for (auto& [row, shown] : shown_) {
    shown.rowView->setEmphasized(false);
    for (auto& cell : shown.cells) {
      if (auto c = std::dynamic_pointer_cast<NSTableCellView>(cell)) c->setBackgroundStyle(NSBackgroundStyle::normal);
    }
  }
  return true;
}

void NSTableView::mouseDown(const NSEvent& event) {
  // A click on a row's cell reaches the table up the responder chain: the
  // table takes the keyboard, as a click on it directly does.
  if (auto w = window(); w && w->firstResponder().get() != this) w->makeFirstResponder(sharedAs<NSResponder>());
  NSPoint p = convertPointFromView(event.locationInWindow, nullptr);
  // Recorded before any action goes out, so that its target can ask which cell was clicked; both
  // are -1 below the last row.
  clickedRow_ = rowAtPoint(p);
  clickedColumn_ = clickedRow_ >= 0 ? columnAtPoint(p) : -1;
  if (clickedRow_ >= 0) {
    auto d = delegate();
    if (!d || d->tableView_shouldSelectRow(*this, clickedRow_)) {
      auto row = static_cast<std::size_t>(clickedRow_);
      bool command = event.modifierFlags & NSEventModifierFlagCommand;
      bool shift = event.modifierFlags & NSEventModifierFlagShift;
      if (allowsMultiple_ && command) {
        if (isRowSelected(clickedRow_)) deselectRow(clickedRow_);
        else selectRowIndexes({row}, true);
      } else if (allowsMultiple_ && shift && lastSelected_ >= 0) {
        NSIndexSet range;
        auto a = std::min(row, static_cast<std::size_t>(lastSelected_)), b = std::max(row, static_cast<std::size_t>(lastSelected_));
        for (std::size_t r = a; r <= b; ++r) range.insert(r);
        selectRowIndexes(range, true);
      } else {
        selectRowIndexes({row}, false);
      }
    }
  }
  updateRowEmphasis();
  // The actions follow the selection, so a target sees the new one. Without a doubleAction_ the
  // second click of a double click sends nothing.
  if (event.clickCount == 2 && doubleAction_) {
    sendAction(doubleAction_, target());
  } else if (event.clickCount == 1 && action()) {
    sendAction(action(), target());
  }
}

void NSTableView::keyDown(const NSEvent& event) {
  // The platform's arrow keys: U+F700 up, U+F701 down.
  static const std::string up = "\xef\x9c\x80", down = "\xef\x9c\x81";
  bool isUp = event.characters == up, isDown = event.characters == down;
  // Home and End go to the first and the last row that may be selected.
  const bool isHome = event.characters == NSHomeFunctionKey, isEnd = event.characters == NSEndFunctionKey;
  bool menuKey = event.characters == NSMenuFunctionKey ||
                 (event.characters == NSF10FunctionKey && (event.modifierFlags & NSEventModifierFlagShift));
  if (menuKey && showRowActionsMenuForSelectedRow(event)) return;
  if (!isUp && !isDown && !isHome && !isEnd) {
    NSControl::keyDown(event);
    return;
  }
  if (rows_ == 0) return;
  NSInteger row = lastSelected_;
  if (isHome || isEnd) {
    // Home searches downwards from row 0 and End upwards from the last row; a row of -1 makes the
    // loop begin at that edge.
    isDown = isHome;
    row = -1;
  }
  auto d = delegate();
  for (NSInteger next = row;;) {
    // Rows the delegate will not have selected are stepped over: down from row 2 with row 3
    // refused tries 4. If the edge comes first, the selection stays.
    next = row < 0 ? (isDown ? 0 : static_cast<NSInteger>(rows_) - 1) : next + (isDown ? 1 : -1);
    if (next < 0 || next >= static_cast<NSInteger>(rows_)) return;
    if (!d || d->tableView_shouldSelectRow(*this, next)) {
      selectRowIndexes({static_cast<std::size_t>(next)}, false);
      scrollRowToVisible(next);
      return;
    }
    row = next;
  }
}

// --- Structural updates

void NSTableView::beginUpdates() { ++updateDepth_; }

void NSTableView::endUpdates() {
  if (updateDepth_ > 0 && --updateDepth_ == 0) tile();
}

// Carries heights, shown views and selection over to new row numbers after an insertion, removal
// or move. oldToNew has an entry per old row, empty if the row goes; its targets must be distinct
// and below newCount. Rows that stay keep their views.
void NSTableView::remapRows(const std::vector<std::optional<std::size_t>>& oldToNew, std::size_t newCount) {
  // -1 marks places no old row moved to; no real height is negative.
  std::vector<CGFloat> heights(newCount, -1);
  std::map<std::size_t, ShownRow> shown;
  NSIndexSet selection;
  for (std::size_t old = 0; old < oldToNew.size(); ++old) {
    auto to = oldToNew[old];
    if (!to) continue;
    heights[*to] = old < heights_.size() ? heights_[old] : rowHeight_;
    if (selection_.count(old)) selection.insert(*to);
  }
  for (auto& [row, entry] : shown_) {
    auto to = row < oldToNew.size() ? oldToNew[row] : std::nullopt;
    if (to) shown.emplace(*to, std::move(entry));
    else dropRow(entry);
  }
  bool selectionMoved = selection != selection_;
  rows_ = newCount;
  heights_ = std::move(heights);
  for (std::size_t r = 0; r < rows_; ++r) {
    // rows_ and heights_ already describe the new table here, so the delegate is asked by new row
    // numbers.
    if (heights_[r] < 0) heights_[r] = automaticHeights_ ? rowHeight_ : heightFromDelegate(r);
  }
  shown_ = std::move(shown);
  // Only a removed row makes the selection smaller, and only then is the delegate told; a mere
  // shift of the indexes just updates the row views.
  bool lost = selection.size() != selection_.size();
  selection_ = std::move(selection);
  if (lastSelected_ >= 0) {
    auto old = static_cast<std::size_t>(lastSelected_);
    auto to = old < oldToNew.size() ? oldToNew[old] : std::nullopt;
    lastSelected_ = to ? static_cast<NSInteger>(*to) : (selection_.empty() ? -1 : static_cast<NSInteger>(*selection_.rbegin()));
  }
  rebuildOffsets(0);
  // Inside a group of updates the tiling waits for endUpdates.
  if (updateDepth_ == 0) tile();
  if (lost) selectionChanged();
  else if (selectionMoved) applySelectionToRows();
}

void NSTableView::insertRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions options) {
  APPKIT_MAIN_THREAD_ONLY();
  recorded_.push_back({NSTableViewRecordedUpdate::Kind::insert, rows, 0, options});
  std::size_t newCount = rows_;
  for (std::size_t r : rows) {
    // Taken in ascending order, each index must fit the table as grown so far: inserting 1 and 4
    // into 3 rows gives 4 and then 5.
    if (r <= newCount) ++newCount;
  }
  // The indexes are the new rows' places in the table after the insertion.
  std::vector<std::optional<std::size_t>> map(rows_);
  std::size_t old = 0;
  // The old rows fill the places the new ones leave: in that case rows 0, 1, 2 move to 0, 2, 3.
  for (std::size_t to = 0; to < newCount && old < rows_; ++to) {
    if (rows.count(to)) continue;
    map[old++] = to;
  }
  remapRows(map, newCount);
}

void NSTableView::removeRowsAtIndexes(const NSIndexSet& rows, NSTableViewAnimationOptions options) {
  APPKIT_MAIN_THREAD_ONLY();
  recorded_.push_back({NSTableViewRecordedUpdate::Kind::remove, rows, 0, options});
  std::vector<std::optional<std::size_t>> map(rows_);
  std::size_t to = 0;
  for (std::size_t old = 0; old < rows_; ++old) {
    // Removing row 1 of 4 maps 0, 2, 3 to 0, 1, 2 and leaves row 1 without a place.
    if (!rows.count(old)) map[old] = to++;
  }
  remapRows(map, to);
}

void NSTableView::moveRowAtIndex(std::size_t from, std::size_t to) {
  APPKIT_MAIN_THREAD_ONLY();
  recorded_.push_back({NSTableViewRecordedUpdate::Kind::move, {from}, to, 0});
  if (from >= rows_ || to >= rows_ || from == to) return;
  std::vector<std::size_t> order(rows_);
  for (std::size_t i = 0; i < rows_; ++i) order[i] = i;
  std::size_t moved = order[from];
  order.erase(order.begin() + static_cast<long>(from));
  // The target is the place after the row has been taken out: moving 0 to 2 among 4 rows gives the
  // order 1, 2, 0, 3.
  order.insert(order.begin() + static_cast<long>(to), moved);
  std::vector<std::optional<std::size_t>> map(rows_);
  for (std::size_t place = 0; place < rows_; ++place) map[order[place]] = place;
  remapRows(map, rows_);
}

void NSTableView::registerViewFactory(const std::string& identifier, ViewFactory factory) {
  APPKIT_MAIN_THREAD_ONLY();
  factories_[identifier] = std::move(factory);
}

// Hands out the pooled view returned last, or has the registered factory make one; null if there
// is neither. This method does not reset a reused view, so the caller must fill in whatever
// differs from the row it showed before.
std::shared_ptr<NSView> NSTableView::makeViewWithIdentifier(const std::string& identifier,
                                                            const std::shared_ptr<NSObject>&) {
  APPKIT_MAIN_THREAD_ONLY();
  ReusePool& pool = reusable_[identifier];
  std::shared_ptr<NSView> view;
  if (!pool.views.empty()) {
    view = std::move(pool.views.back());
    pool.views.pop_back();
  } else {
    auto it = factories_.find(identifier);
    if (it == factories_.end() || !it->second) return nullptr;
    view = it->second();
    if (!view) return nullptr;
    // The identifier is how parkRow and dropRow find the pool again.
    view->setIdentifier(identifier);
  }
  // out counts the views in use and mostOut the highest it has been, which limits what the pool
  // keeps.
  pool.mostOut = std::max(pool.mostOut, ++pool.out);
  lastHandedOut_ = view.get();
  return view;
}

void NSTableView::enqueueReusableView(const std::string& identifier, const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (!view) return;
  ReusePool& pool = reusable_[identifier];
  // A view handed back twice would be counted twice and could then be given to two rows.
  if (std::find(pool.views.begin(), pool.views.end(), view) != pool.views.end()) return;
  if (pool.out > 0) --pool.out;
  if (pool.views.size() < pool.mostOut) pool.views.push_back(view);
  // Let go: widgets kept for its reuse go now, even if someone still holds it.
  else if (!view->superview() && view->peer()) ViewPeer::releaseTree(*view);
}

std::size_t NSTableView::reusableViewCount(const std::string& identifier) const {
  auto it = reusable_.find(identifier);
  return it == reusable_.end() ? 0 : it->second.views.size();
}

}  // namespace appkit

/*
 * Holds a rectangular table of views and turns it into layout constraints. Edits change the table,
 * add the views as subviews and mark the constraints as outdated; the next update pass then drops
 * the grid's own constraints and builds a new set from the table. Columns and rows run through the
 * same routine, once with leading and trailing edges and once with top and bottom. A view that
 * leaves the grid by any route is also cleared from its cells, so the table names no departed
 * view.
 */
#include "Platform/AppKit/Containers/NSGridView.h"

#include <algorithm>

#include "Platform/AppKit/MainThreadCheck.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSGridView, NSView)

std::shared_ptr<NSView> NSGridCell::emptyContentView() {
  // One shared instance stands for every empty cell, so callers can compare pointers to detect
  // emptiness.
  static const std::shared_ptr<NSView> empty = make<NSView>(NSZeroRect);
  return empty;
}

namespace {

// Maps the placeholder to null. The table stores only null for an empty cell, and the placeholder
// itself is not added as a subview.
std::shared_ptr<NSView> cellContent(const std::shared_ptr<NSView>& view) {
  return view == NSGridCell::emptyContentView() ? nullptr : view;
}

// Pulls the grid tight: just below the default hugging, so views hugging at
// it keep their sizes.
constexpr NSLayoutPriority gridPull = NSLayoutPriorityDefaultLow - 0.5f;

// The result is inactive: the caller collects it in own_, and updateConstraints activates the
// whole batch at once. The multiplier is fixed at 1, so each constraint is a plain offset between
// two edges.
std::shared_ptr<NSLayoutConstraint> gridConstraint(const std::shared_ptr<NSView>& first, NSLayoutAttribute attribute,
                                                   NSLayoutRelation relation, const std::shared_ptr<NSView>& second,
                                                   NSLayoutAttribute secondAttribute, CGFloat constant,
                                                   NSLayoutPriority priority = NSLayoutPriorityRequired) {
  auto c = NSLayoutConstraint::withItem(first, attribute, relation, second, secondAttribute, 1, constant);
  c->setPriority(priority);
  c->setIdentifier("NSGridView");
  return c;
}

}  // namespace

std::shared_ptr<NSGridView> NSGridView::gridViewWithViews(const std::vector<std::vector<std::shared_ptr<NSView>>>& rows) {
  auto grid = make<NSGridView>(NSZeroRect);
  for (const auto& row : rows) grid->addRowWithViews(row);
  return grid;
}

std::shared_ptr<NSGridView> NSGridView::gridViewWithNumberOfColumns(std::size_t columns, std::size_t rows) {
  auto grid = make<NSGridView>(NSZeroRect);
  grid->columns_ = columns;
  // Every row must hold exactly columns_ entries, because updateConstraints reads row[c] without a
  // bounds check.
  grid->rows_.assign(rows, std::vector<std::shared_ptr<NSView>>(columns));
  return grid;
}

void NSGridView::adopt(const std::shared_ptr<NSView>& view) {
  if (!view) return;
  // Constraints derived from the view's old frame would otherwise compete with those of the grid.
  view->setTranslatesAutoresizingMaskIntoConstraints(false);
  if (view->superview().get() != this) addSubview(view);
}

std::shared_ptr<NSView> NSGridView::contentViewAt(std::size_t column, std::size_t row) const {
  if (row >= rows_.size() || column >= columns_ || !rows_[row][column]) return NSGridCell::emptyContentView();
  return rows_[row][column];
}

void NSGridView::setContentViewAt(std::size_t column, std::size_t row, const std::shared_ptr<NSView>& view) {
  APPKIT_MAIN_THREAD_ONLY();
  if (row >= rows_.size() || column >= columns_) return;
  auto old = rows_[row][column];
  auto content = cellContent(view);
  if (old == content) return;
  // The new content goes in before the old view is removed, so willRemoveSubview no longer finds
  // the old view in this cell.
  rows_[row][column] = content;
  if (old && old->superview().get() == this) old->removeFromSuperview();
  adopt(content);
  changed();
}

void NSGridView::addRowWithViews(const std::vector<std::shared_ptr<NSView>>& views) {
  APPKIT_MAIN_THREAD_ONLY();
  if (views.size() > columns_) {
    // Existing rows are widened first, with null cells, to keep the table rectangular. Adding
    // three views to a two-column grid gives each earlier row one empty cell.
    for (auto& row : rows_) row.resize(views.size());
    columns_ = views.size();
  }
  std::vector<std::shared_ptr<NSView>> row(columns_);
  for (std::size_t i = 0; i < views.size(); ++i) {
    row[i] = cellContent(views[i]);
    adopt(row[i]);
  }
  rows_.push_back(std::move(row));
  changed();
}

void NSGridView::addColumnWithViews(const std::vector<std::shared_ptr<NSView>>& views) {
  APPKIT_MAIN_THREAD_ONLY();
  // Rows created here get the old column count; the loop below then appends one cell to every row,
  // and only afterwards does columns_ grow to match.
  if (views.size() > rows_.size()) rows_.resize(views.size(), std::vector<std::shared_ptr<NSView>>(columns_));
  for (std::size_t r = 0; r < rows_.size(); ++r) {
    auto content = r < views.size() ? cellContent(views[r]) : nullptr;
    rows_[r].push_back(content);
    adopt(content);
  }
  ++columns_;
  changed();
}

void NSGridView::setRowSpacing(CGFloat spacing) {
  APPKIT_MAIN_THREAD_ONLY();
  rowSpacing_ = spacing;
  changed();
}

void NSGridView::setColumnSpacing(CGFloat spacing) {
  APPKIT_MAIN_THREAD_ONLY();
  columnSpacing_ = spacing;
  changed();
}

// Also covers views removed by code that doesn't go through the grid. Every cell is searched, and
// each match is emptied so that the rebuild makes no constraint for the view.
void NSGridView::willRemoveSubview(const std::shared_ptr<NSView>& subview) {
  NSView::willRemoveSubview(subview);
  for (auto& row : rows_) {
    for (auto& cell : row) {
      if (cell == subview) {
        cell = nullptr;
        changed();
      }
    }
  }
}

void NSGridView::updateConstraints() {
  // The old set must be deactivated before the list is cleared, since own_ is how the grid finds
  // its constraints again.
  NSLayoutConstraint::deactivateConstraints(own_);
  own_.clear();
  auto self = sharedAs<NSView>();
  using A = NSLayoutAttribute;
  using R = NSLayoutRelation;
  // One axis at a time: lines are columns (leading, trailing) or rows (top,
  // bottom). The views of a line share its leading edge; the next line
  // starts at least the spacing after every view of this one.
  auto layoutAxis = [&](std::size_t lineCount, auto viewsOfLine, A lead, A trail, CGFloat spacing) {
    std::vector<std::shared_ptr<NSView>> previous;
    CGFloat gap = 0;
    bool first = true;
    for (std::size_t i = 0; i < lineCount; ++i) {
      std::vector<std::shared_ptr<NSView>> line = viewsOfLine(i);
      if (line.empty()) {
        // An empty line takes no room but keeps its spacing.
        if (!first) gap += spacing;
        continue;
      }
      // The first view of the line is its anchor: its siblings align to it, and only the anchor is
      // tied to the line before.
      const auto& anchor = line.front();
      for (std::size_t k = 1; k < line.size(); ++k) own_.push_back(gridConstraint(line[k], lead, R::equal, anchor, lead, 0));
      if (first) {
        own_.push_back(gridConstraint(anchor, lead, R::equal, self, lead, 0));
      } else {
        for (const auto& before : previous) {
          // The required inequality holds against every earlier view, so the widest decides. With
          // views 40 and 70 wide at 0 and a spacing of 6, the next column starts at 76 or later;
          // the weak equality then pulls it back to 76.
          own_.push_back(gridConstraint(anchor, lead, R::greaterThanOrEqual, before, trail, gap + spacing));
          own_.push_back(gridConstraint(anchor, lead, R::equal, before, trail, gap + spacing, gridPull));
        }
      }
      previous = std::move(line);
      // Spacing gathered from empty lines is used up here. For a filled, an empty and a filled
      // column 6 apart, the third starts 12 after the first.
      gap = 0;
      first = false;
    }
    // The last filled line bounds the grid itself: it must contain all these views, and is pulled
    // in to the longest of them.
    for (const auto& before : previous) {
      own_.push_back(gridConstraint(self, trail, R::greaterThanOrEqual, before, trail, 0));
      own_.push_back(gridConstraint(self, trail, R::equal, before, trail, 0, gridPull));
    }
  };
  layoutAxis(
      columns_,
      [&](std::size_t c) {
        std::vector<std::shared_ptr<NSView>> line;
        for (const auto& row : rows_) {
          if (row[c]) line.push_back(row[c]);
        }
        return line;
      },
      A::leading, A::trailing, columnSpacing_);
  layoutAxis(
      rows_.size(),
      [&](std::size_t r) {
        std::vector<std::shared_ptr<NSView>> line;
        for (const auto& cell : rows_[r]) {
          if (cell) line.push_back(cell);
        }
        return line;
      },
      A::top, A::bottom, rowSpacing_);
  NSLayoutConstraint::activateConstraints(own_);
  NSView::updateConstraints();
}

}  // namespace appkit

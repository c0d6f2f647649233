#pragma once
// NSGridView: views in rows and columns, laid out with its own constraints
// (rebuilt in the update-constraints pass after a change). Each column is as
// wide as its widest view and each row as tall as its tallest; the views sit
// at the leading and top edges of their cells; rows and columns are apart by
// the spacings. The grid is pulled tight around its cells just below the
// hugging priority, so room to spare goes after the last row and column.

#include <memory>
#include <vector>

#include "Platform/AppKit/NSView.h"

namespace appkit {

class NSGridCell {
 public:
  // The content of a cell that holds no view; a grid never shows it.
  static std::shared_ptr<NSView> emptyContentView();
};

class NSGridView : public NSView {
  APPKIT_CLASS(NSGridView, NSView)

  NSGridView() = default;
  explicit NSGridView(NSRect frame) : NSView(frame) {}

  // Rows of views; a null view or the empty content view leaves its cell
  // empty, and shorter rows are filled with empty cells.
  static std::shared_ptr<NSGridView> gridViewWithViews(const std::vector<std::vector<std::shared_ptr<NSView>>>& rows);
  static std::shared_ptr<NSGridView> gridViewWithNumberOfColumns(std::size_t columns, std::size_t rows);

  std::size_t numberOfRows() const { return rows_.size(); }
  std::size_t numberOfColumns() const { return columns_; }
  // The view of the cell, or the empty content view.
  std::shared_ptr<NSView> contentViewAt(std::size_t column, std::size_t row) const;
  // Replaces the cell's view (null or the empty content view empties it).
  void setContentViewAt(std::size_t column, std::size_t row, const std::shared_ptr<NSView>& view);
  void addRowWithViews(const std::vector<std::shared_ptr<NSView>>& views);
  void addColumnWithViews(const std::vector<std::shared_ptr<NSView>>& views);

  // 6 until set.
  CGFloat rowSpacing() const { return rowSpacing_; }
  void setRowSpacing(CGFloat spacing);
  CGFloat columnSpacing() const { return columnSpacing_; }
  void setColumnSpacing(CGFloat spacing);

  void updateConstraints() override;
  void willRemoveSubview(const std::shared_ptr<NSView>& subview) override;

 private:
  void adopt(const std::shared_ptr<NSView>& view);
  void changed() { setNeedsUpdateConstraints(true); }

  std::vector<std::vector<std::shared_ptr<NSView>>> rows_;  // null: an empty cell
  std::size_t columns_ = 0;
  CGFloat rowSpacing_ = 6;
  CGFloat columnSpacing_ = 6;
  NSLayoutConstraints own_;
};

}  // namespace appkit

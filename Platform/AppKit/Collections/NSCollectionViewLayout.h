#pragma once
// What a collection view asks of its layout: index paths, the attributes of
// one element (frame, index path, category), the layout base and the flow
// layout that fills lines with items.

#include <compare>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Platform/AppKit/Layout/Geometry.h"
#include "Platform/AppKit/NSObject.h"

namespace appkit {

using NSInteger = long;
class NSCollectionView;

// An item's place: its section and its index within the section. Paths
// order by section, then item.
struct NSIndexPath {
  NSInteger section = 0;
  NSInteger item = 0;
  static NSIndexPath indexPathForItem(NSInteger item, NSInteger section) { return NSIndexPath{section, item}; }
  friend auto operator<=>(const NSIndexPath&, const NSIndexPath&) = default;
  // "{section, item}"
  std::string description() const;
};
using NSIndexPathSet = std::set<NSIndexPath>;

enum class NSCollectionElementCategory : int { item = 0, supplementaryView = 1, decorationView = 2, interItemGap = 3 };
using NSCollectionViewSupplementaryElementKind = std::string;
inline const NSCollectionViewSupplementaryElementKind NSCollectionElementKindSectionHeader =
    "UICollectionElementKindSectionHeader";
inline const NSCollectionViewSupplementaryElementKind NSCollectionElementKindSectionFooter =
    "UICollectionElementKindSectionFooter";

class NSCollectionViewLayoutAttributes : public NSObject {
  APPKIT_CLASS(NSCollectionViewLayoutAttributes, NSObject)
  NSCollectionViewLayoutAttributes() = default;
  static std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForItemWithIndexPath(const NSIndexPath& path);
  static std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
      const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path);

  NSRect frame() const { return frame_; }
  void setFrame(NSRect frame) { frame_ = frame; }
  NSSize size() const { return frame_.size; }
  void setSize(NSSize size) { frame_.size = size; }
  CGFloat alpha() const { return alpha_; }
  void setAlpha(CGFloat alpha) { alpha_ = alpha; }
  NSInteger zIndex() const { return zIndex_; }
  void setZIndex(NSInteger z) { zIndex_ = z; }
  bool isHidden() const { return hidden_; }
  void setHidden(bool flag) { hidden_ = flag; }
  const std::optional<NSIndexPath>& indexPath() const { return indexPath_; }
  void setIndexPath(std::optional<NSIndexPath> path) { indexPath_ = path; }
  NSCollectionElementCategory representedElementCategory() const { return category_; }
  // The kind of a supplementary view (a header or footer); none for items.
  const std::optional<NSCollectionViewSupplementaryElementKind>& representedElementKind() const { return kind_; }

  // A new object with the same values; subclasses copy their own fields too.
  virtual std::shared_ptr<NSObject> copy() const;

 protected:
  void copyValuesTo(NSCollectionViewLayoutAttributes& other) const;

 private:
  NSRect frame_;
  CGFloat alpha_ = 1;
  NSInteger zIndex_ = 0;
  bool hidden_ = false;
  std::optional<NSIndexPath> indexPath_;
  NSCollectionElementCategory category_ = NSCollectionElementCategory::item;
  std::optional<NSCollectionViewSupplementaryElementKind> kind_;
};

using NSCollectionViewLayoutAttributesList = std::vector<std::shared_ptr<NSCollectionViewLayoutAttributes>>;

// The base layout places nothing. A layout belongs to one collection view
// at a time; the view sets it as it takes the layout.
class NSCollectionViewLayout : public NSObject {
  APPKIT_CLASS(NSCollectionViewLayout, NSObject)
  NSCollectionViewLayout() = default;

  std::shared_ptr<NSCollectionView> collectionView() const { return collectionView_.lock(); }
  // Computes what the queries answer; the collection view calls it before
  // it asks them after an invalidation.
  virtual void prepareLayout() {}
  virtual NSCollectionViewLayoutAttributesList layoutAttributesForElementsInRect(NSRect rect);
  virtual std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& path);
  virtual std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
      const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path);
  virtual NSSize collectionViewContentSize();
  // Drops what prepareLayout computed and has the collection view placed
  // again.
  virtual void invalidateLayout();
  // Whether a new size of the collection view's bounds changes the layout.
  virtual bool shouldInvalidateLayoutForBoundsChange(NSRect newBounds);

 private:
  friend class NSCollectionView;
  std::weak_ptr<NSCollectionView> collectionView_;
};

enum class NSCollectionViewScrollDirection : int { vertical = 0, horizontal = 1 };

class NSCollectionViewFlowLayout;

// The sizes a collection view's delegate may give a flow layout, per item
// or per section; nothing (std::nullopt) leaves the layout's own value.
class NSCollectionViewDelegateFlowLayout {
 public:
  virtual ~NSCollectionViewDelegateFlowLayout() = default;
  virtual std::optional<NSSize> collectionView_layout_sizeForItemAtIndexPath(NSCollectionView& view,
                                                                              NSCollectionViewLayout& layout,
                                                                              const NSIndexPath& path) {
    (void)view, (void)layout, (void)path;
    return std::nullopt;
  }
  virtual std::optional<NSEdgeInsets> collectionView_layout_insetForSectionAtIndex(NSCollectionView& view,
                                                                                  NSCollectionViewLayout& layout,
                                                                                  NSInteger section) {
    (void)view, (void)layout, (void)section;
    return std::nullopt;
  }
  virtual std::optional<NSSize> collectionView_layout_referenceSizeForHeaderInSection(NSCollectionView& view,
                                                                                      NSCollectionViewLayout& layout,
                                                                                      NSInteger section) {
    (void)view, (void)layout, (void)section;
    return std::nullopt;
  }
  virtual std::optional<NSSize> collectionView_layout_referenceSizeForFooterInSection(NSCollectionView& view,
                                                                                      NSCollectionViewLayout& layout,
                                                                                      NSInteger section) {
    (void)view, (void)layout, (void)section;
    return std::nullopt;
  }
};

// Items fill lines across the scroll direction: rows of a vertically
// scrolling view, columns of a horizontally scrolling one. Each section
// starts with its header, then its inset, its lines (at least one item a
// line, at least the minimum line spacing between lines) and its footer.
//
// Within a line the items keep at least the minimum interitem spacing, and
// the line's free space is spread as AppKit's flow layout spreads it: a
// line of two or more items puts its first item at the leading inset, its
// last at the trailing one and shares the rest evenly between the gaps; a
// line of one item centres it. Items shorter than their line are centred
// across it.
//
// The frames of all items are computed at once (prepareLayout) and kept
// until the layout is invalidated; the queries find the lines in a rectangle
// by binary search, so a viewport costs what its items cost.
class NSCollectionViewFlowLayout : public NSCollectionViewLayout {
  APPKIT_CLASS(NSCollectionViewFlowLayout, NSCollectionViewLayout)
  NSCollectionViewFlowLayout() = default;

  NSSize itemSize() const { return itemSize_; }
  void setItemSize(NSSize size);
  NSSize estimatedItemSize() const { return estimatedItemSize_; }
  void setEstimatedItemSize(NSSize size) { estimatedItemSize_ = size; }
  CGFloat minimumInteritemSpacing() const { return interitem_; }
  void setMinimumInteritemSpacing(CGFloat spacing);
  CGFloat minimumLineSpacing() const { return lineSpacing_; }
  void setMinimumLineSpacing(CGFloat spacing);
  NSEdgeInsets sectionInset() const { return inset_; }
  void setSectionInset(NSEdgeInsets inset);
  NSSize headerReferenceSize() const { return headerSize_; }
  void setHeaderReferenceSize(NSSize size);
  NSSize footerReferenceSize() const { return footerSize_; }
  void setFooterReferenceSize(NSSize size);
  NSCollectionViewScrollDirection scrollDirection() const { return direction_; }
  void setScrollDirection(NSCollectionViewScrollDirection direction);

  void prepareLayout() override;
  NSCollectionViewLayoutAttributesList layoutAttributesForElementsInRect(NSRect rect) override;
  std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForItemAtIndexPath(const NSIndexPath& path) override;
  std::shared_ptr<NSCollectionViewLayoutAttributes> layoutAttributesForSupplementaryViewOfKind(
      const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path) override;
  NSSize collectionViewContentSize() override;
  // The item's frame as layoutAttributesForItemAtIndexPath: gives it, without
  // making an attributes object; none for a path without item.
  std::optional<NSRect> frameOfItemAtIndexPath(const NSIndexPath& path);
  void invalidateLayout() override;
  // True when the size across the scroll direction changes.
  bool shouldInvalidateLayoutForBoundsChange(NSRect newBounds) override;

 private:
  struct Line {
    std::size_t first = 0;  // the index of the line's first item
    CGFloat start = 0;      // along the scroll direction
    CGFloat end = 0;
  };
  struct Section {
    NSRect header;
    NSRect footer;
    std::vector<NSRect> items;
    std::vector<Line> lines;
    CGFloat start = 0;  // along the scroll direction, the header included
    CGFloat end = 0;
  };
  void ensurePrepared();
  void changed();
  // The size of the item from the delegate or itemSize; a size that is not
  // a non-negative number counts as 0, with a warn line.
  NSSize sizeOfItem(NSCollectionView* view, NSCollectionViewDelegateFlowLayout* delegate, const NSIndexPath& path);
  void layOutSection(Section& section, NSInteger index, CGFloat start, NSCollectionView* view,
                     NSCollectionViewDelegateFlowLayout* delegate);
  const NSRect* itemFrame(const NSIndexPath& path) const;

  NSSize itemSize_{50, 50};
  NSSize estimatedItemSize_{0, 0};
  CGFloat interitem_ = 10;
  CGFloat lineSpacing_ = 10;
  NSEdgeInsets inset_;
  NSSize headerSize_{0, 0};
  NSSize footerSize_{0, 0};
  NSCollectionViewScrollDirection direction_ = NSCollectionViewScrollDirection::vertical;

  bool prepared_ = false;
  // The size across the scroll direction the frames were computed for.
  CGFloat preparedExtent_ = 0;
  std::vector<Section> sections_;
  std::vector<NSSize> sizes_;  // one section's item sizes while laying it out
  NSSize contentSize_{0, 0};
};

}  // namespace appkit

/*
 * Computes where the items, headers and footers of a collection view go, and answers which of them
 * lie in a given rectangle. The base layout gives empty answers; the flow layout fills them in
 * from one full pass over all sections. Its setters here store a value, drop the prepared flag and
 * tell the view, and the next query runs the pass again through ensurePrepared. The pass keeps
 * plain rectangles in sections_, ordered along the scroll direction, and attributes objects are
 * made only when a query returns them.
 */
#include "Platform/AppKit/Collections/NSCollectionViewLayout.h"

#include <algorithm>
#include <cmath>

#include "Platform/AppKit/Collections/NSCollectionView.h"
#include "Platform/Foundation/NSLog.h"

namespace appkit {

APPKIT_DEFINE_CLASS(NSCollectionViewLayoutAttributes, NSObject)
APPKIT_DEFINE_CLASS(NSCollectionViewLayout, NSObject)
APPKIT_DEFINE_CLASS(NSCollectionViewFlowLayout, NSCollectionViewLayout)

std::string NSIndexPath::description() const {
  return "{" + std::to_string(section) + ", " + std::to_string(item) + "}";
}

// --- Attributes

std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionViewLayoutAttributes::layoutAttributesForItemWithIndexPath(
    const NSIndexPath& path) {
  // The category stays at its default, item, and the kind stays unset; the frame is zero until the
  // layout sets it.
  auto attributes = make<NSCollectionViewLayoutAttributes>();
  attributes->indexPath_ = path;
  return attributes;
}

std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(
    const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path) {
  auto attributes = make<NSCollectionViewLayoutAttributes>();
  attributes->indexPath_ = path;
  attributes->category_ = NSCollectionElementCategory::supplementaryView;
  attributes->kind_ = kind;
  return attributes;
}

// Each field of this class has to be listed here, since copy() relies on this method alone; a
// field left out would silently fall back to its default in copies.
void NSCollectionViewLayoutAttributes::copyValuesTo(NSCollectionViewLayoutAttributes& other) const {
  other.frame_ = frame_;
  other.alpha_ = alpha_;
  other.zIndex_ = zIndex_;
  other.hidden_ = hidden_;
  other.indexPath_ = indexPath_;
  other.category_ = category_;
  other.kind_ = kind_;
}

// Makes an object of exactly this class. A subclass with fields of its own overrides this, makes
// its own type and calls copyValuesTo for the inherited values.
std::shared_ptr<NSObject> NSCollectionViewLayoutAttributes::copy() const {
  auto other = make<NSCollectionViewLayoutAttributes>();
  copyValuesTo(*other);
  return other;
}

// --- Layout base

NSCollectionViewLayoutAttributesList NSCollectionViewLayout::layoutAttributesForElementsInRect(NSRect) { return {}; }

// Null means that the layout has no such element, so callers have to check the result before using
// it.
std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionViewLayout::layoutAttributesForItemAtIndexPath(const NSIndexPath&) {
  return nullptr;
}

std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionViewLayout::layoutAttributesForSupplementaryViewOfKind(
    const NSCollectionViewSupplementaryElementKind&, const NSIndexPath&) {
  return nullptr;
}

NSSize NSCollectionViewLayout::collectionViewContentSize() { return NSSize{0, 0}; }

// The layout holds its view weakly, so a layout without a view, or one that outlives it, has
// nobody to tell and does nothing.
void NSCollectionViewLayout::invalidateLayout() {
  if (auto view = collectionView()) view->layoutWasInvalidated();
}

bool NSCollectionViewLayout::shouldInvalidateLayoutForBoundsChange(NSRect) { return false; }

// --- Flow layout

namespace {

// A size or spacing that is not a non-negative number counts as 0.
CGFloat sane(CGFloat value, const char* what) {
  // The finite test also rejects NaN and infinity. One such value would spread through the running
  // position into the frame of everything placed after it. A spacing of -5 becomes 0, while 0
  // itself passes without a warning.
  if (std::isfinite(value) && value >= 0) return value;
  foundation::NSLog(std::string("WARN: collection view flow layout: ") + what + " is not a non-negative number; using 0");
  return 0;
}

NSSize sane(NSSize size, const char* what) { return NSSize{sane(size.width, what), sane(size.height, what)}; }

// Strict overlap: rectangles that only touch do not meet.
bool overlaps(const NSRect& a, const NSRect& b) {
  // With strict comparisons a row from 0 to 50 does not meet a rectangle that starts at 50, so
  // neighbours of a viewport that share only an edge with it are not reported.
  return a.minX() < b.maxX() && b.minX() < a.maxX() && a.minY() < b.maxY() && b.minY() < a.maxY();
}

}  // namespace

// Clears the flag itself before the virtual call, so the next query recomputes even if a subclass
// overrides invalidateLayout without calling up.
void NSCollectionViewFlowLayout::changed() {
  prepared_ = false;
  invalidateLayout();
}

void NSCollectionViewFlowLayout::setItemSize(NSSize size) {
  itemSize_ = sane(size, "the item size");
  changed();
}

void NSCollectionViewFlowLayout::setMinimumInteritemSpacing(CGFloat spacing) {
  interitem_ = sane(spacing, "the interitem spacing");
  changed();
}

void NSCollectionViewFlowLayout::setMinimumLineSpacing(CGFloat spacing) {
  lineSpacing_ = sane(spacing, "the line spacing");
  changed();
}

// Insets are taken as given, without the check that sizes and spacings go through.
void NSCollectionViewFlowLayout::setSectionInset(NSEdgeInsets inset) {
  inset_ = inset;
  changed();
}

void NSCollectionViewFlowLayout::setHeaderReferenceSize(NSSize size) {
  headerSize_ = sane(size, "the header size");
  changed();
}

void NSCollectionViewFlowLayout::setFooterReferenceSize(NSSize size) {
  footerSize_ = sane(size, "the footer size");
  changed();
}

void NSCollectionViewFlowLayout::setScrollDirection(NSCollectionViewScrollDirection direction) {
  direction_ = direction;
  changed();
}

void NSCollectionViewFlowLayout::invalidateLayout() {
  prepared_ = false;
  NSCollectionViewLayout::invalidateLayout();
}

// Only the size across the scroll direction decides how many items fit on a line. For a vertical
// layout prepared at width 320, scrolling or a new height keeps the frames, and a width of 321
// drops them.
bool NSCollectionViewFlowLayout::shouldInvalidateLayoutForBoundsChange(NSRect newBounds) {
  CGFloat extent = direction_ == NSCollectionViewScrollDirection::vertical ? newBounds.size.width : newBounds.size.height;
  return extent != preparedExtent_;
}

NSSize NSCollectionViewFlowLayout::sizeOfItem(NSCollectionView* view, NSCollectionViewDelegateFlowLayout* delegate,
                                              const NSIndexPath& path) {
  // The delegate is asked for each item on each pass. Its answer is checked here, whereas
  // itemSize_ was already checked in its setter.
  if (delegate && view) {
    if (auto size = delegate->collectionView_layout_sizeForItemAtIndexPath(*view, *this, path)) {
      return sane(*size, "the delegate's item size");
    }
  }
  return itemSize_;
}

void NSCollectionViewFlowLayout::ensurePrepared() {
  if (!prepared_) prepareLayout();
}

void NSCollectionViewFlowLayout::prepareLayout() {
  // Set before the work, not after it. A delegate that queries the layout from one of its
  // callbacks would otherwise start the pass again without end, and one that calls a setter clears
  // the flag, so that the next query computes anew.
  prepared_ = true;
  auto view = collectionView();
  const bool vertical = direction_ == NSCollectionViewScrollDirection::vertical;
  // Without a view the extent and the section count are both 0, so the pass leaves no sections and
  // an empty content size.
  NSSize bounds = view ? view->bounds().size : NSSize{0, 0};
  preparedExtent_ = vertical ? bounds.width : bounds.height;
  // Null when there is no delegate or when it does not implement the flow layout interface; both
  // cases use the layout's own values.
  auto* delegate = view ? dynamic_cast<NSCollectionViewDelegateFlowLayout*>(view->delegate().get()) : nullptr;
  NSInteger count = view ? view->numberOfSections() : 0;
  // The sections' vectors keep their storage from the last pass.
  sections_.resize(static_cast<std::size_t>(std::max<NSInteger>(0, count)));
  CGFloat along = 0;
  for (std::size_t s = 0; s < sections_.size(); ++s) {
    layOutSection(sections_[s], static_cast<NSInteger>(s), along, view.get(), delegate);
    // Each section starts where the one before it ends. The binary search in
    // layoutAttributesForElementsInRect depends on this order.
    along = sections_[s].end;
  }
  contentSize_ = vertical ? NSSize{preparedExtent_, along} : NSSize{along, preparedExtent_};
}

// Lays one section out from start and leaves its far edge in section.end. Lengths are handled as
// along or across the scroll direction, so one algorithm serves both directions and only rect()
// turns them back into x and y.
void NSCollectionViewFlowLayout::layOutSection(Section& section, NSInteger index, CGFloat start, NSCollectionView* view,
                                               NSCollectionViewDelegateFlowLayout* delegate) {
  const bool vertical = direction_ == NSCollectionViewScrollDirection::vertical;
  const CGFloat extent = preparedExtent_;
  // Rectangles from lengths along and across the scroll direction.
  auto rect = [vertical](CGFloat along, CGFloat across, CGFloat alongSize, CGFloat acrossSize) {
    return vertical ? NSMakeRect(across, along, acrossSize, alongSize) : NSMakeRect(along, across, alongSize, acrossSize);
  };
  auto alongOf = [vertical](NSSize s) { return vertical ? s.height : s.width; };
  auto acrossOf = [vertical](NSSize s) { return vertical ? s.width : s.height; };

  NSEdgeInsets inset = inset_;
  NSSize header = headerSize_, footer = footerSize_;
  if (delegate && view) {
    if (auto i = delegate->collectionView_layout_insetForSectionAtIndex(*view, *this, index)) inset = *i;
    if (auto h = delegate->collectionView_layout_referenceSizeForHeaderInSection(*view, *this, index)) {
      header = sane(*h, "the delegate's header size");
    }
    if (auto f = delegate->collectionView_layout_referenceSizeForFooterInSection(*view, *this, index)) {
      footer = sane(*f, "the delegate's footer size");
    }
  }
  const CGFloat leadIn = vertical ? inset.top : inset.left, leadOut = vertical ? inset.bottom : inset.right;
  const CGFloat crossIn = vertical ? inset.left : inset.top, crossOut = vertical ? inset.right : inset.bottom;

  // The section object is reused from the last pass, so an old header, footer or line would
  // survive if it were not cleared here.
  section.header = section.footer = NSRect{};
  section.lines.clear();
  section.start = start;
  CGFloat along = start;
  // A header takes the full extent and ignores the insets; only its length along the scroll
  // direction is used. A length of 0 means no header, and the rectangle stays empty.
  if (alongOf(header) > 0) {
    section.header = rect(along, 0, alongOf(header), extent);
    along += alongOf(header);
  }
  along += leadIn;

  const NSInteger count = view ? std::max<NSInteger>(0, view->numberOfItemsInSection(index)) : 0;
  section.items.resize(static_cast<std::size_t>(count));
  // Scratch storage shared by all sections, so its capacity is kept between them; its contents
  // mean nothing once this method is done.
  std::vector<NSSize>& sizes = sizes_;
  sizes.resize(section.items.size());
  if (delegate) {
    for (std::size_t i = 0; i < sizes.size(); ++i) sizes[i] = sizeOfItem(view, delegate, NSIndexPath{index, static_cast<NSInteger>(i)});
  } else {
    std::fill(sizes.begin(), sizes.end(), itemSize_);
  }

  // Insets wider than the view leave 0 rather than a negative width, and each line then takes its
  // first item regardless. With an extent of 320 and insets of 10 on both sides, 300 is available.
  const CGFloat available = std::max<CGFloat>(0, extent - crossIn - crossOut);
  std::size_t i = 0;
  while (i < sizes.size()) {
    // Fill the line: at least one item, more while they fit with the
    // minimum spacing.
    std::size_t end = i + 1;
    // The first item is taken without a test, so an item wider than the line gets a line of its
    // own and the loop always advances. With 300 available, items 90 wide and a spacing of 10,
    // used grows 90, 190, 290; a fourth item would need 390 and starts the next line.
    CGFloat used = acrossOf(sizes[i]);
    CGFloat thickness = alongOf(sizes[i]);
    while (end < sizes.size() && used + interitem_ + acrossOf(sizes[end]) <= available) {
      used += interitem_ + acrossOf(sizes[end]);
      thickness = std::max(thickness, alongOf(sizes[end]));
      ++end;
    }
    // Spacing goes only between lines, never before the first or after the last.
    if (!section.lines.empty()) along += lineSpacing_;
    const std::size_t n = end - i;
    CGFloat itemsOnly = used - interitem_ * static_cast<CGFloat>(n - 1);
    // Continuing the example, three items take 270, so each gap is (300 - 270) / 2 = 15 and the
    // items start at 10, 115 and 220. The last one ends at 310, on the trailing inset. A shorter
    // last line is spread the same way: two items get a gap of 120.
    CGFloat gap = n > 1 ? std::max(interitem_, (available - itemsOnly) / static_cast<CGFloat>(n - 1)) : 0;
    // A lone item 90 wide starts at 10 + (300 - 90) / 2 = 115. One wider than the line starts at
    // the leading inset and runs past the trailing one.
    CGFloat across = crossIn + (n == 1 ? std::max<CGFloat>(0, (available - used) / 2) : 0);
    for (std::size_t k = i; k < end; ++k) {
      CGFloat offset = (thickness - alongOf(sizes[k])) / 2;
      section.items[k] = rect(along + offset, across, alongOf(sizes[k]), acrossOf(sizes[k]));
      across += acrossOf(sizes[k]) + gap;
    }
    // The recorded range leaves out the line spacing, so a rectangle that falls wholly between two
    // lines matches neither.
    section.lines.push_back(Line{i, along, along + thickness});
    along += thickness;
    i = end;
  }
  // Added even when the section has no items, so an empty section still takes up its header, both
  // insets and its footer.
  along += leadOut;
  if (alongOf(footer) > 0) {
    section.footer = rect(along, 0, alongOf(footer), extent);
    along += alongOf(footer);
  }
  section.end = along;
}

// Looks only at what the last pass stored, so callers run ensurePrepared first. Negative indexes
// are refused before the casts to an unsigned type, which would turn them into huge values. The
// pointer leads into sections_ and must not be kept beyond the next pass.
const NSRect* NSCollectionViewFlowLayout::itemFrame(const NSIndexPath& path) const {
  if (path.section < 0 || static_cast<std::size_t>(path.section) >= sections_.size() || path.item < 0) return nullptr;
  const auto& items = sections_[static_cast<std::size_t>(path.section)].items;
  if (static_cast<std::size_t>(path.item) >= items.size()) return nullptr;
  return &items[static_cast<std::size_t>(path.item)];
}

std::optional<NSRect> NSCollectionViewFlowLayout::frameOfItemAtIndexPath(const NSIndexPath& path) {
  ensurePrepared();
  const NSRect* frame = itemFrame(path);
  return frame ? std::optional<NSRect>(*frame) : std::nullopt;
}

// Finds the first section, and in it the first line, whose end lies beyond the near edge of the
// rectangle, then walks forward until one starts at or past the far edge. Results come section by
// section: header, items in index order, footer.
NSCollectionViewLayoutAttributesList NSCollectionViewFlowLayout::layoutAttributesForElementsInRect(NSRect rect) {
  ensurePrepared();
  NSCollectionViewLayoutAttributesList found;
  const bool vertical = direction_ == NSCollectionViewScrollDirection::vertical;
  const CGFloat from = vertical ? rect.minY() : rect.minX(), to = vertical ? rect.maxY() : rect.maxX();
  auto supplementary = [&](const NSCollectionViewSupplementaryElementKind& kind, NSRect frame, std::size_t s) {
    // An empty frame stands for a section without this header or footer.
    if (frame.isEmpty() || !overlaps(frame, rect)) return;
    auto attributes = NSCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(kind, NSIndexPath{static_cast<NSInteger>(s), 0});
    attributes->setFrame(frame);
    found.push_back(std::move(attributes));
  };
  // The first section that reaches into the rectangle.
  auto first = std::upper_bound(sections_.begin(), sections_.end(), from,
                                [](CGFloat value, const Section& section) { return value < section.end; });
  for (auto it = first; it != sections_.end() && it->start < to; ++it) {
    const auto s = static_cast<std::size_t>(it - sections_.begin());
    supplementary(NSCollectionElementKindSectionHeader, it->header, s);
    auto line = std::upper_bound(it->lines.begin(), it->lines.end(), from,
                                 [](CGFloat value, const Line& l) { return value < l.end; });
    for (; line != it->lines.end() && line->start < to; ++line) {
      // A line stores only its first item; it ends where the next line begins, or with the
      // section's last item.
      std::size_t end = line + 1 == it->lines.end() ? it->items.size() : (line + 1)->first;
      for (std::size_t i = line->first; i < end; ++i) {
        // The line search compares positions along the scroll direction only. An item can still
        // miss the rectangle sideways, or because it is shorter than its line.
        if (!overlaps(it->items[i], rect)) continue;
        auto attributes = NSCollectionViewLayoutAttributes::layoutAttributesForItemWithIndexPath(
            NSIndexPath{static_cast<NSInteger>(s), static_cast<NSInteger>(i)});
        attributes->setFrame(it->items[i]);
        found.push_back(std::move(attributes));
      }
    }
    supplementary(NSCollectionElementKindSectionFooter, it->footer, s);
  }
  return found;
}

std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionViewFlowLayout::layoutAttributesForItemAtIndexPath(
    const NSIndexPath& path) {
  ensurePrepared();
  const NSRect* frame = itemFrame(path);
  if (!frame) return nullptr;
  auto attributes = NSCollectionViewLayoutAttributes::layoutAttributesForItemWithIndexPath(path);
  attributes->setFrame(*frame);
  return attributes;
}

std::shared_ptr<NSCollectionViewLayoutAttributes> NSCollectionViewFlowLayout::layoutAttributesForSupplementaryViewOfKind(
    const NSCollectionViewSupplementaryElementKind& kind, const NSIndexPath& path) {
  ensurePrepared();
  // Only the section is checked. The item index is not used for the lookup and is handed back
  // unchanged in the attributes.
  if (path.section < 0 || static_cast<std::size_t>(path.section) >= sections_.size()) return nullptr;
  const Section& section = sections_[static_cast<std::size_t>(path.section)];
  NSRect frame;
  if (kind == NSCollectionElementKindSectionHeader) frame = section.header;
  else if (kind == NSCollectionElementKindSectionFooter) frame = section.footer;
  else return nullptr;
  if (frame.isEmpty()) return nullptr;
  auto attributes = NSCollectionViewLayoutAttributes::layoutAttributesForSupplementaryViewOfKind(kind, path);
  attributes->setFrame(frame);
  return attributes;
}

NSSize NSCollectionViewFlowLayout::collectionViewContentSize() {
  ensurePrepared();
  return contentSize_;
}

}  // namespace appkit
